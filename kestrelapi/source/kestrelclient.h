// Client end of the gateway protocol: one TCP connection to one device port.
// A request runs on the caller's thread and waits for the confirmation with
// its telegram id; confirmations arrive on the connection's read thread and
// meet the waiting caller in a table keyed by id.
#ifndef KESTRELCLIENT_H
#define KESTRELCLIENT_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devicetelegram.h"
#include "kestrelerrors.h"
#include "zymmutex.h"
#include "zymtcpipbase.h"
#include "zymtime.h"
#include "zymtrace.h"

class CKestrelClient;

// A stored confirmation with its arrival time.
class CConfirmationEntry
{
public:
    CConfirmationEntry();
    explicit CConfirmationEntry(CDeviceTelegram* pTelegram);
    ~CConfirmationEntry();

    // Hands the telegram out and forgets it.
    CDeviceTelegram* Take();
    const CZymLocalTime& GetArrival() const { return m_oArrival; }

private:
    CConfirmationEntry(const CConfirmationEntry&) = delete;
    CConfirmationEntry& operator=(const CConfirmationEntry&) = delete;

    CDeviceTelegram* m_pTelegram;
    CZymLocalTime m_oArrival;
};

class CKestrelClient
{
public:
    // Command words of a device port; the high byte is the port index & 0x7F.
    enum
    {
        OP_OPEN_REQ = 0x01,
        OP_CLOSE_REQ = 0x02,
        OP_INFO_REQ = 0x09,
        OP_STATUS_REQ = 0x0A,
        OP_READ_DIGITAL_REQ = 0x40,
        OP_WRITE_DIGITAL_REQ = 0x41
    };
    static constexpr uint16_t FIRMWARE_PORT = 5099;
    static constexpr int INFO_RECORD_SIZE = 20;
    // Confirmations kept for ids no request waits for, at most.
    static constexpr size_t MAX_STORED_CONFIRMATIONS = 64;

    // Index 0 is the firmware service (TCP port 5099), index n the device
    // port on TCP port 4999 + n. The time-out bounds connect, disconnect and
    // each confirmation wait.
    CKestrelClient(int nPortIndex, int nTimeout);

    virtual void SetName(const char* pszName);
    virtual ~CKestrelClient();
    virtual int SendTelegram(const CDeviceTelegram& oTelegram);
    virtual int Open();
    virtual int Close();
    virtual void OnReceive(const char* pData, int nLength);
    virtual void OnConnectionChanged(bool bConnected);
    // Telegrams that are no confirmation; true when the hook keeps (and later
    // deletes) the telegram.
    virtual bool OnUnsolicitedTelegram(CDeviceTelegram* pTelegram);
    virtual int GetConfirmationError(const CDeviceTelegram* pConfirmation);

    // Port 0 picks the port index's default port.
    int Connect(const char* pszAddress, uint16_t nPort);
    int Disconnect();
    int GetState();
    CZymTCPIPBase* GetConnection();
    int GetPortIndex() const { return m_nPortIndex; }
    std::string GetErrorText(int nCode) const;

    // One request from send to confirmation. The confirmation, when one came,
    // goes to the caller (who deletes it) even when the result is not 0.
    int Request(const CDeviceTelegram& oRequest, CDeviceTelegram*& pConfirmation);
    int RequestCopy(const CDeviceTelegram& oRequest, CDeviceTelegram& oCopy);

    // pRecord: 20 bytes or null; byte 18 is preset to the port index.
    int GetInfo(char* pRecord);
    int GetStatus(std::string& sText);
    int ReadDigital(uint32_t& nFirst, uint32_t& nSecond);
    int WriteDigital(uint32_t nOutputBits);

    static int MapTCPIPResult(int nResult);

protected:
    // The connection of a client: hands received telegrams and connection
    // changes to its owner.
    class CTCPIPConnection : public CZymTCPIPBase
    {
    public:
        CTCPIPConnection();
        ~CTCPIPConnection() override;
        void SetOwner(CKestrelClient* pOwner);
        void OnReceive(const char* pData, int nLength) override;
        void OnConnectionChanged(bool bConnected, int nSocket) override;
        // Closes the socket and joins the threads, so the owner is never
        // called again.
        void Shutdown();

    private:
        CKestrelClient* m_pOwner;
    };

    // Disconnects and stops the connection's threads, so no hook runs again.
    // Every derived class calls it first in its own destructor (the threads
    // make virtual calls on this object); calling it again does nothing.
    void StopConnection();

    // Builds the request with the next telegram id and runs it. Result: a
    // request error, else the confirmation's error code. The confirmation is
    // handed to pConfirmation (when given) only when Request returned 0.
    int Transact(uint16_t nCommand, const std::string& sPayload, std::unique_ptr<CDeviceTelegram>* pConfirmation);
    uint16_t Command(int nOperation) const;
    uint16_t NextTelegramId();
    CDeviceTelegram* ParseTelegram(const char* pData, int nLength);
    CDeviceTelegram* WaitForConfirmation(uint16_t nId);
    CDeviceTelegram* SpinForConfirmation(uint16_t nId);
    CDeviceTelegram* SleepForConfirmation(uint16_t nId);
    CDeviceTelegram* TakeConfirmation(uint16_t nId);
    void StoreConfirmation(CDeviceTelegram* pTelegram);
    void PurgeConfirmations();
    void ClearConfirmations();
    size_t GetStoredConfirmationCount();

    CZymTrace m_oTrace;
    CTCPIPConnection m_oTCPIPConnection;
    int m_nTimeout;
    std::map<uint16_t, CConfirmationEntry*> m_oConfirmations;
    CZymMutex m_oMutex;
    uint16_t m_nTelegramId;
    int m_nPortIndex;
    CZymEvent m_oConfirmationEvent;

private:
    CKestrelClient(const CKestrelClient&) = delete;
    CKestrelClient& operator=(const CKestrelClient&) = delete;
};

#endif
