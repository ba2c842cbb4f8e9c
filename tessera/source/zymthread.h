// Base class of every thread of the system. A derived class implements Run,
// which ends on StopRequested (or on a stop flag and wake event of its own),
// and calls Stop in its own destructor: Run must have returned before the
// derived members go. The base destructor only checks for that.
#ifndef ZYMTHREAD_H
#define ZYMTHREAD_H

#include <atomic>
#include <cstdint>

#include "platform/nativethread.h"
#include "zymmutex.h"

class CZymThread
{
public:
    enum
    {
        STATE_CREATED = 0,
        STATE_STARTING = 1,
        STATE_RUNNING = 2,
        STATE_FINISHED = 3
    };

    // nStackSize in bytes; 0 takes the system's default.
    explicit CZymThread(int32_t nStackSize = 0);
    virtual ~CZymThread();

    // Returns once OnStart has run in the new thread; false while starting or
    // running, or when no thread can be created. A finished earlier run is
    // joined first.
    bool Start();
    // Asks Run to end and waits for it; never from the thread itself.
    void Stop();
    // For Run: true once per stop request.
    bool StopRequested();
    // No safe counterpart on this platform: always -1.
    int Suspend();
    int Resume();
    bool IsRunning() const;
    int GetState() const;

protected:
    virtual void Run() = 0;
    // Runs in the new thread before Start returns.
    virtual void OnStart();

    CZymEvent m_oStopEvent;
    CZymEvent m_oStartedEvent;

private:
    CZymThread(const CZymThread&) = delete;
    CZymThread& operator=(const CZymThread&) = delete;

    static void ThreadBody(void* pThread);
    void Join();

    CNativeThread m_oThread;
    std::atomic<uint32_t> m_nThreadId;
    int32_t m_nStackSize;
    std::atomic<int> m_nState;
};

#endif
