#include "guitestharness.h"

#include <cstdio>

namespace
{
// The application object for the tests: the tool's own, with the internal
// mode switchable between tests (the command line fixes it in the program).
class CTestApplication : public CFlashToolApplication
{
public:
    void SetInternal(bool bInternal) { m_bInternal = bInternal; }
};

CTestApplication* g_pApplication = nullptr;
}

CFlashToolApplication* GuiApp() { return g_pApplication; }

void SetInternalMode(bool bInternal) { g_pApplication->SetInternal(bInternal); }

namespace
{
// Chores run in the order they were queued, after the pending events and the
// update cycle: one queued last tells when everything before it is done.
class CPumpSentinel : public FX::FXObject
{
    FXDECLARE(CPumpSentinel)

public:
    enum
    {
        ID_DONE = 1
    };
    long onDone(FX::FXObject*, FX::FXSelector, void*)
    {
        m_bDone = true;
        return 1;
    }
    void RunUntilDone()
    {
        m_bDone = false;
        GuiApp()->addChore(this, ID_DONE);
        for (long i = 0; i < 10000000 && !m_bDone; ++i)
            GuiApp()->runOneEvent(false);
        EXPECT_TRUE(m_bDone) << "the toolkit never became idle";
    }

private:
    bool m_bDone = false;
};

FXDEFMAP(CPumpSentinel) CPumpSentinelMap[] = {
    FXMAPFUNC(FX::SEL_CHORE, CPumpSentinel::ID_DONE, CPumpSentinel::onDone),
};
FXIMPLEMENT(CPumpSentinel, FX::FXObject, CPumpSentinelMap, ARRAYNUMBER(CPumpSentinelMap))
}

void Pump()
{
    static CPumpSentinel s_oSentinel;
    s_oSentinel.RunUntilDone();
    GuiApp()->forceRefresh();
    s_oSentinel.RunUntilDone();
}

FXDEFMAP(CModalDriver) CModalDriverMap[] = {
    FXMAPFUNC(FX::SEL_TIMEOUT, CModalDriver::ID_POLL, CModalDriver::onPoll),
};
FXIMPLEMENT(CModalDriver, FX::FXObject, CModalDriverMap, ARRAYNUMBER(CModalDriverMap))

CModalDriver& CModalDriver::Get()
{
    static CModalDriver s_oDriver;
    return s_oDriver;
}

void CModalDriver::Expect(CModalResponder fnResponder, const char* pszWhat)
{
    m_oQueue.push_back({std::move(fnResponder), pszWhat ? pszWhat : ""});
    Arm();
}

void CModalDriver::Clear()
{
    m_oQueue.clear();
    m_pCurrent = nullptr;
}

void CModalDriver::Arm()
{
    if (m_bArmed)
        return;
    m_bArmed = true;
    GuiApp()->addTimeout(this, ID_POLL, POLL_MS);
}

FX::FXTopWindow* CModalDriver::FindModalWindow() const
{
    FX::FXTopWindow* pWindow = dynamic_cast<FX::FXTopWindow*>(GuiApp()->getModalWindow());
    return pWindow && pWindow->shown() ? pWindow : nullptr;
}

// The timer is re-armed before a responder runs: a responder that opens a
// further modal window blocks in its loop, where the next one must be served.
// For the same reason the entry leaves the queue while it runs.
long CModalDriver::onPoll(FX::FXObject*, FX::FXSelector, void*)
{
    m_bArmed = false;
    Arm();
    FX::FXTopWindow* pWindow = FindModalWindow();
    if (!pWindow)
        return 1;
    const auto oNow = std::chrono::steady_clock::now();
    if (pWindow != m_pCurrent)
    {
        m_pCurrent = pWindow;
        m_oSince = oNow;
    }
    const bool bOverdue = oNow - m_oSince > std::chrono::milliseconds(LIMIT_MS);
    if (m_oQueue.empty())
    {
        if (!bOverdue)
            return 1;
        ADD_FAILURE() << "unexpected modal window \"" << pWindow->getTitle().text() << "\"";
        CancelModal(pWindow);
        return 1;
    }
    SEntry oEntry = std::move(m_oQueue.front());
    m_oQueue.pop_front();
    if (oEntry.fnResponder(pWindow))
    {
        m_pCurrent = nullptr;
        return 1;
    }
    if (bOverdue)
    {
        ADD_FAILURE() << "modal window \"" << pWindow->getTitle().text() << "\" never reached: " << oEntry.sWhat;
        CancelModal(pWindow);
        return 1;
    }
    m_oQueue.push_front(std::move(oEntry));
    return 1;
}

int RunGuiTests(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    g_pApplication = new CTestApplication;
    g_pApplication->init(argc, argv, false);
    if (!g_pApplication->openDisplay())
    {
        fprintf(stderr, "no display: run the window tests through guitest-run.sh\n");
        return 1;
    }
    g_pApplication->SettleLanguage();
    g_pApplication->create();
    const int nResult = RUN_ALL_TESTS();
    delete g_pApplication;
    return nResult;
}
