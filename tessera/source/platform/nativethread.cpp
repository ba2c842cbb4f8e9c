// The original platform's thread handles over pthreads: create with a stack
// size, join to wait for the end; see the header.
#include "platform/nativethread.h"

#include <limits.h>
#include <memory>
#include <unistd.h>

namespace
{
// pthread_create passes only one pointer, so entry and argument travel together in a heap block
// that outlives Create.
struct SStart
{
    CNativeThread::PFN_ENTRY m_pfnEntry;
    void* m_pArgument;
};

void* NativeEntry(void* pStart)
{
    // The new thread takes ownership and frees the block once the entry function returns.
    std::unique_ptr<SStart> pOwned(static_cast<SStart*>(pStart));
    pOwned->m_pfnEntry(pOwned->m_pArgument);
    return nullptr;
}

// The attribute object, destroyed on every way out.
class CThreadAttributes
{
public:
    CThreadAttributes() : m_bValid(pthread_attr_init(&m_oAttributes) == 0) {}
    ~CThreadAttributes()
    {
        if (m_bValid)
            pthread_attr_destroy(&m_oAttributes);
    }
    bool SetStackSize(int32_t nStackSize)
    {
        // Zero or a negative size keeps the attribute's default stack size, but still fails when
        // pthread_attr_init failed.
        if (nStackSize <= 0)
            return m_bValid;
        const size_t nMinimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        // Sizes below PTHREAD_STACK_MIN are raised to it, because pthread_attr_setstacksize
        // refuses smaller ones.
        size_t nSize = static_cast<size_t>(nStackSize) < nMinimum ? nMinimum : static_cast<size_t>(nStackSize);
        return m_bValid && pthread_attr_setstacksize(&m_oAttributes, nSize) == 0;
    }
    pthread_attr_t* Get() { return &m_oAttributes; }

private:
    pthread_attr_t m_oAttributes;
    bool m_bValid;
};
}

CNativeThread::CNativeThread() : m_hThread(), m_bExists(false)
{
}

CNativeThread::~CNativeThread()
{
    Join();
}

bool CNativeThread::Create(PFN_ENTRY pfnEntry, void* pArgument, int32_t nStackSize)
{
    if (m_bExists)
        return false;
    CThreadAttributes oAttributes;
    if (!oAttributes.SetStackSize(nStackSize))
        return false;
    std::unique_ptr<SStart> pStart(new SStart{pfnEntry, pArgument});
    if (pthread_create(&m_hThread, oAttributes.Get(), NativeEntry, pStart.get()) != 0)
        return false;
    // Only after a successful create does the thread own the block; on failure pStart frees it
    // here.
    pStart.release();
    m_bExists = true;
    return true;
}

void CNativeThread::Join()
{
    if (!m_bExists)
        return;
    pthread_join(m_hThread, nullptr);
    // Cleared so that a second Join, or the destructor, does nothing.
    m_bExists = false;
}

bool CNativeThread::Exists() const
{
    return m_bExists;
}

bool CNativeThread::IsCurrent() const
{
    // m_hThread means something only while a thread exists, so that is checked first.
    return m_bExists && pthread_equal(m_hThread, pthread_self());
}

uint32_t CNativeThread::CurrentId()
{
    // Kernel thread id, not the pthread_t handle, narrowed to 32 bits.
    return static_cast<uint32_t>(gettid());
}
