/*
 * Runs the tool's start-up: the constructor fills in the program information and loads the icons,
 * and Start opens the display and passes the remaining arguments to the library's sequence.
 * DefineOptions declares the options and later reads them. Main settles the language, builds the
 * main window, loads any start file and enters the toolkit's event loop. Settings live in the
 * toolkit's registry under the vendor and application name; they are read once per process, and
 * each setter writes its change back at once.
 */
#include "flashtoolapplication.h"

#include <libintl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flashtoolicons.h"
#include "fxgettexttranslator.h"
#include "mainframe.h"
#include "textdomain.h"
#include "zymstring.h"

namespace
{
const char* const APPLICATION_NAME = "Kestrel-Flash";
// The registry is filed under this vendor and the application name.
const char* const VENDOR_NAME = "Quillmark GmbH";
const char* const SETTINGS_SECTION = "SETTINGS";
const char* const KEY_IP_ADDRESS = "ipaddress";
const char* const KEY_LOCALE = "locale";
}

// ---------------------------------------------------------------------------
// CZymFXApplication

CZymFXApplication::CZymFXApplication(const char* pszApplicationName, const char* pszLogExtension)
    : CZymBaseApplication(nullptr, pszApplicationName, pszLogExtension), FX::FXApp(pszApplicationName, VENDOR_NAME),
      m_nExitCode(0)
{
}

CZymFXApplication::~CZymFXApplication() {}

// The display named by the toolkit's "-display" argument, else by DISPLAY.
std::string CZymFXApplication::DisplayName(int argc, char** argv)
{
    // The scan stops one short of the end, so a trailing "-display" without a value is ignored;
    // the first complete pair wins, as "-display :1" gives ":1".
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "-display") == 0)
            return argv[i + 1];
    // An unset DISPLAY gives an empty name, which Start treats as no display at all.
    return TextOrEmpty(getenv("DISPLAY"));
}

// The toolkit aborts the process when init cannot open the display, so the
// display is opened here, where a failure can be reported and returned. With
// no display named at all the toolkit would guess ":0", which may be anyone's
// screen: that counts as no display.
void CZymFXApplication::Start(int argc, char** argv)
{
    const std::string sDisplay = DisplayName(argc, argv);
    // init may remove the toolkit's own options, so the count goes to init by reference and Run
    // gets the reduced count.
    int nArgc = argc;
    // false keeps init from connecting to a display; openDisplay below does that with the chosen
    // name, where a failure can still be handled.
    init(nArgc, argv, false);
    if (sDisplay.empty() || !openDisplay(sDisplay.c_str()))
    {
        const std::string sLine = Compose(
            gettext("%1$s: cannot open the display \"%2$s\"; a graphical desktop is needed.\n"), getAppName().text(),
            sDisplay.c_str());
        fputs(sLine.c_str(), stderr);
        m_nExitCode = 1;
        return;
    }
    Run(nArgc, argv);
}

void CZymFXApplication::Main()
{
    // create realizes every window made so far before the event loop starts.
    create();
    m_nExitCode = run();
}

// ---------------------------------------------------------------------------
// CFlashToolApplication

const char* const CFlashToolApplication::DEFAULT_IP_ADDRESS = "192.168.2.254";
const char* const CFlashToolApplication::COMPANY = VENDOR_NAME;
const char* const CFlashToolApplication::WEB_ADDRESS = "www.quillmark.de/kestrel";
const char* const CFlashToolApplication::COPYRIGHT = "Copyright (C) 2026";
// Static, so the settings are read once per process, whichever application object asks first.
bool CFlashToolApplication::s_bSettingsLoaded = false;

CFlashToolApplication::CFlashToolApplication()
    : CZymFXApplication(APPLICATION_NAME, nullptr), m_pMainFrame(nullptr), m_bInternal(false)
{
    SetName(APPLICATION_NAME);
    CZymProgramInfo& oInfo = GetProgramInfo();
    oInfo.SetDisplayName("Kestrel Flash Tool");
    oInfo.SetVersion(1, 0, 1);
    oInfo.SetCompany(COMPANY);
    oInfo.SetWebAddress(WEB_ADDRESS);
    oInfo.SetCopyrightText(COPYRIGHT);
    CreateIcons();
}

CFlashToolApplication::~CFlashToolApplication()
{
    // Deletes the twelve icons that CreateIcons made; this list must change whenever that one
    // does.
    for (FX::FXGIFIcon* pIcon : {m_pIconOpen, m_pIconSaveAs, m_pIconRead, m_pIconDiagnosis, m_pIconQuit, m_pIconUpdate,
                                 m_pIconAbout, m_pIconHelp, m_pIconChangeIP, m_pIconChangeMAC, m_pIconMini, m_pIconMain})
        delete pIcon;
}

void CFlashToolApplication::CreateIcons()
{
    m_pIconOpen = new FX::FXGIFIcon(this, icon_open);
    m_pIconSaveAs = new FX::FXGIFIcon(this, icon_saveas);
    m_pIconRead = new FX::FXGIFIcon(this, icon_read);
    m_pIconDiagnosis = new FX::FXGIFIcon(this, icon_diagnosis);
    m_pIconQuit = new FX::FXGIFIcon(this, icon_quit);
    m_pIconUpdate = new FX::FXGIFIcon(this, icon_update);
    m_pIconAbout = new FX::FXGIFIcon(this, icon_about);
    m_pIconHelp = new FX::FXGIFIcon(this, icon_help);
    m_pIconChangeIP = new FX::FXGIFIcon(this, icon_changeip);
    m_pIconChangeMAC = new FX::FXGIFIcon(this, icon_changemac);
    m_pIconMini = new FX::FXGIFIcon(this, icon_mini);
    m_pIconMain = new FX::FXGIFIcon(this, icon_main);
}

// The "file" option takes the whole next argument: a path with blanks is
// one path, not its first word.
void CFlashToolApplication::DefineOptions(CZymCommandLine& oCommandLine)
{
    // Until the command line is loaded, this method only declares the "file" option; once the line
    // is loaded, it reads the settings and takes the values.
    if (oCommandLine.IsLoaded())
        LoadSettings();
    std::string sProgram;
    ExchangeArgument<std::string>(oCommandLine, sProgram, "Kestrel-Glash.exe");
    ExchangeOption<bool>(oCommandLine, "internal", false, m_bInternal, false);
    if (!oCommandLine.IsLoaded())
    {
        oCommandLine.AddOption("file", true);
        return;
    }
    std::string sFile;
    // An absent option leaves m_sFile empty, so Main loads no file.
    m_sFile = oCommandLine.GetOption("file", true, sFile) ? sFile : std::string();
}

void CFlashToolApplication::LoadSettings()
{
    if (s_bSettingsLoaded)
        return;
    s_bSettingsLoaded = true;
    FX::FXRegistry& oRegistry = reg();
    // Missing entries fall back to the default address and to whatever m_sLocale already holds.
    m_sIPAddress = TextOrEmpty(oRegistry.readStringEntry(SETTINGS_SECTION, KEY_IP_ADDRESS, DEFAULT_IP_ADDRESS));
    m_sLocale = TextOrEmpty(oRegistry.readStringEntry(SETTINGS_SECTION, KEY_LOCALE, m_sLocale.c_str()));
}

void CFlashToolApplication::SetIPAddress(const char* pszAddress)
{
    m_sIPAddress = TextOrEmpty(pszAddress);
    reg().writeStringEntry(SETTINGS_SECTION, KEY_IP_ADDRESS, m_sIPAddress.c_str());
}

void CFlashToolApplication::SetLocale(const char* pszLocale)
{
    m_sLocale = TextOrEmpty(pszLocale);
    reg().writeStringEntry(SETTINGS_SECTION, KEY_LOCALE, m_sLocale.c_str());
}

void CFlashToolApplication::SettleLanguage()
{
    LoadSettings();
    // An empty locale leaves the text domain's language as it is.
    if (!m_sLocale.empty())
        g_oTextDomain.SetLanguage(m_sLocale.c_str());
    // Replaces any translator set earlier, deleting it first.
    delete getTranslator();
    setTranslator(new FXGetTextTranslator(this));
}

void CFlashToolApplication::Main()
{
    SettleLanguage();
    // The main window is built only after the language is settled, so its captions come in that
    // language.
    m_pMainFrame = new CMainFrame(this);
    if (!m_sFile.empty())
        m_pMainFrame->LoadHexfile(m_sFile.c_str(), false);
    CZymFXApplication::Main();
}

CFlashToolApplication* CFlashToolApplication::FromApp(FX::FXApp* pApp)
{
    // dynamic_cast yields null when the FXApp is not this tool's application.
    return dynamic_cast<CFlashToolApplication*>(pApp);
}
