// Thread base class.
#include "zymthread.h"

#include "zymtrace.h"

CZymThread::CZymThread(int32_t nStackSize)
    : m_nThreadId(0), m_nStackSize(nStackSize), m_nState(STATE_CREATED)
{
}

CZymThread::~CZymThread()
{
    // A Run still executing here works on a derived object that is already
    // gone: the derived class must have stopped the thread. Waiting for it is
    // still better than freeing the memory under it.
    if (m_oThread.Exists() && m_nState.load() != STATE_FINISHED)
    {
        ZYMTRACE(g_oGlobalTrace, TRACE_ERROR,
                 "CZymThread::~CZymThread(): thread " << m_nThreadId.load()
                                                      << " still running, derived class did not call Stop()");
        Stop();
    }
    Join();
}

bool CZymThread::Start()
{
    // Claiming the start in one step keeps two concurrent callers from both
    // creating a thread.
    int nState = m_nState.load();
    do
    {
        if (nState == STATE_STARTING || nState == STATE_RUNNING)
            return false;
    } while (!m_nState.compare_exchange_weak(nState, STATE_STARTING));
    Join();
    if (!m_oThread.Create(&CZymThread::ThreadBody, this, m_nStackSize))
    {
        m_nState.store(STATE_FINISHED);
        return false;
    }
    m_oStartedEvent.Wait(ZYM_INFINITE);
    return true;
}

void CZymThread::ThreadBody(void* pThread)
{
    CZymThread* pThis = static_cast<CZymThread*>(pThread);
    pThis->m_nThreadId.store(CNativeThread::CurrentId());
    pThis->OnStart();
    pThis->m_nState.store(STATE_RUNNING);
    pThis->m_oStartedEvent.Signal();
    pThis->Run();
    pThis->m_nState.store(STATE_FINISHED);
}

void CZymThread::Stop()
{
    if (!m_oThread.Exists() || m_oThread.IsCurrent())
        return;
    m_oStopEvent.Signal();
    Join();
}

void CZymThread::Join()
{
    if (!m_oThread.Exists())
        return;
    m_oThread.Join();
    // A request that Run never consumed must not reach a later run.
    m_oStopEvent.Reset();
    m_nThreadId.store(0);
}

bool CZymThread::StopRequested()
{
    return m_oStopEvent.Wait(0);
}

int CZymThread::Suspend()
{
    return -1;
}

int CZymThread::Resume()
{
    return -1;
}

bool CZymThread::IsRunning() const
{
    return m_nState.load() == STATE_RUNNING;
}

int CZymThread::GetState() const
{
    return m_nState.load();
}

void CZymThread::OnStart()
{
}
