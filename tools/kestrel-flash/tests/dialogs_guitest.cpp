// The settings dialogs, the Change MAC dialog and the About box, run
// modally over a plain window on the test display.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "changemacwindow.h"
#include "dialogtesthelpers.h"
#include "guitestharness.h"
#include "optionwindow.h"
#include "selectipwindow.h"

namespace
{
// Each dialog test gets a new owner window. The two settings a dialog can change in the shared
// application, the address and the locale, are saved here and restored afterwards.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pOwner = NewOwnerWindow();
        m_sSavedAddress = GuiApp()->GetIPAddress();
        m_sSavedLocale = GuiApp()->GetLocale();
    }
    void TearDown() override
    {
        ExpectAllModalsAnswered();
        GuiApp()->SetIPAddress(m_sSavedAddress.c_str());
        GuiApp()->SetLocale(m_sSavedLocale.c_str());
        // The owner is deleted last, after both settings have been restored.
        delete m_pOwner;
    }

    FX::FXMainWindow* m_pOwner = nullptr;
    std::string m_sSavedAddress;
    std::string m_sSavedLocale;
};

std::string Bytes(const unsigned char* pBytes, size_t nCount)
{
    // The bytes become a std::string, zero bytes included, so EXPECT_EQ can compare them and print
    // them on a failure.
    return std::string(reinterpret_cast<const char*>(pBytes), nCount);
}
}

TEST_F(DialogTest, OptionWindowPreselectsTheStoredLanguage)
{
    // Matching is case sensitive and needs the whole two-letter code: "DE" and "d" fall back to
    // position 0, like the unknown "fr", while a region suffix as in "de_DE" still selects the
    // language.
    const struct
    {
        const char* pszLocale;
        int nPosition;
    } aCases[] = {{"", 0}, {"de", 2}, {"de_DE", 2}, {"en_US", 1}, {"en", 1}, {"fr", 0}, {"DE", 0}, {"d", 0}};
    for (const auto& oCase : aCases)
    {
        GuiApp()->SetLocale(oCase.pszLocale);
        // A new dialog for each case, built after the locale is set.
        COptionWindow oDialog(m_pOwner);
        FX::FXListBox* pList = FindChild<FX::FXListBox>(&oDialog);
        ASSERT_TRUE(pList);
        EXPECT_EQ(3, pList->getNumItems());
        EXPECT_EQ(oCase.nPosition, pList->getCurrentItem()) << oCase.pszLocale;
    }
}

TEST_F(DialogTest, OptionWindowStoresTheChoiceOnlyWhenAccepted)
{
    const struct
    {
        int nPosition;
        const char* pszStored;
    } aCases[] = {{2, "de"}, {1, "en"}, {0, ""}};
    for (const auto& oCase : aCases)
    {
        // Each case starts from "fr", which preselects position 0, so accepting position 0 must
        // store the empty string itself and not leave "fr".
        GuiApp()->SetLocale("fr");
        COptionWindow oDialog(m_pOwner);
        ExpectModal("choose and accept", [&](FX::FXTopWindow* pDialog) {
            FindChild<FX::FXListBox>(pDialog)->setCurrentItem(oCase.nPosition, TRUE);
            return PressButton(pDialog, "Accept");
        });
        ASSERT_TRUE(oDialog.execute(FX::PLACEMENT_OWNER));
        // Apply after the accepted execute is what stores the choice checked below.
        oDialog.Apply();
        EXPECT_EQ(oCase.pszStored, GuiApp()->GetLocale());
    }

    GuiApp()->SetLocale("en");
    COptionWindow oDialog(m_pOwner);
    ExpectModal("choose and cancel", [](FX::FXTopWindow* pDialog) {
        FindChild<FX::FXListBox>(pDialog)->setCurrentItem(2, TRUE);
        return PressButton(pDialog, "Cancel");
    });
    // Cancel makes execute return false, and "en" stays stored.
    EXPECT_FALSE(oDialog.execute(FX::PLACEMENT_OWNER));
    EXPECT_EQ("en", GuiApp()->GetLocale());
}

TEST_F(DialogTest, AddressDialogShowsAndStoresTheAddress)
{
    GuiApp()->SetIPAddress("127.0.0.9");
    CSelectIPWindow oDialog(m_pOwner);
    std::string sShown;
    ExpectModal("read and type", [&](FX::FXTopWindow* pDialog) {
        // The field is read before typing, to check that it starts with the stored address.
        sShown = EditableFields(pDialog).at(0)->getText().text();
        EditableFields(pDialog).at(0)->setText("127.0.0.42", TRUE);
        return PressButton(pDialog, "Accept");
    });
    ASSERT_TRUE(oDialog.execute(FX::PLACEMENT_OWNER));
    EXPECT_EQ("127.0.0.9", sShown);
    // Apply returns true for a valid address, and the new address is then stored.
    EXPECT_TRUE(oDialog.Apply());
    EXPECT_EQ("127.0.0.42", GuiApp()->GetIPAddress());
}

// A malformed address is refused with a message and the dialog stays open;
// nothing is stored, whatever the user does next.
TEST_F(DialogTest, AddressDialogRefusesAnythingButADottedAddress)
{
    // The cases cover wrong part counts, a part above 255, surrounding spaces, a leading zero, hex
    // and negative parts, and names; every one must be refused.
    for (const char* pszText :
         {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "127.1", "localhost", " 127.0.0.1", "127.0.0.1 ", "01.2.3.4",
          "0x7f.0.0.1", "1.2.3.-4", "a.b.c.d"})
    {
        GuiApp()->SetIPAddress("127.0.0.9");
        CSelectIPWindow oDialog(m_pOwner);
        SBox oBox;
        ExpectTypeAndPress(pszText, "Accept");
        ExpectBox(oBox);
        // The cast checks that the window shown after the box is still the address dialog.
        ExpectModal("still open", [](FX::FXTopWindow* pDialog) {
            return dynamic_cast<CSelectIPWindow*>(pDialog) && PressButton(pDialog, "Cancel");
        });
        EXPECT_FALSE(oDialog.execute(FX::PLACEMENT_OWNER)) << pszText;
        EXPECT_EQ("Change Kestrel device", oBox.sTitle);
        EXPECT_NE(std::string::npos, oBox.sText.find("is not an IP address")) << pszText;
        // Apply returns false, and the address stays as it was set before the dialog.
        EXPECT_FALSE(oDialog.Apply()) << pszText;
        EXPECT_EQ("127.0.0.9", GuiApp()->GetIPAddress()) << pszText;
    }
}

TEST_F(DialogTest, AddressDialogCancelChangesNothing)
{
    GuiApp()->SetIPAddress("127.0.0.9");
    CSelectIPWindow oDialog(m_pOwner);
    ExpectTypeAndPress("127.0.0.10", "Cancel");
    EXPECT_FALSE(oDialog.execute(FX::PLACEMENT_OWNER));
    EXPECT_EQ("127.0.0.9", GuiApp()->GetIPAddress());
}

TEST(ChangeMacParse, AcceptsExactlyTheDigitsWithSeparators)
{
    // Digits may be grouped freely with spaces, colons or hyphens, even across byte boundaries as
    // in "0:050c2-abc def". Only the digit count must match exactly, and any other character is
    // refused.
    const struct
    {
        const char* pszText;
        const char* pszBytes;   // null: refused
    } aCases[] = {
        {"0050c2abcdef", "\x00\x50\xc2\xab\xcd\xef"},
        {" 00 50 c2 ab cd ef", "\x00\x50\xc2\xab\xcd\xef"},
        {"00:50:C2:AB:CD:EF", "\x00\x50\xc2\xab\xcd\xef"},
        {"00-50-c2-AB-cd-EF", "\x00\x50\xc2\xab\xcd\xef"},
        {"0:050c2-abc def", "\x00\x50\xc2\xab\xcd\xef"},
        {"", nullptr},
        {"0050c2abcde", nullptr},            // 11 digits
        {"0050c2abcdef0", nullptr},          // 13 digits
        {"0050c2abcdef0123", nullptr},       // 16 digits
        {"0g50c2abcdef", nullptr},           // a letter beyond f
        {"00.50.c2.ab.cd.ef", nullptr},      // another separator
        {"0050c2abcd\xc3\xa9" "f", nullptr}, // a non-ASCII byte
        {"00_50_c2_ab_cd_ef", nullptr},
    };
    for (const auto& oCase : aCases)
    {
        // Zeroed before each parse.
        unsigned char aBytes[6] = {};
        const bool bParsed = CChangeMacWindow::ParseHexBytes(oCase.pszText, aBytes, 6);
        EXPECT_EQ(oCase.pszBytes != nullptr, bParsed) << oCase.pszText;
        // Bytes are compared only where parsing was expected and did succeed, so an unexpected
        // result is reported only once.
        if (oCase.pszBytes && bParsed)
        {
            EXPECT_EQ(std::string(oCase.pszBytes, 6), Bytes(aBytes, 6)) << oCase.pszText;
        }
    }
    // The same parser with a count of 4 needs exactly 8 digits, so texts of 4 or 3 digits are
    // refused.
    unsigned char aSerial[4] = {};
    EXPECT_TRUE(CChangeMacWindow::ParseHexBytes(" 00 00 30 39", aSerial, 4));
    EXPECT_EQ(std::string("\x00\x00\x30\x39", 4), Bytes(aSerial, 4));
    EXPECT_FALSE(CChangeMacWindow::ParseHexBytes("1234", aSerial, 4));
    EXPECT_FALSE(CChangeMacWindow::ParseHexBytes("123", aSerial, 4));
}

TEST_F(DialogTest, ChangeMacDialogShowsCurrentValuesAndGivesTheBytes)
{
    CChangeMacWindow oDialog(m_pOwner, " 00 50 c2 ab cd ef", " 00 00 30 39");
    std::vector<std::string> oTexts;
    int nEditable = 0;
    ExpectModal("read and accept unchanged", [&](FX::FXTopWindow* pDialog) {
        // After an update cycle, which shows whatever the data targets change.
        GuiApp()->forceRefresh();
        oTexts = TextsOf(pDialog);
        nEditable = static_cast<int>(EditableFields(pDialog).size());
        return PressButton(pDialog, "Accept");
    });
    ASSERT_TRUE(oDialog.execute(FX::PLACEMENT_OWNER));
    // Two editable fields, and each current value appears twice among the dialog's texts.
    EXPECT_EQ(2, nEditable);
    EXPECT_EQ(2, std::count(oTexts.begin(), oTexts.end(), " 00 50 c2 ab cd ef"));
    EXPECT_EQ(2, std::count(oTexts.begin(), oTexts.end(), " 00 00 30 39"));
    ASSERT_TRUE(oDialog.Apply());
    // Accepted unchanged, the shown texts, leading space included, parse back to the original
    // bytes.
    EXPECT_EQ(std::string("\x00\x50\xc2\xab\xcd\xef", 6), Bytes(oDialog.GetMacAddress(), 6));
    EXPECT_EQ(std::string("\x00\x00\x30\x39", 4), Bytes(oDialog.GetSerial(), 4));

    CChangeMacWindow oEdited(m_pOwner, " 00 50 c2 ab cd ef", " 00 00 30 39");
    ExpectModal("edit both", [&](FX::FXTopWindow* pDialog) {
        // Hyphen-separated and unseparated digits are both accepted.
        EditableFields(pDialog).at(0)->setText("02-00-5E-10-20-30", TRUE);
        EditableFields(pDialog).at(1)->setText("DEADBEEF", TRUE);
        return PressButton(pDialog, "Accept");
    });
    ASSERT_TRUE(oEdited.execute(FX::PLACEMENT_OWNER));
    ASSERT_TRUE(oEdited.Apply());
    EXPECT_EQ(std::string("\x02\x00\x5e\x10\x20\x30", 6), Bytes(oEdited.GetMacAddress(), 6));
    EXPECT_EQ(std::string("\xde\xad\xbe\xef", 4), Bytes(oEdited.GetSerial(), 4));
}

// A malformed text is refused with a message naming the field; the dialog
// stays open for a correction.
TEST_F(DialogTest, ChangeMacDialogRefusesMalformedTexts)
{
    // Field 0 gets a short text, an empty one and a bad digit; field 1 gets too few digits and too
    // many (ten).
    const struct
    {
        size_t nField;
        const char* pszText;
        const char* pszNamed;
    } aCases[] = {{0, "00 50 c2 ab cd", "MAC address"}, {0, "", "MAC address"}, {0, "00:50:c2:ab:cd:eg", "MAC address"},
                  {1, "123", "serial"}, {1, "0000 3039 00", "serial"}};
    for (const auto& oCase : aCases)
    {
        CChangeMacWindow oDialog(m_pOwner, " 00 50 c2 ab cd ef", " 00 00 30 39");
        SBox oBox;
        ExpectTypeAndPress(oCase.pszText, "Accept", oCase.nField);
        ExpectBox(oBox);
        // After the refusal box the same dialog must still be open. The correction is then
        // accepted, so execute returns true.
        ExpectModal("correct it", [](FX::FXTopWindow* pDialog) {
            if (!dynamic_cast<CChangeMacWindow*>(pDialog))
                return false;
            EditableFields(pDialog).at(0)->setText("00:50:c2:ab:cd:01", TRUE);
            EditableFields(pDialog).at(1)->setText("00003040", TRUE);
            return PressButton(pDialog, "Accept");
        });
        ASSERT_TRUE(oDialog.execute(FX::PLACEMENT_OWNER)) << oCase.pszText;
        EXPECT_EQ("Change MAC address of Kestrel device", oBox.sTitle);
        EXPECT_NE(std::string::npos, oBox.sText.find(oCase.pszNamed)) << oCase.pszText << ": " << oBox.sText;
        ASSERT_TRUE(oDialog.Apply());
        // The stored bytes come from the correction; the refused text is not used.
        EXPECT_EQ(std::string("\x00\x50\xc2\xab\xcd\x01", 6), Bytes(oDialog.GetMacAddress(), 6));
        EXPECT_EQ(std::string("\x00\x00\x30\x40", 4), Bytes(oDialog.GetSerial(), 4));
    }
}

TEST_F(DialogTest, ChangeMacApplyRefusesWhatTheDialogWouldRefuse)
{
    // Apply parses the initial texts even without execute: a five-byte MAC text is refused, and
    // both outputs read as zero bytes afterwards.
    CChangeMacWindow oDialog(m_pOwner, " 00 50 c2 ab cd", " 00 00 30 39");
    EXPECT_FALSE(oDialog.Apply());
    EXPECT_EQ(std::string(6, '\0'), Bytes(oDialog.GetMacAddress(), 6));
    EXPECT_EQ(std::string(4, '\0'), Bytes(oDialog.GetSerial(), 4));
}

TEST_F(DialogTest, AboutBoxListsTheToolAndItsComponents)
{
    // Built from the fxversion of the linked FOX library, so the expectation follows whichever
    // version is in use.
    const std::string sToolkit = std::to_string(FX::fxversion[0]) + "." + std::to_string(FX::fxversion[1]) + "."
                                 + std::to_string(FX::fxversion[2]);
    const std::string sExpected = "\nKestrel Flash Tool, Version 1.0.1\n"
                                  "Copyright (C) 2026 Quillmark GmbH (www.quillmark.de/kestrel)\n\n"
                                  "Kestrel Flash Tool use following components: \n\n"
                                  "Quillmark Tessera, Version 1.0.7\n"
                                  "Copyright (C) 2007 Quillmark GmbH (www.quillmark.de)\n\n"
                                  "Quillmark Kestrel API, Version 1.3.0\n"
                                  "Copyright (C) 2026 Quillmark GmbH (www.quillmark.de/kestrel)\n\n"
                                  "FOX Toolkit, Version "
                                  + sToolkit + "\nCopyright (C) 1997-2006 Jeroen van der Zijp (jeroen@fox-toolkit.com)";
    EXPECT_EQ(sExpected, GuiApp()->GetAboutText());

    std::string sTitle;
    bool bShown = false;
    int nBannerWidth = 0;
    int nBannerHeight = 0;
    ExpectModal("About box", [&](FX::FXTopWindow* pBox) {
        sTitle = pBox->getTitle().text();
        bShown = HasText(pBox, sExpected);
        FX::FXLabel* pBanner = FindChild<FX::FXLabel>(pBox);
        // The size is taken only when the first label carries an icon; otherwise both stay 0 and
        // the size checks fail.
        if (pBanner && pBanner->getIcon())
        {
            nBannerWidth = pBanner->getIcon()->getWidth();
            nBannerHeight = pBanner->getIcon()->getHeight();
        }
        return PressButton(pBox, "OK");
    });
    // ShowAbout opens the box modally, and the callback queued above answers it.
    GuiApp()->ShowAbout();
    EXPECT_EQ("About Kestrel Flash Tool", sTitle);
    EXPECT_TRUE(bShown);
    EXPECT_EQ(71, nBannerWidth);
    EXPECT_EQ(228, nBannerHeight);
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
