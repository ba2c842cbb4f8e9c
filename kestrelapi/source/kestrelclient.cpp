/*
 * Client side of the gateway protocol over one TCP connection. The connection's read thread hands
 * each framed telegram to OnReceive. OnReceive files confirmations by id, with their arrival time,
 * in a mutex-guarded table and signals an event. The requesting thread sends through Request, then
 * spins and sleeps until the reply with its id appears. Transact adds a fresh id and the device's
 * status byte, and the operations are built on it. Connection failures sit in bits 16 and up;
 * device codes carry the port index in bits 8 to 15.
 */
#include "kestrelclient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "zymstring.h"
#include "zymtimespan.h"

namespace
{
// Telegrams are framed by their 2-byte length field in the machine's order.
const int LENGTH_PREFIX_SIZE = 2;
const int LENGTH_PREFIX_HOST_ORDER = 1;
const uint16_t DEVICE_PORT_BASE = 4999;
const int INFO_PORT_INDEX_BYTE = 18;
const size_t DIGITAL_REPLY_SIZE = 9;
const int CONFIRMATION_SPIN_US = 100;

std::string HexDumpOf(const std::string& sBytes)
{
    return HexDump(sBytes.data(), static_cast<int>(sBytes.size()), -1, -1);
}
}

CConfirmationEntry::CConfirmationEntry() : m_pTelegram(nullptr), m_oArrival(0)
{
}

// The arrival time taken here is what PurgeConfirmations and the eviction in StoreConfirmation
// compare.
CConfirmationEntry::CConfirmationEntry(CDeviceTelegram* pTelegram) : m_pTelegram(pTelegram), m_oArrival(LocalNow())
{
}

CConfirmationEntry::~CConfirmationEntry()
{
    delete m_pTelegram;
}

// Hands ownership to the caller, so the entry's destructor no longer deletes the telegram.
CDeviceTelegram* CConfirmationEntry::Take()
{
    CDeviceTelegram* pTelegram = m_pTelegram;
    m_pTelegram = nullptr;
    return pTelegram;
}

CKestrelClient::CTCPIPConnection::CTCPIPConnection() : m_pOwner(nullptr)
{
}

CKestrelClient::CTCPIPConnection::~CTCPIPConnection()
{
    Shutdown();
}

void CKestrelClient::CTCPIPConnection::SetOwner(CKestrelClient* pOwner)
{
    m_pOwner = pOwner;
}

void CKestrelClient::CTCPIPConnection::OnReceive(const char* pData, int nLength)
{
    m_pOwner->OnReceive(pData, nLength);
}

void CKestrelClient::CTCPIPConnection::OnConnectionChanged(bool bConnected, int nSocket)
{
    CZymTCPIPBase::OnConnectionChanged(bConnected, nSocket);
    m_pOwner->OnConnectionChanged(bConnected);
}

void CKestrelClient::CTCPIPConnection::Shutdown()
{
    DisconnectAndJoin();
}

CKestrelClient::CKestrelClient(int nPortIndex, int nTimeout)
    : m_oTrace("CKestrelClient", "", nullptr), m_nTimeout(nTimeout), m_nTelegramId(0), m_nPortIndex(nPortIndex)
{
    m_oTCPIPConnection.SetOwner(this);
    m_oTCPIPConnection.SetLengthPrefix(LENGTH_PREFIX_SIZE, LENGTH_PREFIX_HOST_ORDER);
}

CKestrelClient::~CKestrelClient()
{
    // The read thread uses the table, mutex and event: stop it first.
    StopConnection();
    // Runs only after StopConnection, so no reply can be stored while the table is emptied.
    ClearConfirmations();
}

void CKestrelClient::StopConnection()
{
    // Disconnects only a live connection; Shutdown then joins the read thread whatever the state.
    if (m_oTCPIPConnection.GetState() == TCPIP_STATE_CONNECTED)
        Disconnect();
    m_oTCPIPConnection.Shutdown();
}

void CKestrelClient::SetName(const char* pszName)
{
    m_oTrace.SetInstanceName(pszName, nullptr);
    m_oTCPIPConnection.SetName(BuildInstanceName("m_oTCPIPConnection", &m_oTrace).c_str());
}

int CKestrelClient::MapTCPIPResult(int nResult)
{
    // Connection results move to bits 16 and up, clear of the low 16 bits that
    // GetConfirmationError fills: a result of 3 becomes 0x30000.
    return nResult == TCPIP_OK ? 0 : nResult << 16;
}

int CKestrelClient::Connect(const char* pszAddress, uint16_t nPort)
{
    // Port 0 derives the port from the index: FIRMWARE_PORT for index 0, else 4999 + index, so
    // index 3 connects to 5002.
    if (nPort == 0)
        nPort = m_nPortIndex == 0 ? FIRMWARE_PORT : static_cast<uint16_t>(DEVICE_PORT_BASE + m_nPortIndex);
    return MapTCPIPResult(m_oTCPIPConnection.Connect(pszAddress, nPort, m_nTimeout));
}

int CKestrelClient::Disconnect()
{
    return MapTCPIPResult(m_oTCPIPConnection.Disconnect(m_nTimeout));
}

int CKestrelClient::GetState()
{
    return m_oTCPIPConnection.GetState();
}

CZymTCPIPBase* CKestrelClient::GetConnection()
{
    return &m_oTCPIPConnection;
}

std::string CKestrelClient::GetErrorText(int nCode) const
{
    return ::GetErrorText(nCode);
}

int CKestrelClient::SendTelegram(const CDeviceTelegram& oTelegram)
{
    const std::string sBytes = oTelegram.Serialize();
    const int nResult =
        MapTCPIPResult(m_oTCPIPConnection.Send(sBytes.data(), static_cast<int>(sBytes.size()), m_nTimeout));
    ZYMTRACE(m_oTrace, TRACE_DEBUG2, "data sended RC=" << nResult);
    ZYMTRACE(m_oTrace, TRACE_DEBUG2, HexDumpOf(sBytes));
    return nResult;
}

int CKestrelClient::Request(const CDeviceTelegram& oRequest, CDeviceTelegram*& pConfirmation)
{
    pConfirmation = nullptr;
    // Reset before sending, so only replies stored after this point signal the wait.
    m_oConfirmationEvent.Reset();
    // Ids restart at Open and wrap: a reply left from an earlier request with
    // this id must not answer this one.
    delete TakeConfirmation(oRequest.GetId());
    int nResult = SendTelegram(oRequest);
    if (nResult == 0)
    {
        // The caller owns any returned telegram, also when the checksum or command test below
        // fails, since pConfirmation stays set.
        pConfirmation = WaitForConfirmation(oRequest.GetId());
        if (!pConfirmation)
            nResult = ERR_TCPIP_TIMEOUT;
        else if (!pConfirmation->IsChecksumValid())
            nResult = ERR_TELEGRAM_CRC;
        else if (pConfirmation->GetCommand() != (oRequest.GetCommand() | DEVICE_TELEGRAM_CONFIRMATION))
            nResult = ERR_TELEGRAM_NOT_CONFIRMED;
    }
    if (nResult != 0)
        ZYMTRACE(m_oTrace, TRACE_DEBUG2, GetErrorText(nResult) << ": 0x" << std::hex << nResult);
    return nResult;
}

int CKestrelClient::RequestCopy(const CDeviceTelegram& oRequest, CDeviceTelegram& oCopy)
{
    CDeviceTelegram* pConfirmation = nullptr;
    const int nResult = Request(oRequest, pConfirmation);
    if (pConfirmation)
    {
        // The copy is made whenever a reply arrived, whatever nResult says.
        oCopy = *pConfirmation;
        delete pConfirmation;
    }
    return nResult;
}

CDeviceTelegram* CKestrelClient::WaitForConfirmation(uint16_t nId)
{
    CDeviceTelegram* pConfirmation = SpinForConfirmation(nId);
    if (!pConfirmation)
        pConfirmation = SleepForConfirmation(nId);
    // Each wait, found or not, also drops stored replies older than the purge limit.
    PurgeConfirmations();
    return pConfirmation;
}

// A device on the local network answers within microseconds: looking for the
// reply briefly before going to sleep saves a thread wake-up per request. The
// look gives up the processor between tries, since the read thread that
// stores the reply may be waiting for this very core.
CDeviceTelegram* CKestrelClient::SpinForConfirmation(uint16_t nId)
{
    const auto oEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(CONFIRMATION_SPIN_US);
    while (std::chrono::steady_clock::now() < oEnd)
    {
        if (CDeviceTelegram* pConfirmation = TakeConfirmation(nId))
            return pConfirmation;
        std::this_thread::yield();
    }
    return nullptr;
}

// Other confirmations may wake the wait: keep waiting for this id until the
// time-out has passed.
CDeviceTelegram* CKestrelClient::SleepForConfirmation(uint16_t nId)
{
    using namespace std::chrono;
    const auto oDeadline = steady_clock::now() + milliseconds(m_nTimeout < 0 ? 0 : m_nTimeout);
    for (;;)
    {
        // With a negative time-out, nWait stays ZYM_INFINITE and bExpired is always false, so only
        // a matching reply or an unsignalled wake ends the loop.
        uint32_t nWait = ZYM_INFINITE;
        if (m_nTimeout >= 0)
        {
            const auto nLeft = duration_cast<milliseconds>(oDeadline - steady_clock::now()).count();
            nWait = nLeft > 0 ? static_cast<uint32_t>(nLeft) : 0;
        }
        // A false return means the wait ended with nothing signalled; the table is still checked
        // once more before giving up.
        const bool bSignalled = m_oConfirmationEvent.Wait(nWait);
        CDeviceTelegram* pConfirmation = TakeConfirmation(nId);
        // Replies for other ids that keep arriving never stretch the wait
        // past its deadline.
        const bool bExpired = m_nTimeout >= 0 && steady_clock::now() >= oDeadline;
        if (pConfirmation || !bSignalled || bExpired)
            return pConfirmation;
    }
}

CDeviceTelegram* CKestrelClient::TakeConfirmation(uint16_t nId)
{
    CZymMutexLock oLock(m_oMutex);
    auto it = m_oConfirmations.find(nId);
    if (it == m_oConfirmations.end())
        return nullptr;
    CDeviceTelegram* pTelegram = it->second->Take();
    delete it->second;
    m_oConfirmations.erase(it);
    return pTelegram;
}

void CKestrelClient::PurgeConfirmations()
{
    CZymMutexLock oLock(m_oMutex);
    // The limit is derived from m_nTimeout. Entries stamped before it are deleted, whether a
    // request is still waiting for them or not.
    const CZymLocalTime oLimit = LocalNow() - CZymTimeSpan(static_cast<int64_t>(m_nTimeout / 100) * 1000);
    for (auto it = m_oConfirmations.begin(); it != m_oConfirmations.end();)
    {
        if (it->second->GetArrival() < oLimit)
        {
            delete it->second;
            it = m_oConfirmations.erase(it);
        }
        else
            ++it;
    }
}

void CKestrelClient::ClearConfirmations()
{
    CZymMutexLock oLock(m_oMutex);
    for (auto& oEntry : m_oConfirmations)
        delete oEntry.second;
    m_oConfirmations.clear();
}

size_t CKestrelClient::GetStoredConfirmationCount()
{
    CZymMutexLock oLock(m_oMutex);
    return m_oConfirmations.size();
}

CDeviceTelegram* CKestrelClient::ParseTelegram(const char* pData, int nLength)
{
    CDeviceTelegram* pTelegram = new CDeviceTelegram();
    // A negative length, or a block that Parse rejects (size out of range or a length field that
    // disagrees), is dropped. The checksum is tested later, in Request.
    if (nLength >= 0 && pTelegram->Parse(pData, static_cast<size_t>(nLength)))
    {
        ZYMTRACE(m_oTrace, TRACE_DEBUG2, "incoming telegram from parter");
        ZYMTRACE(m_oTrace, TRACE_DEBUG2, HexDumpOf(pTelegram->Serialize()));
        return pTelegram;
    }
    ZYMTRACE(m_oTrace, TRACE_DEBUG2, "invalid incoming telegram from parter is discarded.");
    ZYMTRACE(m_oTrace, TRACE_DEBUG2, HexDump(pData, nLength, -1, -1));
    delete pTelegram;
    return nullptr;
}

void CKestrelClient::OnReceive(const char* pData, int nLength)
{
    CDeviceTelegram* pTelegram = ParseTelegram(pData, nLength);
    if (!pTelegram)
        return;
    // Confirmations go to the table for a waiting Request. Any other telegram is kept only when
    // OnUnsolicitedTelegram returns true; otherwise it is deleted.
    if (pTelegram->IsConfirmation())
        StoreConfirmation(pTelegram);
    else if (!OnUnsolicitedTelegram(pTelegram))
        delete pTelegram;
}

void CKestrelClient::StoreConfirmation(CDeviceTelegram* pTelegram)
{
    // Built before the lock is taken, so the lock covers only the table update.
    CConfirmationEntry* pEntry = new CConfirmationEntry(pTelegram);
    CZymMutexLock oLock(m_oMutex);
    auto it = m_oConfirmations.find(pTelegram->GetId());
    if (it != m_oConfirmations.end())
    {
        // A second reply with the same id replaces the first.
        delete it->second;
        it->second = pEntry;
    }
    else
    {
        // A device that sends replies nobody asked for must not grow the
        // table without end: the oldest unclaimed reply goes.
        if (m_oConfirmations.size() >= MAX_STORED_CONFIRMATIONS)
        {
            // A linear scan by arrival time, since the table is keyed by id, not by age.
            auto itOldest = m_oConfirmations.begin();
            for (auto itEntry = m_oConfirmations.begin(); itEntry != m_oConfirmations.end(); ++itEntry)
                if (itEntry->second->GetArrival() < itOldest->second->GetArrival())
                    itOldest = itEntry;
            delete itOldest->second;
            m_oConfirmations.erase(itOldest);
        }
        m_oConfirmations[pTelegram->GetId()] = pEntry;
    }
    // Signalled only after the reply is in the table, so a woken waiter finds it.
    m_oConfirmationEvent.Signal();
}

void CKestrelClient::OnConnectionChanged(bool)
{
}

bool CKestrelClient::OnUnsolicitedTelegram(CDeviceTelegram*)
{
    return false;
}

int CKestrelClient::GetConfirmationError(const CDeviceTelegram* pConfirmation)
{
    if (!pConfirmation)
        return ERR_TELEGRAM_CONFIRMATION_INVALID | ((m_nPortIndex & 0xFF) << 8);
    const std::string& sData = pConfirmation->GetData();
    // The first data byte is the device's status; an empty reply counts as invalid. Port 2 with
    // status 5 gives 0x0205.
    const int nCode = sData.empty() ? static_cast<int>(ERR_TELEGRAM_CONFIRMATION_INVALID) : static_cast<uint8_t>(sData[0]);
    if (nCode == 0)
        return 0;
    return nCode | ((m_nPortIndex & 0xFF) << 8);
}

uint16_t CKestrelClient::Command(int nOperation) const
{
    // The port index goes in the high byte, kept to 7 bits so that bit 15 stays clear while
    // nOperation fits one byte. Port 2 with operation 0x10 gives 0x0210, which is answered by
    // 0x8210.
    return static_cast<uint16_t>(((m_nPortIndex & 0x7F) << 8) + nOperation);
}

uint16_t CKestrelClient::NextTelegramId()
{
    // Post-increment: after Open sets the counter to 1, Open's own request uses id 1 and the next
    // request gets 2. The 16-bit counter wraps.
    return m_nTelegramId++;
}

int CKestrelClient::Transact(uint16_t nCommand, const std::string& sPayload,
                             std::unique_ptr<CDeviceTelegram>* pConfirmation)
{
    CDeviceTelegram oRequest;
    // Fails only when the payload exceeds DEVICE_TELEGRAM_MAX_DATA; nothing is sent then, but an
    // id has been used.
    if (oRequest.Set(nCommand, NextTelegramId(), sPayload.data(), sPayload.size()) != 0)
        return ERR_INVALID_PARAMETER;
    CDeviceTelegram* pReceived = nullptr;
    int nResult = Request(oRequest, pReceived);
    std::unique_ptr<CDeviceTelegram> pOwned(pReceived);
    if (nResult != 0)
        return nResult;
    // A transport, checksum or command failure has already returned without the reply. From here
    // on, the reply is handed over even when its status is an error.
    nResult = GetConfirmationError(pOwned.get());
    if (pConfirmation)
        *pConfirmation = std::move(pOwned);
    return nResult;
}

int CKestrelClient::Open()
{
    m_nTelegramId = 1;
    ZYMTRACE(m_oTrace, TRACE_INFO, "OPEN requested to " << m_oTCPIPConnection.GetAddress());
    return Transact(Command(OP_OPEN_REQ), std::string(), nullptr);
}

int CKestrelClient::Close()
{
    ZYMTRACE(m_oTrace, TRACE_INFO, "CLOSE requested to " << m_oTCPIPConnection.GetAddress());
    return Transact(Command(OP_CLOSE_REQ), std::string(), nullptr);
}

int CKestrelClient::GetInfo(char* pRecord)
{
    if (pRecord)
    {
        memset(pRecord, 0, INFO_RECORD_SIZE);
        // Pre-filled, so the caller holds a zeroed record carrying the port index even when the
        // request fails.
        pRecord[INFO_PORT_INDEX_BYTE] = static_cast<char>(m_nPortIndex & 0xFF);
    }
    ZYMTRACE(m_oTrace, TRACE_DEBUG, "INFO requested to " << m_oTCPIPConnection.GetAddress());
    std::unique_ptr<CDeviceTelegram> pConfirmation;
    const int nResult = Transact(Command(OP_INFO_REQ), std::string(), &pConfirmation);
    if (nResult == 0 && pRecord)
    {
        const std::string& sData = pConfirmation->GetData();
        // Skips the status byte and copies at most INFO_RECORD_SIZE bytes; a shorter reply leaves
        // the rest of the zero fill.
        memcpy(pRecord, sData.data() + 1, std::min<size_t>(INFO_RECORD_SIZE, sData.size() - 1));
    }
    return nResult;
}

int CKestrelClient::GetStatus(std::string& sText)
{
    ZYMTRACE(m_oTrace, TRACE_DEBUG, "STATUS requested to " << m_oTCPIPConnection.GetAddress());
    std::unique_ptr<CDeviceTelegram> pConfirmation;
    const int nResult = Transact(Command(OP_STATUS_REQ), std::string(), &pConfirmation);
    // sText is left as it was when the reply holds only the status byte.
    if (nResult == 0 && pConfirmation->GetData().size() > 1)
        sText = pConfirmation->GetData().substr(1);
    return nResult;
}

int CKestrelClient::ReadDigital(uint32_t& nFirst, uint32_t& nSecond)
{
    ZYMTRACE(m_oTrace, TRACE_INFO, "READ DIGITAL requested to " << m_oTCPIPConnection.GetAddress());
    std::unique_ptr<CDeviceTelegram> pConfirmation;
    const int nResult = Transact(Command(OP_READ_DIGITAL_REQ), std::string(), &pConfirmation);
    if (!pConfirmation)
        return nResult;
    const std::string& sData = pConfirmation->GetData();
    // Nine bytes: the status byte, then two little-endian u32 at offsets 1 and 5.
    if (sData.size() < DIGITAL_REPLY_SIZE)
    {
        // Too short to carry both values: never report it as a success.
        return nResult != 0 ? nResult : ERR_TELEGRAM_CONFIRMATION_INVALID | ((m_nPortIndex & 0xFF) << 8);
    }
    // The values are filled whenever the reply is long enough, also when its status is an error,
    // which nResult then carries.
    FromBytes(sData.data() + 1, nFirst);
    FromBytes(sData.data() + 5, nSecond);
    return nResult;
}

int CKestrelClient::WriteDigital(uint32_t nOutputBits)
{
    ZYMTRACE(m_oTrace, TRACE_INFO,
             "WRITE DIGITAL requested to " << m_oTCPIPConnection.GetAddress() << ", OutputBits=0x" << std::hex
                                           << nOutputBits);
    // The payload is the output bits, little-endian: 0x0000000F goes as 0F 00 00 00.
    return Transact(Command(OP_WRITE_DIGITAL_REQ), ToBytes(nOutputBits), nullptr);
}
