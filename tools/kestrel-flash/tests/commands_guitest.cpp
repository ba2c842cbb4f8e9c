// The main window's commands, sent to the window as its menus send them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktopopen.h"
#include "dialogtesthelpers.h"
#include "deviceinfo.h"
#include "fakegateway.h"
#include "gatewaytesthelpers.h"
#include "guitestharness.h"
#include "hexfilewindow.h"
#include "kestrelclientfirmware.h"
#include "mainframe.h"
#include "mainframetesthelpers.h"
#include "scopedenv.h"
#include "updateinfo.h"
#include "updatetool.h"
#include "zymprocess.h"

namespace
{
// Binary mode keeps CR LF pairs exactly as written, which the save checks below count. A file that
// cannot be opened leaves nothing to copy, so the result is an empty string.
std::string ReadFile(const std::string& sPath)
{
    std::ifstream oFile(sPath, std::ios::binary);
    std::ostringstream oText;
    oText << oFile.rdbuf();
    return oText.str();
}

// Only stat's success is checked, so any kind of entry, a directory included, counts as existing.
bool Exists(const std::string& sPath)
{
    struct stat oStat;
    return stat(sPath.c_str(), &oStat) == 0;
}

// The window, shown before the test starts; normal mode unless told.
class CommandTest : public CMainFrameTest
{
protected:
    // bInternal is only stored here; SetUp hands it to OpenFrame, so the frame's mode is fixed
    // before any test body runs.
    explicit CommandTest(const char* pszDirPrefix = "kestrel-commands.", bool bInternal = false)
        : CMainFrameTest(pszDirPrefix), m_bInternal(bInternal)
    {
    }

    void SetUp() override
    {
        // A fatal failure in the base setup returns here, before the frame is opened.
        ASSERT_NO_FATAL_FAILURE(CMainFrameTest::SetUp());
        OpenFrame(m_bInternal);
        // The locale is saved after the frame opens, and TearDown restores it: the options command
        // stores a language in the application object that every test shares.
        m_sSavedLocale = GuiApp()->GetLocale();
    }
    void TearDown() override
    {
        ExpectAllModalsAnswered();
        GuiApp()->SetLocale(m_sSavedLocale.c_str());
        CMainFrameTest::TearDown();
    }

    // The same SEL_COMMAND a menu item sends, delivered straight to the frame's handler with no
    // sender and no data. The command runs inside this call, so every modal answer it needs must
    // be queued before Send.
    void Send(FX::FXSelector nId) { m_pFrame->handle(nullptr, FXSEL(FX::SEL_COMMAND, nId), nullptr); }

    // Const because the subclass constructor chooses it and SetUp only reads it.
    const bool m_bInternal;
    std::string m_sSavedLocale;
};

// A directory that stands in for PATH while Help runs: empty, or holding an
// xdg-open that records its arguments and ends as told.
class HelpTest : public CommandTest
{
protected:
    HelpTest() : CommandTest("kestrel-help.") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CommandTest::SetUp());
        // PATH is replaced only after the frame is open, so the frame's startup still sees the
        // real PATH. While the replacement lives, a lookup of xdg-open finds either the script
        // this fixture writes or nothing.
        m_pPath.reset(new CScopedEnv("PATH", m_oDir.Path().c_str()));
    }
    void TearDown() override
    {
        // The original PATH comes back before the frame is torn down.
        m_pPath.reset();
        CommandTest::TearDown();
    }

    // The stand-in waits while the hold file exists, then exits with nCode.
    void InstallOpener(int nCode)
    {
        const std::string sScript = Opener();
        std::ofstream oScript(sScript);
        // The script first writes each argument on its own line to Recorded(), so the record
        // exists even while the script is still waiting. It then polls every 0.05 s until Hold()
        // is gone and exits with nCode.
        oScript << "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" << Recorded() << "'\n"
                << "while [ -e '" << Hold() << "' ]; do /bin/sleep 0.05; done\nexit " << nCode << "\n";
        oScript.close();
        // Without the execute bits, a lookup through PATH would not run the script.
        chmod(sScript.c_str(), 0755);
    }
    // All three files live in the fixture directory, which is the whole of PATH while the fixture
    // is set up, so the script is found under the name xdg-open.
    std::string Opener() const { return PathOf("xdg-open"); }
    std::string Recorded() const { return PathOf("opened"); }
    std::string Hold() const { return PathOf("hold"); }

    // Held through a pointer so that SetUp can create it after the base setup and TearDown can
    // destroy it first.
    std::unique_ptr<CScopedEnv> m_pPath;
};
}

TEST_F(HelpTest, OpensTheHelpPageBesideTheProgram)
{
    // Exit code 0 with no hold file: the opener records its argument and ends at once.
    InstallOpener(0);
    Send(CMainFrame::ID_HELP);
    // The page is looked up beside the executable. The record holds exactly one argument, the
    // page's path, followed by the newline that the script's printf adds.
    const std::string sPage = GetProgramDirectory() + "help/index.htm";
    EXPECT_EQ(sPage + "\n", ReadFile(Recorded()));
    EXPECT_TRUE(Exists(sPage));
    // The shipped page must mention the same device address that DEVICE_REPORT below shows for the
    // fake device.
    EXPECT_NE(std::string::npos, ReadFile(sPage).find("192.168.2.254"));
}

TEST_F(HelpTest, SaysSoWhenTheOpenerFailsOrIsMissing)
{
    // A non-zero exit after recording: the record proves the opener did run, so the box comes from
    // its exit status.
    InstallOpener(3);
    SBox oBox;
    ExpectBox(oBox);
    Send(CMainFrame::ID_HELP);
    EXPECT_TRUE(Exists(Recorded()));
    EXPECT_EQ("Application error", oBox.sTitle);
    EXPECT_EQ("Help not available.", oBox.sText);

    // With the script removed, the PATH directory is empty and no opener can be found; the same
    // message must result.
    unlink(Opener().c_str());
    SBox oMissing;
    ExpectBox(oMissing);
    Send(CMainFrame::ID_HELP);
    EXPECT_EQ("Help not available.", oMissing.sText);
}

// Some desktops show the document in the opener's own process: the command
// must not wait for the viewer to close.
TEST_F(HelpTest, DoesNotWaitForAViewerThatKeepsRunning)
{
    // The hold file exists before the command starts, so the opener keeps running until the test
    // removes it at the end.
    std::ofstream(Hold()).close();
    InstallOpener(0);
    const auto oStart = std::chrono::steady_clock::now();
    Send(CMainFrame::ID_HELP);
    const auto oTaken = std::chrono::steady_clock::now() - oStart;
    EXPECT_TRUE(Exists(Recorded()));
    // The command waits at least OPEN_REPORT_MS for a failure before it returns, and then returns
    // while the opener is still running. The upper bound leaves 20 s of slack for a slow display.
    EXPECT_GE(oTaken, std::chrono::milliseconds(OPEN_REPORT_MS));
    EXPECT_LT(oTaken, std::chrono::milliseconds(OPEN_REPORT_MS + 20000));
    // Removing the hold file lets the script exit, so no process outlives the test.
    unlink(Hold().c_str());
}

TEST_F(CommandTest, OptionsStoreTheLanguageAndGiveTheNoticeEvenUnchanged)
{
    // Position 2 is chosen twice, to check that accepting an unchanged choice still stores it and
    // still shows the notice. Position 0 then stores the empty locale.
    for (int nPosition : {2, 2, 0})
    {
        ExpectModal("options", [nPosition](FX::FXTopWindow* pDialog) {
            FX::FXListBox* pList = FindChild<FX::FXListBox>(pDialog);
            if (!pList)
                return false;
            pList->setCurrentItem(nPosition, TRUE);
            return PressButton(pDialog, "Accept");
        });
        SBox oBox;
        ExpectBox(oBox);
        Send(CMainFrame::ID_OPTIONS);
        // Position 2 maps to "de" and position 0 to the empty string.
        EXPECT_EQ(nPosition == 2 ? "de" : "", GuiApp()->GetLocale());
        EXPECT_EQ("Info", oBox.sTitle);
        EXPECT_EQ("Language settings will be active when application is started again.", oBox.sText);
    }

    // Cancel after selecting position 1 must leave the empty locale of the last accepted run. No
    // notice box is queued, so a box shown here would go unanswered.
    ExpectModal("options", [](FX::FXTopWindow* pDialog) {
        FindChild<FX::FXListBox>(pDialog)->setCurrentItem(1, TRUE);
        return PressButton(pDialog, "Cancel");
    });
    Send(CMainFrame::ID_OPTIONS);
    EXPECT_EQ("", GuiApp()->GetLocale());
}

TEST_F(CommandTest, AboutOpensTheAboutBox)
{
    std::string sTitle;
    // The title is captured inside the callback, while the box still exists.
    ExpectModal("About box", [&](FX::FXTopWindow* pBox) {
        sTitle = pBox->getTitle().text();
        return PressButton(pBox, "OK");
    });
    Send(CMainFrame::ID_ABOUT);
    EXPECT_EQ("About Kestrel Flash Tool", sTitle);
}

namespace
{
typedef CKestrelClientFirmware F;
const int SECOND_OCTET = 15;

// The fake gateway's device: its configuration block as Diagnosis shows it.
const char* const DEVICE_REPORT = "Device-Type = Kestrel CAN\nHardware-Version = 1.1.A\nFirmware-Version = 2.1.5-0b\n"
                                  "Serial =  00 00 30 39\nMAC-Address =  00 50 c2 ab cd ef\nIP-Address = 192.168.2.254\n"
                                  "Gateway = 198.51.100.1\nDNS = 198.51.100.2\nSubnetmask = 255.255.255.0\nDHCP = ON";
// Between Diagnosis runs the dashes have a newline on both sides; Change MAC writes its dashes
// with only the trailing newline, as the expected texts below show.
const char* const SEPARATOR = "\n--------------------\n";
const char* const MAC_SEPARATOR = "--------------------\n";
const char* const REFUSAL = "Changing the MAC address/seriaol number of device not supported (hardware version 1.0.A).\n";
// Offsets in the configuration block.
const size_t HARDWARE_OFFSET = 8;
// Positions in the EEPROM from address 0, where DeviceInfo decodes the block; SetEeprom at these
// offsets therefore changes single decoded fields.
const size_t DEVICE_TYPE_OFFSET = 20;
const size_t DHCP_OFFSET = 48;

// An internal-mode window whose device address points at a gateway of its
// own, and a directory for its files.
class DeviceCommandTest : public CommandTest
{
protected:
    DeviceCommandTest() : CommandTest("kestrel-commands.", true) {}

    void SetUp() override
    {
        // The stored address is saved before it is overwritten and restored in TearDown, so later
        // fixtures see the application's own address.
        m_sSavedAddress = GuiApp()->GetIPAddress();
        std::string sAddress;
        // ASSERT_TRUE returns before CommandTest::SetUp, so no frame is opened when the gateway
        // fails to start.
        ASSERT_TRUE(StartGateway(m_oGateway, sAddress, SECOND_OCTET));
        // Set before the base setup opens the frame, so the frame starts with the gateway's
        // address already in its field.
        GuiApp()->SetIPAddress(m_oGateway.GetAddress().c_str());
        CommandTest::SetUp();
    }
    void TearDown() override
    {
        GuiApp()->SetIPAddress(m_sSavedAddress.c_str());
        CommandTest::TearDown();
    }

    std::string Title() const { return m_pFrame->getTitle().text(); }
    CDeviceInfo DeviceInfo() const
    {
        CDeviceInfo oInfo;
        // Decodes the gateway's raw EEPROM the way the tool does, so tests can compare fields
        // instead of bytes.
        DecodeDeviceInfo(m_oGateway.GetEeprom(0, DEVICE_INFO_BLOCK_SIZE).data(), oInfo);
        return oInfo;
    }
    size_t CountRequests(uint16_t nCommand) const
    {
        size_t n = 0;
        for (uint16_t nRecorded : m_oGateway.GetCommands())
            n += nRecorded == nCommand;
        return n;
    }
    // What the engine reports while the gateway is stopped: its connection
    // attempts go on until the client's time-out.
    static std::string RefusedText() { return CUpdateTool(nullptr).GetErrorText(ERR_TCPIP_TIMEOUT); }

    CFakeGateway m_oGateway;
    std::string m_sSavedAddress;
};
}

TEST_F(DeviceCommandTest, DiagnosisReportsTheDeviceAndSeparatesRuns)
{
    Send(CMainFrame::ID_DIAGNOSIS);
    // The first run writes the report with no separator in front of it.
    EXPECT_EQ(DEVICE_REPORT, InfoText());

    // DHCP off, and a type byte read as a signed byte names no device type.
    m_oGateway.SetEeprom(DHCP_OFFSET, std::string(1, '\0'));
    m_oGateway.SetEeprom(DEVICE_TYPE_OFFSET, "\x85");
    Send(CMainFrame::ID_DIAGNOSIS);
    std::string sSecond = DEVICE_REPORT;
    // 11 and 9 are the lengths of the replaced texts, so only the device type and the DHCP line
    // differ.
    sSecond.replace(sSecond.find("Kestrel CAN"), 11, "Kestrel ???");
    sSecond.replace(sSecond.find("DHCP = ON"), 9, "DHCP = OFF");
    EXPECT_EQ(DEVICE_REPORT + std::string(SEPARATOR) + sSecond, InfoText());
    // One close request for each run that reached the device: two runs, two closes.
    EXPECT_EQ(2u, CountRequests(CKestrelClient::OP_CLOSE_REQ));

    // A device that cannot be reached costs the client's time-out, not more.
    m_oGateway.Stop();
    const auto oStart = std::chrono::steady_clock::now();
    Send(CMainFrame::ID_DIAGNOSIS);
    // The bound is one request time-out plus 3 s of slack.
    EXPECT_LT(std::chrono::steady_clock::now() - oStart, std::chrono::milliseconds(CUpdateTool::REQUEST_TIMEOUT + 3000));
    // Even the failed run is preceded by the separator, and its text is the engine's time-out
    // message.
    EXPECT_EQ(DEVICE_REPORT + std::string(SEPARATOR) + sSecond + SEPARATOR + RefusedText(), InfoText());
}

TEST_F(DeviceCommandTest, ChangeIPRefusesAMalformedAddressAndTheNextCommandUsesTheNewOne)
{
    Send(CMainFrame::ID_DIAGNOSIS);
    const std::string sOld = m_oGateway.GetAddress();
    // After Diagnosis, the field shows the address the fixture stored before the frame opened.
    EXPECT_EQ(sOld, m_pFrame->GetIPAddressField()->getText().text());

    std::string sShown;
    SBox oBox;
    // The queued answers run in this order: read the shown address, type a three-part address and
    // accept it, take the refusal box, then cancel the dialog that is still open.
    ExpectModal("the address dialog", [&](FX::FXTopWindow* pDialog) {
        sShown = FindChild<FX::FXTextField>(pDialog)->getText().text();
        return true;
    });
    ExpectTypeAndPress("127.15.1", "Accept");
    ExpectBox(oBox);
    ExpectModal("the address dialog, cancelled", Press("Cancel"));
    Send(CMainFrame::ID_CHANGEIP);
    EXPECT_EQ(sOld, sShown);
    EXPECT_EQ("Change Kestrel device", oBox.sTitle);
    // The refused text changes neither the stored address, nor the field, nor the pane.
    EXPECT_EQ(sOld, GuiApp()->GetIPAddress());
    EXPECT_EQ(sOld, m_pFrame->GetIPAddressField()->getText().text());
    EXPECT_EQ(DEVICE_REPORT, InfoText());

    CFakeGateway oSecond;
    std::string sNew;
    // A second gateway gives a second valid address. Its DHCP byte is cleared so that its report
    // can be told apart from the first gateway's.
    ASSERT_TRUE(StartGateway(oSecond, sNew, SECOND_OCTET));
    oSecond.SetEeprom(DHCP_OFFSET, std::string(1, '\0'));
    ExpectTypeAndPress(sNew, "Accept");
    Send(CMainFrame::ID_CHANGEIP);
    EXPECT_EQ(sNew, GuiApp()->GetIPAddress());
    EXPECT_EQ(sNew, m_pFrame->GetIPAddressField()->getText().text());
    // Accepting a new address empties the info pane.
    EXPECT_EQ("", InfoText());

    // The same address accepted again still clears the pane.
    m_oGateway.ClearRequests();
    Send(CMainFrame::ID_DIAGNOSIS);
    EXPECT_NE(std::string::npos, InfoText().find("DHCP = OFF"));
    // No request at all reached the old gateway.
    EXPECT_TRUE(m_oGateway.GetRequests().empty());
    ExpectModal("the address dialog, unchanged", Press("Accept"));
    Send(CMainFrame::ID_CHANGEIP);
    EXPECT_EQ("", InfoText());
}

TEST_F(DeviceCommandTest, ChangeMacWritesTheNewBytesAndNothingElse)
{
    const CDeviceInfo oBefore = DeviceInfo();
    std::vector<std::string> oShown;
    ExpectModal("the Change MAC dialog", [&](FX::FXTopWindow* pDialog) {
        oShown = TextsOf(pDialog);
        std::vector<FX::FXTextField*> oFields = EditableFields(pDialog);
        // The dialog must hold exactly two editable fields, the MAC address first and the serial
        // second; any other count fails the answer.
        if (oFields.size() != 2)
            return false;
        oFields[0]->setText("02:00:5E:10:20:30", TRUE);
        oFields[1]->setText("de ad be ef", TRUE);
        return PressButton(pDialog, "Accept");
    });
    Send(CMainFrame::ID_CHANGEMAC);
    EXPECT_EQ(2, std::count(oShown.begin(), oShown.end(), " 00 50 c2 ab cd ef"));
    EXPECT_EQ(2, std::count(oShown.begin(), oShown.end(), " 00 00 30 39"));
    EXPECT_EQ("", InfoText());
    // At least one EEPROM write reached the gateway, and a successful change leaves the pane
    // empty.
    EXPECT_GT(CountRequests(F::OP_FIRM_EEPROM_WRITE_REQ), 0u);

    const CDeviceInfo oAfter = DeviceInfo();
    EXPECT_EQ(std::string("\x02\x00\x5e\x10\x20\x30", 6), std::string(reinterpret_cast<const char*>(oAfter.m_aMacAddress), 6));
    EXPECT_EQ(std::string("\xde\xad\xbe\xef", 4), std::string(reinterpret_cast<const char*>(oAfter.m_aSerialNumber), 4));
    // Every other decoded field matches the block read before the change, so the write kept
    // everything except the MAC address and the serial.
    EXPECT_EQ(oBefore.m_nIpAddress, oAfter.m_nIpAddress);
    EXPECT_EQ(oBefore.m_nGateway, oAfter.m_nGateway);
    EXPECT_EQ(oBefore.m_nDnsServer, oAfter.m_nDnsServer);
    EXPECT_EQ(oBefore.m_nSubnetMask, oAfter.m_nSubnetMask);
    EXPECT_EQ(oBefore.m_nDeviceType, oAfter.m_nDeviceType);
    EXPECT_EQ(oBefore.m_nDhcp, oAfter.m_nDhcp);
}

// A malformed text is refused in the dialog; cancelled then, the device
// gets no write at all.
TEST_F(DeviceCommandTest, ChangeMacWithAMalformedAddressWritesNothing)
{
    // The whole configuration block is kept so that the check below can prove it is unchanged byte
    // for byte.
    const std::string sBlock = m_oGateway.GetEeprom(0, DEVICE_INFO_BLOCK_SIZE);
    SBox oBox;
    // Only five byte groups. The answers run in order: type and accept, take the refusal box, then
    // cancel.
    ExpectTypeAndPress("00:50:c2:ab:cd", "Accept");
    ExpectBox(oBox);
    ExpectModal("the Change MAC dialog, cancelled", Press("Cancel"));
    Send(CMainFrame::ID_CHANGEMAC);
    // The message names the digit count the parser requires.
    EXPECT_NE(std::string::npos, oBox.sText.find("12 hexadecimal digits"));
    EXPECT_EQ(0u, CountRequests(F::OP_FIRM_EEPROM_WRITE_REQ));
    EXPECT_EQ(sBlock, m_oGateway.GetEeprom(0, DEVICE_INFO_BLOCK_SIZE));
    EXPECT_EQ("", InfoText());
}

TEST_F(DeviceCommandTest, ChangeMacRefusesHardware10AAndReportsErrorsInThePane)
{
    // These bytes make the device report hardware version 1.0.A, as the Diagnosis check below
    // confirms. The command refuses that version without showing its dialog, so no modal is
    // queued.
    m_oGateway.SetEeprom(HARDWARE_OFFSET, std::string("\x0A\x00\x01\x00", 4));
    Send(CMainFrame::ID_CHANGEMAC);
    EXPECT_EQ(std::string(MAC_SEPARATOR) + REFUSAL, InfoText());
    EXPECT_EQ(0u, CountRequests(F::OP_FIRM_EEPROM_WRITE_REQ));

    Send(CMainFrame::ID_DIAGNOSIS);
    std::string sReport = DEVICE_REPORT;
    sReport.replace(sReport.find("1.1.A"), 5, "1.0.A");
    // A Diagnosis after a Change MAC still starts with its full separator.
    EXPECT_EQ(std::string(MAC_SEPARATOR) + REFUSAL + SEPARATOR + sReport, InfoText());

    // The separator follows the report's last line directly.
    m_oGateway.Stop();
    Send(CMainFrame::ID_CHANGEMAC);
    // Unreachable, the device gets no refusal, only the Change MAC separator followed by the
    // time-out text.
    EXPECT_EQ(std::string(MAC_SEPARATOR) + REFUSAL + SEPARATOR + sReport + MAC_SEPARATOR + RefusedText(), InfoText());
}

TEST_F(DeviceCommandTest, ReadBackShowsTheDeviceMemoryInBothPanes)
{
    const std::string sAddress = m_oGateway.GetAddress();
    // 0x40000 bytes of flash and 8192 bytes of EEPROM. Each must come back whole, as one block at
    // address 0.
    const std::string sFlash = Pattern(0x40000, 3);
    m_oGateway.SetFlash(0, sFlash);
    const std::string sEeprom = Pattern(8192, 5);
    m_oGateway.SetEeprom(0, sEeprom);
    const struct
    {
        FX::FXSelector nId;
        // A reference into the strings above, which outlive the loop.
        const std::string& sMemory;
        int nType;
        std::string sDescription;
        const char* pszTitleEnd;
    } aCases[] = {{CMainFrame::ID_READFLASH, sFlash, CUpdateInfo::TYPE_FLASH, "Flash-memory of " + sAddress, " (FLASH)"},
                  {CMainFrame::ID_READEEPROM, sEeprom, CUpdateInfo::TYPE_EEPROM,
                   "Internal EEPROM-memory of " + sAddress, " (EEPROM)"}};
    for (const auto& oCase : aCases)
    {
        Send(oCase.nId);
        CUpdateInfo* pImage = m_pFrame->GetHexfile();
        ASSERT_TRUE(pImage);
        EXPECT_EQ(oCase.nType, pImage->GetType());
        EXPECT_EQ(sAddress, pImage->GetVersion());
        EXPECT_EQ(oCase.sDescription, pImage->GetDescription());
        ASSERT_EQ(1u, pImage->GetBlocks().size());
        EXPECT_EQ(0u, pImage->GetBlocks().front()->m_nAddress);
        EXPECT_TRUE(BlockBytes(*pImage->GetBlocks().front()) == oCase.sMemory);
        EXPECT_EQ("Kestrel Flash Tool - Kestrel ??? V" + sAddress + oCase.pszTitleEnd, Title());
        EXPECT_EQ("Update <Kestrel ??? V" + sAddress + "> loaded.\nFile: \nDescription: " + oCase.sDescription
                      + ".\nDestination device: Kestrel ???.",
                  InfoText());
        CUpdateInfo oExpected;
        oExpected.AddBlock(0, oCase.sMemory.data(), static_cast<uint32_t>(oCase.sMemory.size()));
        std::string sListing;
        oExpected.GetHexDump(sListing);
        // The listing pane must equal a hex dump of an update built from the same bytes.
        EXPECT_TRUE(HexText() == sListing);
    }
}

TEST_F(DeviceCommandTest, FailedReadBackKeepsTheLoadedUpdate)
{
    // A one-byte flash update with a full header, loaded so that there is something for a failed
    // read to disturb.
    const std::string sPath = WriteFile("loaded.upd", ";KESTREL-Ver=1.2\r\n;KESTREL-Dest=2\r\n;KESTREL-Desc=Test\r\n"
                                                      ";KESTREL-Type=FLASH\r\n:0100000041BE\r\n:00000001FF\r\n");
    ASSERT_TRUE(m_pFrame->LoadHexfile(sPath.c_str(), true));
    CUpdateInfo* pLoaded = m_pFrame->GetHexfile();
    const std::string sTitle = Title();
    const std::string sInfo = InfoText();
    const std::string sListing = HexText();
    // With the gateway stopped, both reads fail; after each failure the loaded update, title, pane
    // and listing must be exactly as before.
    m_oGateway.Stop();
    for (FX::FXSelector nId : {CMainFrame::ID_READFLASH, CMainFrame::ID_READEEPROM})
    {
        SBox oBox;
        ExpectBox(oBox);
        Send(nId);
        EXPECT_EQ(nId == CMainFrame::ID_READFLASH ? "Read Flash" : "Read EEPROM", oBox.sTitle);
        EXPECT_EQ(RefusedText(), oBox.sText);
        // Pointer equality: the frame still holds the same update object.
        EXPECT_EQ(pLoaded, m_pFrame->GetHexfile());
        EXPECT_EQ(sTitle, Title());
        EXPECT_EQ(sInfo, InfoText());
        EXPECT_EQ(sListing, HexText());
    }
    Pump();
    // A disabled menu command that is sent the frame's SEL_UPDATE for ID_UPDATE must come back
    // enabled, so the update command is still available after the failed reads.
    FX::FXMenuCommand oProbe(m_pFrame->GetMenuBar(), "probe", nullptr, m_pFrame, CMainFrame::ID_UPDATE);
    oProbe.disable();
    m_pFrame->handle(&oProbe, FXSEL(FX::SEL_UPDATE, CMainFrame::ID_UPDATE), nullptr);
    EXPECT_TRUE(oProbe.isEnabled());
}

// Whatever the pattern, the file is an update file with CR LF lines that
// reopens with its destination; an existing file is replaced only after a yes.
TEST_F(DeviceCommandTest, SaveAsWritesAnUpdateFileThatReopens)
{
    const std::string sAddress = m_oGateway.GetAddress();
    std::string sEeprom = Pattern(8192, 9);
    const std::string sMarker = "<h1>Kestrel CAN Copyright</h1>";
    // Markup text placed at 0x400 inside the image: the saved file must still reopen to exactly
    // the same bytes.
    sEeprom.replace(0x400, sMarker.size(), sMarker);
    m_oGateway.SetEeprom(0, sEeprom);
    Send(CMainFrame::ID_READEEPROM);
    ASSERT_TRUE(m_pFrame->GetHexfile());
    const std::string sTitle = "Kestrel Flash Tool - Kestrel CAN V" + sAddress + " (EEPROM)";
    EXPECT_EQ(sTitle, Title());

    const std::string sPath = PathOf("saved.hex");
    // Builds a modal answer that picks the file pattern by index, sets the name and accepts
    // through ID_ACCEPT, as the dialog's own button would.
    auto fnSaveTo = [](const std::string& sFile, int nPattern) {
        return [sFile, nPattern](FX::FXTopWindow* pWindow) {
            FX::FXFileDialog* pDialog = dynamic_cast<FX::FXFileDialog*>(pWindow);
            if (!pDialog)
                return false;
            EXPECT_EQ("Save hex data as", std::string(pDialog->getTitle().text()));
            pDialog->setCurrentPattern(nPattern);
            pDialog->setFilename(sFile.c_str());
            pDialog->handle(nullptr, FXSEL(FX::SEL_COMMAND, FX::FXDialogBox::ID_ACCEPT), nullptr);
            return true;
        };
    };
    ExpectModal("save as, Intel pattern", fnSaveTo(sPath, 1));
    Send(CMainFrame::ID_SAVEAS);
    // After a save, the title becomes the saved path.
    EXPECT_EQ(sPath, Title());
    const std::string sSaved = ReadFile(sPath);
    const std::string sHead = ";KESTREL=Kestrel CAN\r\n;KESTREL-Dest=2\r\n;KESTREL-Ver=" + sAddress
                              + "\r\n;KESTREL-Desc=Internal EEPROM-memory of " + sAddress
                              + "\r\n;KESTREL-Type=EEPROM\r\n:";
    EXPECT_EQ(sHead, sSaved.substr(0, sHead.size()));
    // Equal counts of CR and LF with no CR CR pair mean that every line ends in a single CR LF.
    EXPECT_EQ(std::count(sSaved.begin(), sSaved.end(), '\n'), std::count(sSaved.begin(), sSaved.end(), '\r'));
    EXPECT_EQ(std::string::npos, sSaved.find("\r\r"));

    // Replacing the existing file: no keeps it, yes replaces it.
    WriteFile("saved.hex", "keep me");
    SBox oQuestion;
    ExpectModal("save as again", fnSaveTo(sPath, 0));
    // Answered no, so the existing text must survive.
    ExpectBox(oQuestion, FX::FXMessageBox::ID_CLICKED_NO);
    Send(CMainFrame::ID_SAVEAS);
    EXPECT_EQ("Save hex data as", oQuestion.sTitle);
    EXPECT_NE(std::string::npos, oQuestion.sText.find(sPath));
    EXPECT_EQ("keep me", ReadFile(sPath));
    ExpectModal("save as again", fnSaveTo(sPath, 0));
    ExpectBox(oQuestion, FX::FXMessageBox::ID_CLICKED_YES);
    Send(CMainFrame::ID_SAVEAS);
    // Yes replaces the file; pattern 0 must write the same bytes as pattern 1 did.
    EXPECT_TRUE(ReadFile(sPath) == sSaved);

    // A file that cannot be written gives the error box; the title stays.
    SBox oError;
    // A file name of 300 characters exceeds the usual 255-byte limit for a name, so the file
    // cannot be created.
    ExpectModal("save as, name too long", fnSaveTo(PathOf(std::string(300, 'x') + ".upd"), 0));
    ExpectBox(oError);
    Send(CMainFrame::ID_SAVEAS);
    EXPECT_EQ("File-Error", oError.sTitle);
    EXPECT_FALSE(oError.sText.empty());
    EXPECT_EQ(sPath, Title());

    // Reopening sets the title from the device type and address in the header, not from the path,
    // and restores destination 2.
    ASSERT_TRUE(m_pFrame->LoadHexfile(sPath.c_str(), true));
    CUpdateInfo* pReopened = m_pFrame->GetHexfile();
    EXPECT_EQ(sTitle, Title());
    EXPECT_EQ(2, pReopened->GetDestination());
    EXPECT_EQ(CUpdateInfo::TYPE_EEPROM, pReopened->GetType());
    ASSERT_EQ(1u, pReopened->GetBlocks().size());
    EXPECT_TRUE(BlockBytes(*pReopened->GetBlocks().front()) == sEeprom);
}

TEST_F(DeviceCommandTest, ClearRecentFilesEmptiesTheList)
{
    const std::string sUpdate = ";KESTREL-Ver=1.2\r\n;KESTREL-Type=FLASH\r\n:0100000041BE\r\n:00000001FF\r\n";
    // Cleared first, so that entries left by earlier tests in the shared application do not count.
    m_pFrame->GetRecentFiles().clear();
    ASSERT_TRUE(m_pFrame->LoadHexfile(WriteFile("a.upd", sUpdate).c_str(), true));
    ASSERT_TRUE(m_pFrame->LoadHexfile(WriteFile("b.upd", sUpdate).c_str(), true));
    // After two loads, the second slot holds a file.
    EXPECT_FALSE(m_pFrame->GetRecentFiles().getFile(2).empty());
    m_pFrame->GetRecentFiles().handle(nullptr, FXSEL(FX::SEL_COMMAND, FX::FXRecentFiles::ID_CLEAR), nullptr);
    // After ID_CLEAR even the first slot is empty.
    EXPECT_TRUE(m_pFrame->GetRecentFiles().getFile(1).empty());
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
