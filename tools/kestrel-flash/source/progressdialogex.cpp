/*
 * Carries out an update run across two threads. CUpdateThread runs the engine's operations in a
 * worker, and the engine's hooks post reports through CProgressDialogEx into CProgressReports. The
 * GUI thread is woken by an FXGUISignal, or by a timer that limits how often reports are applied,
 * and applies them in order. execute starts the worker and runs the modal loop; EndRun cancels a
 * run that is still going, waits for the worker and applies any reports left. SetProgrammer must
 * come before execute; without an engine the run ends at once with a failure report.
 */
#include "progressdialogex.h"

#include <libintl.h>

#include "kestrelerrors.h"

// ---------------------------------------------------------------------------
// CUpdateThread

CUpdateThread::CUpdateThread(CUpdateTool* pEngine, bool bWrite, bool bFlash)
    : CZymThread(0), m_pEngine(pEngine), m_bWrite(bWrite), m_bFlash(bFlash)
{
}

// Run uses this object's members: it must have ended before they go.
CUpdateThread::~CUpdateThread()
{
    // Stop comes first, while m_pEngine and the mutex still exist.
    Stop();
    // After Run, m_pEngine is null and this does nothing.
    delete m_pEngine;
}

void CUpdateThread::Cancel()
{
    // Holding the lock keeps the engine from being deleted between the null check and Cancel.
    CZymMutexLock oLock(m_oEngineMutex);
    if (m_pEngine)
        m_pEngine->Cancel();
}

void CUpdateThread::Run()
{
    if (!m_pEngine)
        return;
    // The result of the operations goes to the engine's Finish.
    m_pEngine->ResetTimes();
    m_pEngine->Finish(RunOperations(*m_pEngine));
    CUpdateTool* pEngine = nullptr;
    {
        CZymMutexLock oLock(m_oEngineMutex);
        // After this, a Cancel finds a null engine and does nothing.
        pEngine = m_pEngine;
        m_pEngine = nullptr;
    }
    // Outside the lock: closing the connection may take the request time-out,
    // and a cancel request must not wait for it.
    delete pEngine;
}

int CUpdateThread::RunOperations(CUpdateTool& oEngine) const
{
    // A read run is a single read, with no verify.
    if (!m_bWrite)
        return m_bFlash ? oEngine.ReadFlash() : oEngine.ReadEEPROM();
    int nResult = m_bFlash ? oEngine.WriteFlash() : oEngine.WriteEEPROM();
    // The verify runs only after a successful write; the first nonzero code is returned.
    if (nResult == 0)
        nResult = m_bFlash ? oEngine.VerifyFlash() : oEngine.VerifyEEPROM();
    return nResult;
}

// ---------------------------------------------------------------------------
// CProgressReports

bool CProgressReports::Post(EKind eKind, int nValue, const char* pszText)
{
    CZymMutexLock oLock(m_oMutex);
    // Merge example: with [TOTAL 1000, PROGRESS 64 "a"] queued, posting PROGRESS 64 "b" gives
    // [TOTAL 1000, PROGRESS 128 "b"]. Only the newest text is kept.
    if (eKind == REPORT_PROGRESS && !m_oQueue.empty() && m_oQueue.back().eKind == REPORT_PROGRESS)
    {
        m_oQueue.back().nValue += nValue;
        m_oQueue.back().sText = pszText ? pszText : "";
    }
    else
    {
        // A null text is stored as an empty string.
        m_oQueue.push_back({eKind, nValue, pszText ? pszText : ""});
    }
    // The first post after a Take returns true and later posts return false until the next Take; a
    // final report returns true every time.
    const bool bWake = !m_bWakePending || eKind == REPORT_FINISHED;
    m_bWakePending = true;
    return bWake;
}

bool CProgressReports::HasFinal()
{
    CZymMutexLock oLock(m_oMutex);
    // Only the back is checked, since the worker posts nothing after its final report.
    return !m_oQueue.empty() && m_oQueue.back().eKind == REPORT_FINISHED;
}

void CProgressReports::Take(std::deque<SReport>& oReports)
{
    CZymMutexLock oLock(m_oMutex);
    // The swap moves the queue out and the clear discards whatever oReports held before. Resetting
    // the flag lets the next Post wake the reader again.
    oReports.swap(m_oQueue);
    m_oQueue.clear();
    m_bWakePending = false;
}

// ---------------------------------------------------------------------------
// CProgressDialogEx

FXDEFMAP(CProgressDialogEx) CProgressDialogExMap[] = {
    FXMAPFUNC(FX::SEL_COMMAND, FX::FXDialogBox::ID_CANCEL, CProgressDialogEx::onCmdCancel),
    // The toolkit's dialog closes on this without going through ID_CANCEL.
    FXMAPFUNC(FX::SEL_CLOSE, 0, CProgressDialogEx::onCmdCancel),
    FXMAPFUNC(FX::SEL_IO_READ, CProgressDialogEx::ID_GUISIGNAL, CProgressDialogEx::onGUISignal),
    FXMAPFUNC(FX::SEL_TIMEOUT, CProgressDialogEx::ID_APPLYTIMER, CProgressDialogEx::onApplyTimer),
};

FXIMPLEMENT(CProgressDialogEx, FX::FXProgressDialog, CProgressDialogExMap, ARRAYNUMBER(CProgressDialogExMap))

CProgressDialogEx::CProgressDialogEx()
    : m_pThread(nullptr), m_pProgrammer(nullptr), m_bWrite(true), m_bFlash(true), m_nResult(-1),
      m_eRunState(RUN_IDLE), m_pSignal(nullptr)
{
}

CProgressDialogEx::CProgressDialogEx(FX::FXWindow* pOwner, bool bWrite, bool bFlash)
    : FX::FXProgressDialog(pOwner, gettext("Processing request"), "Data request is started.",
                           FX::DECOR_TITLE | FX::DECOR_BORDER | FX::DECOR_SHRINKABLE | FX::DECOR_STRETCHABLE
                               | FX::PROGRESSDIALOG_CANCEL,
                           0, 0, 360, 0),
      m_pThread(nullptr), m_pProgrammer(nullptr), m_bWrite(bWrite), m_bFlash(bFlash), m_nResult(-1),
      m_eRunState(RUN_IDLE), m_pSignal(new FX::FXGUISignal(getApp(), this, ID_GUISIGNAL))
{
}

CProgressDialogEx::~CProgressDialogEx()
{
    // Removes a pending timer so it cannot fire at a deleted dialog.
    if (getApp())
        getApp()->removeTimeout(this, ID_APPLYTIMER);
    // The worker is waited for before the signal is deleted, because the worker's Post calls use
    // the signal.
    DeleteThread();
    delete m_pProgrammer;
    delete m_pSignal;
}

void CProgressDialogEx::SetProgrammer(CUpdateTool* pEngine)
{
    // Passing the same engine again does not delete it.
    if (pEngine != m_pProgrammer)
        delete m_pProgrammer;
    m_pProgrammer = pEngine;
    if (m_pProgrammer)
        m_pProgrammer->SetName("CProgressDialogEx:m_pProgrammer");
}

FX::FXuint CProgressDialogEx::execute(FX::FXuint nPlacement)
{
    create();
    show(nPlacement);
    setMessage(gettext("Connecting to hardware ... "));
    // The button reads Cancel while the run goes on.
    SetButton(false);
    StartRun();
    // Draws the dialog and its message before the modal loop starts.
    getApp()->refresh();
    // Ends when the base onCmdCancel closes the dialog after the run has finished.
    const FX::FXuint nResult = getApp()->runModalFor(this);
    EndRun();
    return nResult;
}

void CProgressDialogEx::StartRun()
{
    // Waits for the worker of any earlier run.
    DeleteThread();
    m_nResult = -1;
    m_eRunState = RUN_RUNNING;
    if (!m_pProgrammer)
    {
        // No worker runs, so this final report is the run's only report.
        PostFailure(ERR_INVALID_PARAMETER, GetErrorText(ERR_INVALID_PARAMETER));
        return;
    }
    // The worker now owns the engine. Clearing m_pProgrammer keeps the dialog from deleting it; a
    // second execute without SetProgrammer ends with ERR_INVALID_PARAMETER.
    m_pThread = new CUpdateThread(m_pProgrammer, m_bWrite, m_bFlash);
    m_pProgrammer = nullptr;
    if (!m_pThread->Start())
    {
        // The thread's destructor also deletes the engine that never ran.
        DeleteThread();
        PostFailure(-1, gettext("The update could not be started."));
    }
}

// The worker is waited for here, not only when the dialog goes: its engine
// closes the connection to the device before the caller talks to the device
// again. By now the worker reports nothing more, unless the modal loop was
// ended from outside while the run went on; then the run is cancelled first.
void CProgressDialogEx::EndRun()
{
    if (m_eRunState == RUN_RUNNING && m_pThread)
        m_pThread->Cancel();
    DeleteThread();
    // Applies what is still queued, such as a final report posted as the loop ended.
    ApplyReports();
}

void CProgressDialogEx::PostFailure(int nResult, const std::string& sCause)
{
    // The final text starts on a new line after the last progress text, with the cause on the line
    // below.
    PostFinished((std::string(gettext("\nError occured:\n")) + sCause).c_str(), nResult);
}

void CProgressDialogEx::SetButton(bool bAccept)
{
    // cancel is the progress dialog's own button.
    cancel->setText(bAccept ? gettext("&Accept") : gettext("&Cancel"));
}

void CProgressDialogEx::DeleteThread()
{
    delete m_pThread;
    m_pThread = nullptr;
}

void CProgressDialogEx::PostTotal(int nTotal) { Post(CProgressReports::REPORT_TOTAL, nTotal, nullptr); }

void CProgressDialogEx::PostProgress(int nBytes, const char* pszText)
{
    Post(CProgressReports::REPORT_PROGRESS, nBytes, pszText);
}

void CProgressDialogEx::PostFinished(const char* pszText, int nResult)
{
    Post(CProgressReports::REPORT_FINISHED, nResult, pszText);
}

void CProgressDialogEx::Post(CProgressReports::EKind eKind, int nValue, const char* pszText)
{
    // Runs in the worker thread; it signals only when Post asks for a wake-up.
    if (m_oReports.Post(eKind, nValue, pszText))
        m_pSignal->signal();
}

// Reports that come sooner than the interval after the last ones wait for
// the timer, while the worker merges further progress into them; the final
// report does not wait.
long CProgressDialogEx::onGUISignal(FX::FXObject*, FX::FXSelector, void*)
{
    // A final report skips the interval.
    if (!m_oReports.HasFinal())
    {
        // A pending timer will apply the reports, so nothing more is needed now.
        if (getApp()->hasTimeout(this, ID_APPLYTIMER))
            return 1;
        // For example, reports last applied 10 ms ago leave a wait of 15 ms. The +1 below makes up
        // for rounding down to whole milliseconds, so the timer fires no earlier than the
        // interval.
        const auto oWait = m_oLastApplied + std::chrono::milliseconds(APPLY_INTERVAL_MS)
                           - std::chrono::steady_clock::now();
        if (oWait.count() > 0)
        {
            const auto nWaitMs = std::chrono::duration_cast<std::chrono::milliseconds>(oWait).count() + 1;
            getApp()->addTimeout(this, ID_APPLYTIMER, static_cast<FX::FXuint>(nWaitMs));
            return 1;
        }
    }
    ApplyReports();
    return 1;
}

long CProgressDialogEx::onApplyTimer(FX::FXObject*, FX::FXSelector, void*)
{
    ApplyReports();
    return 1;
}

void CProgressDialogEx::ApplyReports()
{
    // The queue is drained now, so a pending timer has nothing left to do.
    getApp()->removeTimeout(this, ID_APPLYTIMER);
    m_oLastApplied = std::chrono::steady_clock::now();
    std::deque<CProgressReports::SReport> oReports;
    // Take clears the wake flag, so the worker's next Post signals again.
    m_oReports.Take(oReports);
    for (const CProgressReports::SReport& oReport : oReports)
        Apply(oReport);
}

void CProgressDialogEx::Apply(const CProgressReports::SReport& oReport)
{
    switch (oReport.eKind)
    {
    case CProgressReports::REPORT_TOTAL:
        setTotal(static_cast<FX::FXuint>(oReport.nValue));
        setProgress(0);
        break;
    case CProgressReports::REPORT_PROGRESS:
        // The merged byte count moves the bar on in one step.
        increment(static_cast<FX::FXuint>(oReport.nValue));
        ShowMessage(oReport.sText);
        break;
    case CProgressReports::REPORT_FINISHED:
        ShowMessage(oReport.sText);
        // From here on the button reads Accept, and onCmdCancel closes the dialog.
        SetButton(true);
        SetResult(oReport.nValue);
        m_eRunState = RUN_FINISHED;
        break;
    }
}

// The dialog grows to show the whole text: a final message of several lines
// would otherwise be cut, error text included. It never shrinks, so the
// changing progress texts do not make it jump.
void CProgressDialogEx::ShowMessage(const std::string& sText)
{
    setMessage(sText.c_str());
    const FX::FXint nWidth = FXMAX(getWidth(), getDefaultWidth());
    const FX::FXint nHeight = FXMAX(getHeight(), getDefaultHeight());
    if (nWidth != getWidth() || nHeight != getHeight())
        resize(nWidth, nHeight);
}

long CProgressDialogEx::onCmdCancel(FX::FXObject* pSender, FX::FXSelector nSelector, void* pData)
{
    // While running, the request goes only to the worker; the dialog stays open until the worker's
    // final report ends the run.
    if (m_eRunState == RUN_RUNNING)
    {
        if (m_pThread)
            m_pThread->Cancel();
        return 1;
    }
    // The base hides the dialog and ends the modal loop.
    FX::FXProgressDialog::onCmdCancel(pSender, nSelector, pData);
    // After a read run, the owner is also sent ID_CANCEL, so it closes too.
    if (!m_bWrite && getOwner())
        getOwner()->handle(this, FXSEL(FX::SEL_COMMAND, FX::FXDialogBox::ID_CANCEL), nullptr);
    return 1;
}

// ---------------------------------------------------------------------------
// CProgressUpdateTool

CProgressUpdateTool::CProgressUpdateTool(CHexfile* pHexfile, CProgressDialogEx* pDialog)
    : CUpdateTool(pHexfile), m_pDialog(pDialog)
{
}

CProgressUpdateTool::~CProgressUpdateTool() {}

void CProgressUpdateTool::SetTotal(int nTotal)
{
    // Each hook posts to the dialog first, then runs the base hook.
    if (m_pDialog)
        m_pDialog->PostTotal(nTotal);
    CUpdateTool::SetTotal(nTotal);
}

void CProgressUpdateTool::Progress(int nBytes, const char* pszText)
{
    if (m_pDialog)
        m_pDialog->PostProgress(nBytes, pszText);
    CUpdateTool::Progress(nBytes, pszText);
}

void CProgressUpdateTool::Finished(const char* pszText)
{
    if (m_pDialog)
        m_pDialog->PostFinished(pszText, m_nResult);
    CUpdateTool::Finished(pszText);
}
