// The flash tool's application object: the library's application frame
// (trace server, command line, start-up sequence) joined with the toolkit's
// application object, plus the tool's program information, icons, options
// and registry settings. Windows reach it through FXApp (see FromApp).
#ifndef FLASHTOOLAPPLICATION_H
#define FLASHTOOLAPPLICATION_H

#include <fx.h>

#include <string>

#include "zymapplication.h"

class CMainFrame;

// Generic join of the library's application frame and the toolkit's.
class CZymFXApplication : public CZymBaseApplication, public FX::FXApp
{
public:
    // A null log extension keeps the frame's default.
    CZymFXApplication(const char* pszApplicationName, const char* pszLogExtension);
    ~CZymFXApplication() override;

    // Opens the display, then runs the start-up sequence. A display that
    // cannot be opened, or none named, is reported in one line on stderr and
    // gives the exit code 1; nothing else runs then.
    void Start(int argc, char** argv);
    // The toolkit's create and event loop; the loop's result is the exit code.
    void Main() override;
    int GetExitCode() const { return m_nExitCode; }

protected:
    int m_nExitCode;

private:
    static std::string DisplayName(int argc, char** argv);
};

class CFlashToolApplication : public CZymFXApplication
{
public:
    static const char* const DEFAULT_IP_ADDRESS;
    // The maker's name, the product's web address and copyright, shared by
    // the tool's program information and the device API's in the About box.
    static const char* const COMPANY;
    static const char* const WEB_ADDRESS;
    static const char* const COPYRIGHT;

    CFlashToolApplication();
    ~CFlashToolApplication() override;

    void DefineOptions(CZymCommandLine& oCommandLine) override;
    void Main() override;

    // The steps before any window exists: settings, the interface language
    // and the toolkit's translator, so every text is fetched in the language.
    void SettleLanguage();
    // Reads "SETTINGS" from the toolkit's registry once per process.
    void LoadSettings();
    const std::string GetIPAddress() const { return m_sIPAddress; }
    // Null gives an empty address. Written into the registry at once.
    void SetIPAddress(const char* pszAddress);
    const std::string GetLocale() const { return m_sLocale; }
    void SetLocale(const char* pszLocale);
    bool IsInternal() const { return m_bInternal; }
    const std::string& GetStartFile() const { return m_sFile; }
    FX::FXIcon* GetFlashIcon() const { return m_pIconUpdate; }
    CMainFrame* GetMainFrame() const { return m_pMainFrame; }

    // The About box over the main window; returns when it is closed.
    void ShowAbout();
    void GetToolkitInfo(CZymProgramInfo& oInfo) const;
    // The About box's main text (tool, heading, components).
    std::string GetAboutText() const;

    // The tool's application object behind the toolkit's; null stays null.
    static CFlashToolApplication* FromApp(FX::FXApp* pApp);

protected:
    friend class CMainFrame;

    FX::FXGIFIcon* m_pIconOpen;
    FX::FXGIFIcon* m_pIconSaveAs;
    FX::FXGIFIcon* m_pIconRead;
    FX::FXGIFIcon* m_pIconDiagnosis;
    FX::FXGIFIcon* m_pIconQuit;
    FX::FXGIFIcon* m_pIconUpdate;
    FX::FXGIFIcon* m_pIconAbout;
    FX::FXGIFIcon* m_pIconHelp;
    FX::FXGIFIcon* m_pIconChangeIP;
    FX::FXGIFIcon* m_pIconChangeMAC;
    FX::FXGIFIcon* m_pIconMini;
    FX::FXGIFIcon* m_pIconMain;
    CMainFrame* m_pMainFrame;
    std::string m_sLocale;
    std::string m_sIPAddress;
    bool m_bInternal;
    std::string m_sFile;

    static bool s_bSettingsLoaded;

private:
    void CreateIcons();
};

#endif
