// A pool of server-side connections: a fixed number of slots, of which a
// configured number is kept listening on one address and port. Each slot's
// connection serves one partner after another; when a partner connects,
// another idle slot starts listening.
//
// Connection changes arrive on the connections' own threads. Teardown first
// sets a shutdown flag (from then on nothing is created, replenished or
// reported), then stops every connection's threads without holding the pool's
// mutex, and only then deletes the connections.
#ifndef ZYMTCPIPSERVER_H
#define ZYMTCPIPSERVER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zymmutex.h"
#include "zymtcpipbase.h"

class CZymTCPIPServer;

// A passive connection that reports its connection changes to its pool.
class CZymTCPIPServerConnection : public CZymTCPIPBase
{
public:
    CZymTCPIPServerConnection(CZymTCPIPServer* pServer, int nId);
    ~CZymTCPIPServerConnection() override;
    void OnReceive(const char* pData, int nLength) override;
    void OnConnectionChanged(bool bConnected, int nSocket) override;

    int GetId() const { return m_nId; }
    // Listens asynchronously; false (and an error trace) when listening
    // cannot be set up.
    bool StartListening(const std::string& sAddress, uint16_t nPort);
    // Disconnects and stops both threads: no callback runs afterwards.
    void Close();

protected:
    CZymTCPIPServer* m_pServer;
    int m_nId;
};

class CZymTCPIPServer
{
public:
    enum
    {
        SLOT_IDLE = 0,
        SLOT_LISTENING = 1,
        SLOT_CONNECTED = 2
    };
    // Wait of Replenish's disconnect of a reused connection.
    enum
    {
        REUSE_DISCONNECT_MS = 100
    };

    // Negative counts are taken as 0. Slots start idle: a derived class calls
    // Replenish once it is fully built.
    CZymTCPIPServer(int nMaxConnections, int nReserveConnections, const std::string& sAddress, uint16_t nPort);
    virtual ~CZymTCPIPServer();
    virtual CZymTCPIPServerConnection* CreateConnection(int nId) = 0;
    virtual void OnConnectionState(int nId, bool bConnected);

    void Replenish();
    // None when the index is outside the slots or the slot has no connection.
    CZymTCPIPServerConnection* GetConnection(int nIndex);
    // SLOT_IDLE for an index outside the slots.
    int GetSlotState(int nIndex);
    // Stops every connection; afterwards no slot changes any more.
    void Shutdown();
    bool IsShuttingDown() const { return m_bShutdown.load(); }

protected:
    struct CSlot
    {
        std::unique_ptr<CZymTCPIPServerConnection> m_poConnection;
        int m_nState;
    };

    // Under the mutex: the slot of the connection with that id, or -1.
    int FindSlot(int nId) const;

    const int m_nMaxConnections;
    const int m_nReserveConnections;
    const std::string m_sAddress;
    const uint16_t m_nPort;
    std::vector<CSlot> m_oSlots;
    int m_nNextId;
    CZymMutex m_oMutex;

private:
    CZymTCPIPServer(const CZymTCPIPServer&) = delete;
    CZymTCPIPServer& operator=(const CZymTCPIPServer&) = delete;

    void BringIntoListening(CSlot& oSlot);

    std::atomic<bool> m_bShutdown;
};

#endif
