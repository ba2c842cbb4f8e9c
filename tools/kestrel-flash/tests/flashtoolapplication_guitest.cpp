// The application object: command-line options and registry settings.
#include <string>
#include <vector>

#include "guitestharness.h"

namespace
{
// One command line and what it should yield: pszName becomes the test-name suffix, oArguments
// follow the program name, and bInternal and sFile are the expected mode and start file.
struct SOptionCase
{
    const char* pszName;
    std::vector<const char*> oArguments;
    bool bInternal;
    std::string sFile;
};

class ApplicationOptions : public ::testing::TestWithParam<SOptionCase>
{
protected:
    // The "-internal" cases switch the one application object shared by the whole process, so each
    // case resets the mode before the next test runs.
    void TearDown() override { SetInternalMode(false); }
};

void SetRegistryAddress(const char* pszAddress)
{
    // Writes straight to the registry, bypassing the application, so a later LoadSettings call can
    // show whether it re-reads.
    GuiApp()->reg().writeStringEntry("SETTINGS", "ipaddress", pszAddress);
}
}

TEST_P(ApplicationOptions, SwitchAndStartFile)
{
    const SOptionCase& oCase = GetParam();
    // The program name comes first, as in argv; for example, "Both" passes four entries and an
    // argc of 4.
    std::vector<const char*> oArguments{"kestrel-flash"};
    oArguments.insert(oArguments.end(), oCase.oArguments.begin(), oCase.oArguments.end());
    GuiApp()->GetArguments().SetArguments(static_cast<int>(oArguments.size()), oArguments.data());
    GuiApp()->ReadOptions();
    EXPECT_EQ(GuiApp()->IsInternal(), oCase.bInternal);
    EXPECT_EQ(GuiApp()->GetStartFile(), oCase.sFile);
}

// The name lambda gives names such as CommandLines/ApplicationOptions.SwitchAndStartFile/Both.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ApplicationOptions,
    ::testing::Values(SOptionCase{"None", {}, false, ""}, SOptionCase{"Internal", {"-internal"}, true, ""},
                      // The whole argument is the path, blanks and all.
                      SOptionCase{"FileWithBlanks", {"-file", "/tmp/my updates/new release.upd"}, false,
                                  "/tmp/my updates/new release.upd"},
                      SOptionCase{"Both", {"-file", "a.upd", "-internal"}, true, "a.upd"},
                      SOptionCase{"FileWithoutValue", {"-file"}, false, ""}),
    [](const ::testing::TestParamInfo<SOptionCase>& oInfo) { return std::string(oInfo.param.pszName); });

// The private registry of the test run points the address at loopback; a
// changed setting goes into the registry at once, and the settings are read
// only once per process.
TEST(ApplicationSettings, ReadOnceAndWrittenAtOnce)
{
    CFlashToolApplication* pApp = GuiApp();
    EXPECT_EQ(pApp->GetIPAddress(), "127.0.0.1");
    EXPECT_EQ(pApp->GetLocale(), "");

    pApp->SetIPAddress("127.0.0.9");
    pApp->SetLocale("de");
    EXPECT_EQ(pApp->GetIPAddress(), "127.0.0.9");
    EXPECT_STREQ(pApp->reg().readStringEntry("SETTINGS", "ipaddress", ""), "127.0.0.9");
    EXPECT_STREQ(pApp->reg().readStringEntry("SETTINGS", "locale", ""), "de");

    SetRegistryAddress("127.0.0.5");
    pApp->LoadSettings();
    EXPECT_EQ(pApp->GetIPAddress(), "127.0.0.9");

    // Null clears both settings, and the locale entry is stored as an empty string rather than
    // falling back to the "unset" default.
    pApp->SetIPAddress(nullptr);
    pApp->SetLocale(nullptr);
    EXPECT_EQ(pApp->GetIPAddress(), "");
    EXPECT_STREQ(pApp->reg().readStringEntry("SETTINGS", "locale", "unset"), "");
    // Restores the loopback address this test started from.
    pApp->SetIPAddress("127.0.0.1");
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
