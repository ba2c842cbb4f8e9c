// In-process window tests: one application object for the whole test
// program, its windows on the display that guitest-run.sh started, and a
// way to answer the modal dialogs and message boxes a command opens.
//
//   int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
//
// A test sends a window the message its menu entry or key sends, e.g.
//   pFrame->handle(nullptr, FXSEL(SEL_COMMAND, CMainFrame::ID_UPDATE), nullptr);
// Modal windows it opens are handed, in order, to the responders queued with
// ExpectModal; each is called from a timer inside the modal loop until it
// returns true. A modal window left unanswered for the limit is cancelled and
// fails the test, so a wrong path never hangs the run.
#ifndef GUITESTHARNESS_H
#define GUITESTHARNESS_H

#include <fx.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "flashtoolapplication.h"

CFlashToolApplication* GuiApp();
// Internal mode for the windows built from now on.
void SetInternalMode(bool bInternal);
// Opens the display, settles language and translator, runs every test.
int RunGuiTests(int argc, char** argv);

// Handles pending events, the toolkit's update cycle (enable rules) and its
// chores (layout, work deferred by the windows): returns once a chore queued
// behind all of them has run.
void Pump();

// The toolkit keeps a label's hotkey marker apart from its text: the text as
// written, with the '&' put back in front of the hotkey letter.
inline std::string MarkedText(FX::FXWindow* pWindow)
{
    struct CLabelPeek : FX::FXLabel
    {
        static FX::FXint Offset(const FX::FXLabel& o) { return o.*(&CLabelPeek::hotoff); }
    };
    struct CCaptionPeek : FX::FXMenuCaption
    {
        static FX::FXint Offset(const FX::FXMenuCaption& o) { return o.*(&CCaptionPeek::hotoff); }
    };
    std::string sText;
    FX::FXint nOffset = -1;
    if (FX::FXLabel* pLabel = dynamic_cast<FX::FXLabel*>(pWindow))
    {
        sText = pLabel->getText().text();
        nOffset = CLabelPeek::Offset(*pLabel);
    }
    else if (FX::FXMenuCaption* pCaption = dynamic_cast<FX::FXMenuCaption*>(pWindow))
    {
        sText = pCaption->getText().text();
        nOffset = CCaptionPeek::Offset(*pCaption);
    }
    if (nOffset >= 0 && nOffset < static_cast<FX::FXint>(sText.size()))
        sText.insert(static_cast<size_t>(nOffset), "&");
    return sText;
}

// Every label, button and menu text below a window, depth first.
inline void CollectTexts(FX::FXWindow* pWindow, std::vector<std::string>& oTexts)
{
    for (FX::FXWindow* pChild = pWindow->getFirst(); pChild; pChild = pChild->getNext())
    {
        if (FX::FXLabel* pLabel = dynamic_cast<FX::FXLabel*>(pChild))
            oTexts.push_back(pLabel->getText().text());
        else if (FX::FXTextField* pField = dynamic_cast<FX::FXTextField*>(pChild))
            oTexts.push_back(pField->getText().text());
        CollectTexts(pChild, oTexts);
    }
}

inline std::vector<std::string> TextsOf(FX::FXWindow* pWindow)
{
    std::vector<std::string> oTexts;
    CollectTexts(pWindow, oTexts);
    return oTexts;
}

inline bool HasText(FX::FXWindow* pWindow, const std::string& sText)
{
    for (const std::string& s : TextsOf(pWindow))
        if (s == sText)
            return true;
    return false;
}

// The first descendant of the given class (and, for labels and buttons, with
// the given text, without the '&' marker); null when there is none.
template <class TWindow>
TWindow* FindChild(FX::FXWindow* pWindow, const char* pszText = nullptr)
{
    for (FX::FXWindow* pChild = pWindow->getFirst(); pChild; pChild = pChild->getNext())
    {
        TWindow* pFound = dynamic_cast<TWindow*>(pChild);
        if (pFound && !pszText)
            return pFound;
        if (pFound && pszText)
        {
            FX::FXLabel* pLabel = dynamic_cast<FX::FXLabel*>(pChild);
            if (pLabel && pLabel->getText() == pszText)
                return pFound;
        }
        if (TWindow* pDeeper = FindChild<TWindow>(pChild, pszText))
            return pDeeper;
    }
    return nullptr;
}

// Presses a button as a click does: its target gets its command.
inline bool PressButton(FX::FXWindow* pWindow, const char* pszLabel)
{
    FX::FXButton* pButton = FindChild<FX::FXButton>(pWindow, pszLabel);
    if (!pButton || !pButton->getTarget())
        return false;
    pButton->getTarget()->handle(pButton, FXSEL(FX::SEL_COMMAND, pButton->getSelector()), nullptr);
    return true;
}

// Answers a message box with one of FXMessageBox's ID_CLICKED_* ids.
inline void AnswerMessageBox(FX::FXTopWindow* pBox, FX::FXuint nClicked)
{
    pBox->handle(nullptr, FXSEL(FX::SEL_COMMAND, nClicked), nullptr);
}

// The text of a message box (its second label: the first is the icon's).
inline std::string MessageBoxText(FX::FXTopWindow* pBox)
{
    std::string sText;
    for (const std::string& s : TextsOf(pBox))
        if (s.size() > sText.size())
            sText = s;
    return sText;
}

typedef std::function<bool(FX::FXTopWindow*)> CModalResponder;

// Presses a button of the modal window.
inline CModalResponder Press(const char* pszButton)
{
    return [pszButton](FX::FXTopWindow* pWindow) {
        EXPECT_TRUE(PressButton(pWindow, pszButton)) << pszButton;
        return true;
    };
}

// Cancels the modal window, as Escape does; the responder is done.
inline bool CancelModal(FX::FXTopWindow* pWindow)
{
    pWindow->handle(nullptr, FXSEL(FX::SEL_COMMAND, FX::FXDialogBox::ID_CANCEL), nullptr);
    return true;
}

class CModalDriver : public FX::FXObject
{
    FXDECLARE(CModalDriver)

public:
    enum
    {
        ID_POLL = 1
    };
    static CModalDriver& Get();

    void Expect(CModalResponder fnResponder, const char* pszWhat);
    // True when every queued responder has been used up.
    bool AllAnswered() const { return m_oQueue.empty(); }
    void Clear();
    long onPoll(FX::FXObject*, FX::FXSelector, void*);

    static constexpr int POLL_MS = 10;
    static constexpr int LIMIT_MS = 60000;

private:
    struct SEntry
    {
        CModalResponder fnResponder;
        std::string sWhat;
    };
    FX::FXTopWindow* FindModalWindow() const;
    void Arm();

    std::deque<SEntry> m_oQueue;
    std::chrono::steady_clock::time_point m_oSince;
    FX::FXTopWindow* m_pCurrent = nullptr;
    bool m_bArmed = false;
};

inline void ExpectModal(const char* pszWhat, CModalResponder fnResponder)
{
    CModalDriver::Get().Expect(std::move(fnResponder), pszWhat);
}

// At a test's end: every modal window it expected has come, and nothing is
// left queued for the next test.
inline void ExpectAllModalsAnswered()
{
    EXPECT_TRUE(CModalDriver::Get().AllAnswered());
    CModalDriver::Get().Clear();
}

// A plain main window for the dialogs under test to belong to, shown.
inline FX::FXMainWindow* NewOwnerWindow()
{
    FX::FXMainWindow* pOwner =
        new FX::FXMainWindow(GuiApp(), "Owner", nullptr, nullptr, FX::DECOR_ALL, 0, 0, 400, 300);
    pOwner->create();
    pOwner->show(FX::PLACEMENT_SCREEN);
    return pOwner;
}

#endif
