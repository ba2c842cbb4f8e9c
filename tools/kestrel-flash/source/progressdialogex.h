// An update run: the modal progress dialog, the worker thread that runs the
// update engine, and the engine whose progress hooks feed the dialog.
//
// Hand-over: the hooks run in the worker. They only queue a report in the
// dialog (under a mutex, never waiting for the GUI) and, when the queue had
// been taken since the last wake-up, wake the GUI thread through an
// FXGUISignal. The GUI thread takes the whole queue and applies it in order,
// at most every APPLY_INTERVAL_MS; progress reports that pile up meanwhile are
// merged into one, so a fast run never floods the GUI thread. The final report
// is never merged, always wakes the GUI thread and is shown at once.
//
// Cancel: the dialog hands the engine to the worker when the run starts and
// keeps no pointer to it. A cancel request goes to the worker object, which
// passes it on only while it still holds the engine; both happen under one
// mutex, so no request reaches a deleted engine.
#ifndef PROGRESSDIALOGEX_H
#define PROGRESSDIALOGEX_H

#include <fx.h>

#include <chrono>
#include <deque>
#include <string>

#include "updatetool.h"
#include "zymmutex.h"
#include "zymthread.h"

class CProgressDialogEx;

// Runs the engine's write and verify (or read) once and deletes the engine.
class CUpdateThread : public CZymThread
{
public:
    // Takes the engine, which may be null.
    CUpdateThread(CUpdateTool* pEngine, bool bWrite, bool bFlash);
    // Waits for Run; deletes an engine that never ran.
    ~CUpdateThread() override;

    // Any thread: passed on to the engine while the worker still holds it.
    void Cancel();

protected:
    void Run() override;
    int RunOperations(CUpdateTool& oEngine) const;

    CUpdateTool* m_pEngine;   // guarded by m_oEngineMutex where Cancel meets Run
    bool m_bWrite;
    bool m_bFlash;
    CZymMutex m_oEngineMutex;
};

// The reports of one run on their way from the worker to the GUI thread.
class CProgressReports
{
public:
    enum EKind
    {
        REPORT_TOTAL,      // nValue: total bytes; the bar restarts at 0
        REPORT_PROGRESS,   // nValue: bytes done since the last report; sText: the step's text
        REPORT_FINISHED    // nValue: the result; sText: the final text
    };
    struct SReport
    {
        EKind eKind;
        int nValue;
        std::string sText;
    };

    CProgressReports() : m_bWakePending(false) {}

    // Any thread. True when the reader has to be woken: for the final
    // report, or when it has taken the queue since the last wake-up.
    bool Post(EKind eKind, int nValue, const char* pszText);
    // Moves every queued report into oReports, oldest first.
    void Take(std::deque<SReport>& oReports);
    bool HasFinal();

private:
    CZymMutex m_oMutex;
    std::deque<SReport> m_oQueue;
    bool m_bWakePending;
};

class CProgressDialogEx : public FX::FXProgressDialog
{
    FXDECLARE(CProgressDialogEx)

public:
    enum
    {
        ID_GUISIGNAL = FX::FXDialogBox::ID_LAST,   // 62
        ID_APPLYTIMER,                             // 63
        ID_LAST
    };
    // Fast enough for a smooth bar, slow enough to leave the GUI thread idle.
    static constexpr int APPLY_INTERVAL_MS = 25;

    CProgressDialogEx(FX::FXWindow* pOwner, bool bWrite, bool bFlash);
    ~CProgressDialogEx() override;

    // The engine of the next run; the dialog owns it until the run starts.
    void SetProgrammer(CUpdateTool* pEngine);
    // Starts the run and returns when the user has closed the dialog after
    // its end; the worker has ended by then.
    FX::FXuint execute(FX::FXuint nPlacement = FX::PLACEMENT_CURSOR) override;
    void SetButton(bool bAccept);
    void SetResult(int nResult) { m_nResult = nResult; }
    // 0 success, else the engine's code; -1 when no run has reported yet.
    int GetResult() const { return m_nResult; }
    void DeleteThread();
    // True from the start of a run until its final report is shown.
    bool IsRunning() const { return m_eRunState == RUN_RUNNING; }

    // Called by the engine's hooks in the worker thread.
    void PostTotal(int nTotal);
    void PostProgress(int nBytes, const char* pszText);
    void PostFinished(const char* pszText, int nResult);

    // The button, Escape and the window system's close request: cancel
    // while the run goes on, close once it has finished.
    long onCmdCancel(FX::FXObject*, FX::FXSelector, void*);
    long onGUISignal(FX::FXObject*, FX::FXSelector, void*);
    long onApplyTimer(FX::FXObject*, FX::FXSelector, void*);

protected:
    enum ERunState
    {
        RUN_IDLE,
        RUN_RUNNING,
        RUN_FINISHED
    };

    CProgressDialogEx();
    void StartRun();
    void EndRun();
    // A run that cannot start still ends with a final report.
    void PostFailure(int nResult, const std::string& sCause);
    void Post(CProgressReports::EKind eKind, int nValue, const char* pszText);
    void ApplyReports();
    void Apply(const CProgressReports::SReport& oReport);
    void ShowMessage(const std::string& sText);

    CUpdateThread* m_pThread;
    CUpdateTool* m_pProgrammer;
    bool m_bWrite;
    bool m_bFlash;
    int m_nResult;
    ERunState m_eRunState;   // GUI thread only
    CProgressReports m_oReports;
    FX::FXGUISignal* m_pSignal;
    std::chrono::steady_clock::time_point m_oLastApplied;   // GUI thread only
};

// The engine of an update run in the progress dialog: its hooks report to
// the dialog, then do what the engine's own hooks do.
class CProgressUpdateTool : public CUpdateTool
{
public:
    // The dialog is not owned and may be null.
    CProgressUpdateTool(CHexfile* pHexfile, CProgressDialogEx* pDialog);
    ~CProgressUpdateTool() override;

    void SetTotal(int nTotal) override;
    void Finished(const char* pszText) override;
    void Progress(int nBytes, const char* pszText) override;

protected:
    CProgressDialogEx* m_pDialog;
};

#endif
