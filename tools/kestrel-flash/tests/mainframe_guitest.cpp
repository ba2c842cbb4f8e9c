// The main window, in-process on the test display.
#include "guitestharness.h"
#include "mainframe.h"

TEST(MainFrame, OpensAndCloses)
{
    CMainFrame* pFrame = new CMainFrame(GuiApp());
    pFrame->create();
    Pump();
    EXPECT_TRUE(pFrame->shown());
    delete pFrame;
}

TEST(MainFrame, ModalBoxesAreAnswered)
{
    CMainFrame* pFrame = new CMainFrame(GuiApp());
    pFrame->create();
    std::string sSeen;
    ExpectModal("the question", [&](FX::FXTopWindow* pBox) {
        sSeen = MessageBoxText(pBox);
        AnswerMessageBox(pBox, FX::FXMessageBox::ID_CLICKED_NO);
        return true;
    });
    EXPECT_EQ(FX::MBOX_CLICKED_NO, FX::FXMessageBox::question(pFrame, FX::MBOX_YES_NO, "Caption", "%s", "Text 100%"));
    EXPECT_EQ("Text 100%", sSeen);
    EXPECT_TRUE(CModalDriver::Get().AllAnswered());
    delete pFrame;
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
