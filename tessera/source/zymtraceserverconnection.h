// One trace monitor's connection: a passive raw-mode connection of the
// monitor pool that speaks the trace monitor protocol. A monitor logs in, asks
// for the application text and the sources, subscribes to levels per source
// id or per class name and starts; from then on every entry its subscriptions
// select is sent to it, and it acknowledges each one.
//
// The peer is anyone on the network, so:
// - until a login succeeds only the login request is served;
// - each accepted monitor starts clean (not logged in, not started, no
//   subscriptions), whatever the previous monitor on this object left;
// - the subscription maps are capped;
// - a frame header announcing more than any request needs drops the peer at
//   once; anything else that is no valid telegram (bytes that cannot start a
//   frame count as one) drops it only as the fourth in a row;
// - the trace server's worker only queues an entry for the monitor; the
//   connection's own delivery thread sends it and waits for its
//   acknowledgement, so a slow or silent monitor never holds up the daily log
//   or the other monitors. The queue is bounded: what does not fit is missed,
//   counted and traced once;
// - sends are bounded by a send time-out, and a monitor whose send fails or
//   that leaves several entries in a row unacknowledged is dropped.
#ifndef ZYMTRACESERVERCONNECTION_H
#define ZYMTRACESERVERCONNECTION_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zymmutex.h"
#include "zymtcpipserver.h"
#include "zymtelegram.h"
#include "zymthread.h"
#include "zymtrace.h"

class CZymTraceServer;

// The class name part of a source name: the text after its last '/', or all
// of it when there is none.
std::string TraceClassName(const std::string& sSourceName);

class CZymTraceServerConnection : public CZymTCPIPServerConnection
{
public:
    enum
    {
        ACK_WAIT_MS = 1000,
        SEND_TIMEOUT_MS = 1000,
        // Unacknowledged entries in a row after which the monitor is dropped.
        MAX_MISSED_ACKS = 3,
        // Entries per subscription map; further keys are refused.
        MAX_SUBSCRIPTIONS = 1024,
        // Requests are small: a frame announcing more drops the peer, which
        // also bounds what is kept of a request not yet wholly received.
        MAX_REQUEST_PAYLOAD = 1024 - 12,
        // Frames in a row that are no valid telegram before the peer is dropped.
        MAX_INVALID_CHUNKS = 4,
        // Entries, and bytes of their texts, waiting for one monitor; what
        // comes while either is reached is missed.
        MAX_BACKLOG_ENTRIES = 10000,
        MAX_BACKLOG_BYTES = 4 * 1024 * 1024,
        // Time-out argument of the replies' sends.
        REPLY_TIMEOUT_MS = 1000
    };

    CZymTraceServerConnection(CZymTCPIPServer* pServer, int nId, CZymTraceServer* pTraceServer);
    ~CZymTraceServerConnection() override;
    // The request dispatcher, on the read thread: cuts the requests from the
    // received bytes, however the stream splits or joins them.
    void OnReceive(const char* pData, int nLength) override;
    void OnConnectionChanged(bool bConnected, int nSocket) override;
    virtual void OnEntryAck(uint32_t nValue);
    virtual void Login(const std::string& sUser, const std::string& sPassword);
    virtual void Start();
    virtual void Stop();
    virtual void SendAppInfo();
    virtual void Subscribe(const CZymTelegramLevelList& oList);
    virtual void SendSourceList();
    virtual void SubscribeName(const std::string& sClassName, uint32_t nMask);
    virtual void SendSourceName(uint32_t nId);

    // Queues the entry (of a source with that class name) for the delivery
    // thread when the monitor is started and its subscriptions select it;
    // never waits for the monitor.
    void SendEntry(const CZymTraceEntry& oEntry, const std::string& sClassName);
    bool IsStarted() const;
    bool IsLoggedIn() const;
    // Invalid frames in a row since the last valid one.
    int GetInvalidFrames() const;
    int GetIdMask(int nId);
    std::map<std::string, int> GetNameMasks();
    // Forgets the monitor: not started, not logged in, no id subscriptions
    // and the name subscriptions {"*": 0}. The ids that were subscribed are
    // added to pIds when given.
    void ResetSession(std::vector<int>* pIds);

protected:
    void SendLoginReply(uint32_t nCode);
    void SendStartReply();
    void SendStopReply();
    void SendAppInfoReply(const std::string& sText);
    void SendSubscribeReply(uint32_t nResult);
    void SendSourceListReply(const CZymTelegramSourceList& oList);
    void SendSubscribeNameReply(uint32_t nResult);
    void SendSourceNameReply(uint32_t nId, const std::string& sName);

private:
    class CDeliveryThread;
    struct CQueuedEntry
    {
        CZymTraceEntry m_oEntry;
        std::string m_sClassName;
    };

    void ServeFrame(const std::string& sFrame);
    void Dispatch(CZymTraceTelegram& oTelegram);
    void HandleLogin(CZymTraceTelegram& oTelegram);
    void HandleSubscribe(CZymTraceTelegram& oTelegram);
    void HandleSubscribeName(CZymTraceTelegram& oTelegram);
    void OnInvalidFrame();
    // Under the mutex: false when a new key would exceed the cap.
    template <class TMap>
    static bool HasRoomFor(const TMap& oMap, const typename TMap::key_type& oKey);
    bool IsSelected(const CZymTraceEntry& oEntry, const std::string& sClassName);
    // One serialised telegram, one send; a failed send drops the monitor.
    int SendTelegram(const CZymTraceTelegram& oTelegram);
    // The delivery thread: sends the oldest queued entry and waits for its
    // acknowledgement; false when none is due.
    bool DeliverNext();
    bool TakeQueued(CQueuedEntry& oQueued, int& nSession);
    void WaitForAck(int nSession);
    // Traces once how many entries were missed since the last report.
    void ReportMissed();
    // Started or not; not started also empties the backlog.
    void SetStarted(bool bStarted);
    void EndSession();
    void Drop(const char* pszReason);
    void UpdateMonitorMasks(const std::vector<int>& oIds);

    CZymEvent m_oAckSignal;
    std::map<int, int> m_oIdSubscriptions;
    // Guards both subscription maps. A plain mutex: the trace worker takes it
    // for every entry, and it is never taken twice by one thread.
    std::mutex m_oMutex;
    CZymTraceServer* m_pTraceServer;
    std::atomic<bool> m_bStarted;
    std::atomic<bool> m_bLoggedIn;
    std::map<std::string, int> m_oNameSubscriptions;
    // Consecutive invalid frames (read thread; reset on accept).
    std::atomic<int> m_nInvalidChunks;
    // Received bytes of a request not yet complete (read thread; reset on
    // accept).
    std::string m_sPending;
    // Consecutive unacknowledged entries (delivery thread; reset on accept).
    std::atomic<int> m_nMissedAcks;
    // Raised whenever a monitor's session ends, so that an acknowledgement
    // wait for a monitor that has gone counts for nothing.
    std::atomic<int> m_nSession;
    // Held by the delivery thread from taking an entry to the end of its
    // send, by Start and Stop around their change and reply, and by the end
    // of a session: no entry goes to a monitor other than the started one,
    // or after a stop reply.
    std::mutex m_oSessionLock;
    // Guards the backlog, its byte count, the missed count and changes of
    // the started flag; held only for moments, never around a send.
    std::mutex m_oBacklogLock;
    std::deque<CQueuedEntry> m_oBacklog;
    size_t m_nBacklogBytes;
    uint64_t m_nMissed;
    // Set when an entry is queued on an empty backlog.
    CZymEvent m_oBacklogSignal;
    std::unique_ptr<CDeliveryThread> m_poDelivery;
};

#endif
