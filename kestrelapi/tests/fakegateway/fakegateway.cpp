/*
 * Simulates the gateway a flash tool talks to, over TCP on a 127.x.x.x address, with in-memory
 * flash, EEPROM and port state that tests can read, set and break. Start binds and listens, then
 * one serve thread polls a wake pipe, the listener and each client, cuts each client's stream into
 * frames with CDeviceTelegram::GetFrameSize and answers them in order. Answer records the request,
 * takes a matching armed fault, runs Execute on the simulated state and builds the reply, all
 * under m_oMutex, which every test-side getter and setter also takes. SendRaw queues bytes from
 * any thread and writes the wake pipe so the serve thread broadcasts them; Stop wakes and joins
 * that thread before closing sockets.
 */
#include "fakegateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "devicetelegram.h"

namespace
{
// Firmware commands are matched on the whole 16-bit value; port commands only on the low byte in
// ExecutePort.
enum
{
    CMD_FIRM_OPEN = 0x0001,
    CMD_EEPROM_INFO = 0x00E0,
    CMD_EEPROM_READ = 0x00E1,
    CMD_EEPROM_WRITE = 0x00E2,
    CMD_FLASH_CLEAR = 0x00E3,
    CMD_FLASH_READ = 0x00E4,
    CMD_FLASH_WRITE = 0x00E5,
    CMD_KEY = 0x00E6,
    CMD_RESET = 0x00E7,
    PORT_OPEN = 0x01,
    PORT_CLOSE = 0x02,
    PORT_INFO = 0x09,
    PORT_STATUS = 0x0A,
    PORT_READ_DIGITAL = 0x40,
    PORT_WRITE_DIGITAL = 0x41
};

// Every reply's data begins with one of these status bytes.
const char ERROR_OK = 0;
const char ERROR_EEPROM = 2;
const char ERROR_FAILED = static_cast<char>(0xFF);
// Added to a request id so the stray confirmation carries an id that differs from the request's.
const int STRAY_ID_OFFSET = 1000;

// Accepts only dotted IPv4 text whose top octet is 127, and fills oAddress for bind.
bool IsLoopback(const std::string& sAddress, in_addr& oAddress)
{
    if (inet_pton(AF_INET, sAddress.c_str(), &oAddress) != 1)
        return false;
    return (ntohl(oAddress.s_addr) >> 24) == 127;
}

// Page number of a flash read or write request, -1 for other requests.
int PageOf(uint16_t nCommand, const std::string& sData)
{
    // Requests shorter than 2 data bytes give -1; otherwise the first two bytes are read low byte
    // first, so 05 00 is page 5.
    if ((nCommand != CMD_FLASH_READ && nCommand != CMD_FLASH_WRITE) || sData.size() < 2)
        return -1;
    uint16_t nPage;
    FromBytes(sData.data(), nPage);
    return nPage;
}

// The EEPROM offset as the device sees it: the low 16 bits of the big-endian
// address.
size_t EepromOffset(const std::string& sData)
{
    // Bytes 0 and 1 of the address are ignored, so offsets stay below 65536; callers must have
    // checked for at least 4 bytes. Example: 00 00 01 20 gives 0x0120 = 288.
    return (static_cast<uint8_t>(sData[2]) << 8) | static_cast<uint8_t>(sData[3]);
}
}

// Flash and EEPROM start erased to 0xFF, as real erased memory reads.
CFakeGateway::CFakeGateway()
    : m_bStop(false), m_nListenSocket(-1), m_aWakePipe{-1, -1}, m_nPort(0),
      m_sFlash(FLASH_SIZE, '\xFF'), m_sEeprom(EEPROM_SIZE, '\xFF'), m_sInfoRecord(20, '\0'),
      m_sStatusText("OK"), m_nOpenFirst(1), m_nOpenSecond(2), m_nDigitalInputs(0),
      m_nDigitalOutputs(0), m_nConnections(0), m_nResets(0), m_nErases(0)
{
    // The first 256 EEPROM bytes become a layout-2 info block, and the info record gets the bytes
    // 1 to 20.
    m_sEeprom.replace(0, 256, MakeInfoBlock(2));
    for (size_t i = 0; i < m_sInfoRecord.size(); ++i)
        m_sInfoRecord[i] = static_cast<char>(i + 1);
}

CFakeGateway::~CFakeGateway()
{
    Stop();
}

bool CFakeGateway::Start(const std::string& sAddress, uint16_t nPort)
{
    in_addr oAddress;
    if (m_oThread.joinable() || !IsLoopback(sAddress, oAddress))
        return false;
    int nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (nSocket < 0)
        return false;
    int nOn = 1;
    // Lets a restarted gateway bind the same port at once.
    setsockopt(nSocket, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
    sockaddr_in oLocal = {};
    oLocal.sin_family = AF_INET;
    oLocal.sin_port = htons(nPort);
    oLocal.sin_addr = oAddress;
    socklen_t nLength = sizeof(oLocal);
    // getsockname reads back the bound port, which is the kernel's choice when nPort is 0. The
    // wake pipe is non-blocking so SendPending's drain loop ends.
    if (bind(nSocket, reinterpret_cast<sockaddr*>(&oLocal), sizeof(oLocal)) != 0 || listen(nSocket, 8) != 0 ||
        getsockname(nSocket, reinterpret_cast<sockaddr*>(&oLocal), &nLength) != 0 ||
        pipe2(m_aWakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        close(nSocket);
        return false;
    }
    m_nListenSocket = nSocket;
    m_sAddress = sAddress;
    m_nPort = ntohs(oLocal.sin_port);
    // Cleared so a gateway can be started again after Stop.
    m_bStop = false;
    m_oThread = std::thread(&CFakeGateway::Serve, this);
    return true;
}

void CFakeGateway::Stop()
{
    if (!m_oThread.joinable())
        return;
    // The wake byte makes the serve thread's poll return so it sees m_bStop; client sockets are
    // closed only after join because that thread owns m_oClients.
    m_bStop = true;
    const char cWake = 1;
    ssize_t nIgnored = write(m_aWakePipe[1], &cWake, 1);
    (void)nIgnored;
    m_oThread.join();
    for (SClient& oClient : m_oClients)
        close(oClient.nSocket);
    m_oClients.clear();
    close(m_nListenSocket);
    close(m_aWakePipe[0]);
    close(m_aWakePipe[1]);
    m_nListenSocket = m_aWakePipe[0] = m_aWakePipe[1] = -1;
}

void CFakeGateway::Serve()
{
    while (!m_bStop)
    {
        // Rebuilt on every pass: entry 0 is the wake pipe, 1 the listener, and from 2 on the
        // clients in m_oClients order.
        std::vector<pollfd> oPoll = {{m_aWakePipe[0], POLLIN, 0}, {m_nListenSocket, POLLIN, 0}};
        for (const SClient& oClient : m_oClients)
            oPoll.push_back({oClient.nSocket, POLLIN, 0});
        // No timeout: the thread sleeps until a socket is ready or the wake pipe is written.
        if (poll(oPoll.data(), oPoll.size(), -1) < 0 && errno != EINTR)
            return;
        // A wake byte is either a SendRaw request or Stop; the loop test then catches Stop.
        if (oPoll[0].revents)
            SendPending();
        if (oPoll[1].revents)
            AcceptClient();
        // Clients accepted just now were not polled: only the first ones.
        for (size_t i = oPoll.size() - 2; i-- > 0 && !m_bStop;)
        {
            // Walking backwards lets erase remove a client without shifting those still to visit;
            // i + 2 skips the pipe and listener entries.
            if (oPoll[i + 2].revents && !ReadClient(m_oClients[i]))
            {
                close(m_oClients[i].nSocket);
                m_oClients.erase(m_oClients.begin() + i);
            }
        }
    }
}

void CFakeGateway::AcceptClient()
{
    // The accepted socket is blocking, so recv and SendAll for one client hold up the whole serve
    // thread.
    int nSocket = accept4(m_nListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (nSocket < 0)
        return;
    m_oClients.push_back({nSocket, std::string()});
    // Counted under the mutex because tests read it from their own thread.
    std::lock_guard<std::mutex> oLock(m_oMutex);
    ++m_nConnections;
}

bool CFakeGateway::ReadClient(SClient& oClient)
{
    char aChunk[4096];
    // One recv per readiness; 0 means the peer closed, and any error except EINTR ends the
    // connection.
    ssize_t nRead = recv(oClient.nSocket, aChunk, sizeof(aChunk), 0);
    if (nRead < 0 && errno == EINTR)
        return true;
    if (nRead <= 0)
        return false;
    oClient.sBuffer.append(aChunk, nRead);
    for (;;)
    {
        size_t nFrame = CDeviceTelegram::GetFrameSize(oClient.sBuffer.data(), oClient.sBuffer.size());
        // A length field announcing more than the largest telegram closes the connection instead
        // of waiting for bytes.
        if (nFrame > DEVICE_TELEGRAM_MAX_SIZE)
            return false;
        // Fewer than 2 bytes, or a partial frame: the rest stays buffered for the next read.
        if (nFrame == 0 || nFrame > oClient.sBuffer.size())
            return true;
        std::string sFrame = oClient.sBuffer.substr(0, nFrame);
        oClient.sBuffer.erase(0, nFrame);
        // Several frames from one read are answered one after another in arrival order.
        if (!HandleFrame(oClient, sFrame))
            return false;
    }
}

bool CFakeGateway::HandleFrame(SClient& oClient, const std::string& sFrame)
{
    CDeviceTelegram oRequest;
    if (!oRequest.Parse(sFrame.data(), sFrame.size()))
        return true;   // too short to be a telegram: ignored
    SAnswer oAnswer = Answer(oRequest);
    // Returning false makes Serve close this client's socket.
    if (oAnswer.bDrop)
        return false;
    // The stray telegram goes out before the delay and the real reply, so the client sees it
    // first.
    if (!oAnswer.sStray.empty())
        SendAll(oClient.nSocket, oAnswer.sStray);
    // A delay cut short by Stop closes the connection without sending the reply.
    if (oAnswer.nDelayMs > 0 && !WaitOrStop(oAnswer.nDelayMs))
        return false;
    if (!oAnswer.sBytes.empty())
        SendAll(oClient.nSocket, oAnswer.sBytes);
    return true;
}

void CFakeGateway::SendPending()
{
    char aDrain[64];
    // Drains every wake byte; the pipe is non-blocking, so read fails once it is empty.
    while (read(m_aWakePipe[0], aDrain, sizeof(aDrain)) > 0)
    {
    }
    std::deque<std::string> oPending;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        // Swapped out under the lock and sent without it, so SendRaw callers are not blocked by
        // socket writes.
        oPending.swap(m_oPendingRaw);
    }
    for (const std::string& sBytes : oPending)
        for (const SClient& oClient : m_oClients)
            SendAll(oClient.nSocket, sBytes);
}

bool CFakeGateway::WaitOrStop(int nMilliseconds)
{
    // Sleeps on the wake pipe rather than plainly, so SendRaw bytes are still delivered during a
    // fault delay; returns false once Stop is requested.
    const auto oEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (!m_bStop)
    {
        auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(oEnd - std::chrono::steady_clock::now());
        if (nLeft.count() <= 0)
            return true;
        pollfd oWake = {m_aWakePipe[0], POLLIN, 0};
        if (poll(&oWake, 1, static_cast<int>(nLeft.count())) > 0)
            SendPending();
    }
    return false;
}

void CFakeGateway::SendAll(int nSocket, const std::string& sBytes)
{
    size_t nDone = 0;
    while (nDone < sBytes.size())
    {
        // MSG_NOSIGNAL avoids SIGPIPE if the peer has gone; on any other error the rest of the
        // bytes are silently dropped.
        ssize_t nSent = send(nSocket, sBytes.data() + nDone, sBytes.size() - nDone, MSG_NOSIGNAL);
        if (nSent < 0 && errno == EINTR)
            continue;
        if (nSent <= 0)
            return;
        nDone += nSent;
    }
}

CFakeGateway::SAnswer CFakeGateway::Answer(const CDeviceTelegram& oRequest)
{
    // The whole answer, including Execute's changes to memory and counters, happens under the
    // lock, so a test never sees half an update.
    std::lock_guard<std::mutex> oLock(m_oMutex);
    const uint16_t nCommand = oRequest.GetCommand();
    m_oRequests.push_back({nCommand, oRequest.GetId(), oRequest.GetData(), oRequest.IsChecksumValid()});
    m_oRequestSignal.notify_all();

    SFault oFault;
    // The page is passed so a fault can target one flash page.
    const bool bFault = TakeFault(nCommand, PageOf(nCommand, oRequest.GetData()), oFault);
    SAnswer oAnswer;
    // Even with no reply, Execute still runs, so writes and counters change as if the device had
    // acted.
    if (bFault && (oFault.eKind == FAULT_NO_REPLY || oFault.eKind == FAULT_DROP))
    {
        if (oFault.eKind == FAULT_DROP)
            oAnswer.bDrop = true;
        Execute(oRequest, &oFault);
        return oAnswer;
    }
    std::string sData = Execute(oRequest, bFault ? &oFault : nullptr);
    // The reply echoes the command with the confirmation bit; WRONG_COMMAND adds 1 first, so
    // 0x00E4 is answered as 0x80E5.
    uint16_t nReplyCommand = nCommand | DEVICE_TELEGRAM_CONFIRMATION;
    if (bFault && oFault.eKind == FAULT_WRONG_COMMAND)
        nReplyCommand = static_cast<uint16_t>(nCommand + 1) | DEVICE_TELEGRAM_CONFIRMATION;
    else if (bFault && oFault.eKind == FAULT_NO_CONFIRM_BIT)
        nReplyCommand = nCommand;
    if (bFault && oFault.eKind == FAULT_EMPTY_DATA)
        sData.clear();
    // The reply carries the request's id.
    oAnswer.sBytes = CDeviceTelegram(nReplyCommand, oRequest.GetId(), sData.data(), sData.size()).Serialize();
    if (bFault && oFault.eKind == FAULT_BAD_CHECKSUM)
        oAnswer.sBytes.back() = static_cast<char>(~oAnswer.sBytes.back());
    if (bFault && oFault.eKind == FAULT_DELAY)
        oAnswer.nDelayMs = oFault.nValue;
    if (bFault && oFault.eKind == FAULT_STRAY_FIRST)
    {
        const uint16_t nStrayId = static_cast<uint16_t>(oRequest.GetId() + STRAY_ID_OFFSET);
        // The stray id is the request id + 1000, wrapped to 16 bits, with the same data; the real
        // reply then waits nValue ms.
        oAnswer.sStray = CDeviceTelegram(nCommand | DEVICE_TELEGRAM_CONFIRMATION, nStrayId, sData.data(), sData.size())
                             .Serialize();
        oAnswer.nDelayMs = oFault.nValue;
    }
    return oAnswer;
}

// The first armed fault in the order added wins; nTimes 0 means used up, a negative nTimes never
// counts down and so never runs out, and a negative nPage matches any page. The match is copied
// out after counting down.
bool CFakeGateway::TakeFault(uint16_t nCommand, int nPage, SFault& oFault)
{
    for (SFault& oArmed : m_oFaults)
    {
        if (oArmed.nTimes == 0 || oArmed.nCommand != nCommand || (oArmed.nPage >= 0 && oArmed.nPage != nPage))
            continue;
        if (oArmed.nTimes > 0)
            --oArmed.nTimes;
        oFault = oArmed;
        return true;
    }
    return false;
}

std::string CFakeGateway::Execute(const CDeviceTelegram& oRequest, const SFault* pFault)
{
    // ERROR_BYTE replies with that one byte and executes nothing.
    if (pFault && pFault->eKind == FAULT_ERROR_BYTE)
        return std::string(1, static_cast<char>(pFault->nValue));
    // A request with a bad checksum changes no state and gets ERROR_FAILED.
    if (!oRequest.IsChecksumValid())
        return std::string(1, ERROR_FAILED);
    std::string sReply;
    const uint16_t nCommand = oRequest.GetCommand();
    // Commands with a zero high byte try the firmware table first; an empty result falls through
    // to the port table on the low byte, so 0x0009 and 0x0109 both reach PORT_INFO.
    if (nCommand == CMD_FIRM_OPEN || (nCommand & 0xFF00) == 0)
        sReply = ExecuteFirmware(nCommand, oRequest.GetData(), pFault);
    if (sReply.empty())
        sReply = ExecutePort(nCommand, oRequest.GetData());
    // REPLY_DATA replaces the data only after execution, so side effects still happen.
    if (pFault && pFault->eKind == FAULT_REPLY_DATA)
        return pFault->sData;
    return sReply;
}

// Empty for commands that are not firmware commands.
std::string CFakeGateway::ExecuteFirmware(uint16_t nCommand, const std::string& sData, const SFault* pFault)
{
    switch (nCommand)
    {
    case CMD_FIRM_OPEN:
        // Status byte then the two 32-bit values low byte first: 9 bytes.
        return std::string(1, ERROR_OK) + ToBytes(m_nOpenFirst) + ToBytes(m_nOpenSecond);
    case CMD_KEY:
        return std::string(1, ERROR_OK);
    case CMD_RESET:
        ++m_nResets;
        return std::string(1, ERROR_OK);
    case CMD_FLASH_CLEAR:
        ++m_nErases;
        // Erasing resets the whole flash to 0xFF.
        m_sFlash.assign(FLASH_SIZE, '\xFF');
        return std::string(1, ERROR_OK);
    case CMD_FLASH_WRITE:
        return WritePage(sData);
    case CMD_FLASH_READ:
        return ReadPage(sData, pFault);
    case CMD_EEPROM_INFO:
        // Status, two zero bytes, then the EEPROM size as 32 bits.
        return std::string(1, ERROR_OK) + std::string(2, '\0') + ToBytes(static_cast<uint32_t>(EEPROM_SIZE));
    case CMD_EEPROM_READ:
        return ReadEeprom(sData);
    case CMD_EEPROM_WRITE:
        return WriteEeprom(sData);
    default:
        return std::string();
    }
}

std::string CFakeGateway::ExecutePort(uint16_t nCommand, const std::string& sData)
{
    switch (nCommand & 0xFF)
    {
    case PORT_OPEN:
    case PORT_CLOSE:
        return std::string(1, ERROR_OK);
    case PORT_INFO:
        return std::string(1, ERROR_OK) + m_sInfoRecord;
    case PORT_STATUS:
        return std::string(1, ERROR_OK) + m_sStatusText;
    case PORT_READ_DIGITAL:
        return std::string(1, ERROR_OK) + ToBytes(m_nDigitalInputs) + ToBytes(m_nDigitalOutputs);
    case PORT_WRITE_DIGITAL:
        // Exactly 4 data bytes, the new 32-bit output state, or the outputs are left unchanged.
        if (sData.size() != 4)
            return std::string(1, ERROR_FAILED);
        FromBytes(sData.data(), m_nDigitalOutputs);
        return std::string(1, ERROR_OK);
    default:
        return std::string(1, ERROR_FAILED);
    }
}

std::string CFakeGateway::WritePage(const std::string& sData)
{
    const int nPage = PageOf(CMD_FLASH_WRITE, sData);
    // Needs 2 page bytes plus exactly one page, and a page below FLASH_SIZE / PAGE_SIZE.
    if (sData.size() != 2 + PAGE_SIZE || nPage < 0 || static_cast<size_t>(nPage) >= FLASH_SIZE / PAGE_SIZE)
        return std::string(1, ERROR_FAILED);
    char* pFlash = &m_sFlash[nPage * PAGE_SIZE];
    for (size_t i = 0; i < PAGE_SIZE; ++i)
        pFlash[i] &= sData[2 + i];
    return std::string(1, ERROR_OK);
}

std::string CFakeGateway::ReadPage(const std::string& sData, const SFault* pFault)
{
    const int nPage = PageOf(CMD_FLASH_READ, sData);
    if (sData.size() != 2 || nPage < 0 || static_cast<size_t>(nPage) >= FLASH_SIZE / PAGE_SIZE)
        return std::string(1, ERROR_FAILED);
    std::string sPage = m_sFlash.substr(nPage * PAGE_SIZE, PAGE_SIZE);
    // Without a fault the kind defaults to REPLY_DATA, which none of the branches below handle, so
    // the page goes out unchanged.
    const int nValue = pFault ? pFault->nValue : 0;
    const EFault eKind = pFault ? pFault->eKind : FAULT_REPLY_DATA;
    // SHORT_PAGE cuts the page to nValue bytes, LONG_PAGE appends nValue 0x5A bytes, WRONG_BYTE
    // inverts byte nValue; out-of-range values leave the page as is.
    if (eKind == FAULT_SHORT_PAGE && nValue >= 0 && static_cast<size_t>(nValue) < PAGE_SIZE)
        sPage.resize(nValue);
    else if (eKind == FAULT_LONG_PAGE && nValue > 0)
        sPage.append(nValue, '\x5A');
    else if (eKind == FAULT_WRONG_BYTE && nValue >= 0 && static_cast<size_t>(nValue) < PAGE_SIZE)
        sPage[nValue] = static_cast<char>(~sPage[nValue]);
    // Status, the page number bytes echoed from the request, then the page data.
    return std::string(1, ERROR_OK) + sData.substr(0, 2) + sPage;
}

std::string CFakeGateway::ReadEeprom(const std::string& sData)
{
    // Exactly 4 address bytes and a 16-bit length, low byte first.
    if (sData.size() != 6)
        return std::string(1, ERROR_FAILED);
    uint16_t nLength;
    FromBytes(sData.data() + 4, nLength);
    const size_t nOffset = EepromOffset(sData);
    // A range past the end gives ERROR_EEPROM, unlike the ERROR_FAILED for a malformed request.
    if (nOffset + nLength > EEPROM_SIZE)
        return std::string(1, ERROR_EEPROM);
    return std::string(1, ERROR_OK) + m_sEeprom.substr(nOffset, nLength);
}

std::string CFakeGateway::WriteEeprom(const std::string& sData)
{
    if (sData.size() < 4)
        return std::string(1, ERROR_FAILED);
    const size_t nOffset = EepromOffset(sData);
    if (nOffset + sData.size() - 4 > EEPROM_SIZE)
        return std::string(1, ERROR_EEPROM);
    // Everything after the 4 address bytes is copied in at the offset.
    m_sEeprom.replace(nOffset, sData.size() - 4, sData, 4, std::string::npos);
    return std::string(1, ERROR_OK);
}

void CFakeGateway::AddFault(uint16_t nCommand, EFault eKind, int nValue, int nTimes, int nPage)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    // Faults are appended, and TakeFault takes the first match, so an earlier fault shadows a
    // later one for the same command.
    m_oFaults.push_back({nCommand, eKind, nValue, nTimes, nPage, std::string()});
}

void CFakeGateway::AddReplyData(uint16_t nCommand, const std::string& sData, int nTimes)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    // Reply-data faults have page -1 and so match any page.
    m_oFaults.push_back({nCommand, FAULT_REPLY_DATA, 0, nTimes, -1, sData});
}

void CFakeGateway::ClearFaults()
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_oFaults.clear();
}

void CFakeGateway::SendRaw(const std::string& sBytes)
{
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_oPendingRaw.push_back(sBytes);
    }
    const char cWake = 1;
    // Before Start the pipe is -1, so the bytes stay queued until the serve thread next drains the
    // pipe.
    if (m_aWakePipe[1] >= 0)
    {
        ssize_t nIgnored = write(m_aWakePipe[1], &cWake, 1);
        (void)nIgnored;
    }
}

std::vector<CFakeGateway::SRequest> CFakeGateway::GetRequests() const
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    // Returns a copy, so the caller may read it while new requests arrive.
    return m_oRequests;
}

std::vector<uint16_t> CFakeGateway::GetCommands() const
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    std::vector<uint16_t> oCommands;
    for (const SRequest& oRequest : m_oRequests)
        oCommands.push_back(oRequest.nCommand);
    return oCommands;
}

void CFakeGateway::ClearRequests()
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_oRequests.clear();
}

bool CFakeGateway::WaitForRequests(size_t nCount, int nTimeoutMs) const
{
    std::unique_lock<std::mutex> oLock(m_oMutex);
    // Counts all requests since the last ClearRequests, not just new ones; Answer's notify_all
    // wakes the wait. Returns false on timeout.
    return m_oRequestSignal.wait_for(oLock, std::chrono::milliseconds(nTimeoutMs),
                                     [&] { return m_oRequests.size() >= nCount; });
}

int CFakeGateway::GetConnectionCount() const
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    return m_nConnections;
}

int CFakeGateway::GetResetCount() const
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    return m_nResets;
}

int CFakeGateway::GetEraseCount() const
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    return m_nErases;
}

std::string CFakeGateway::Slice(const std::string& sMemory, size_t nOffset, size_t nLength) const
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    // An offset at or past the end gives an empty string; substr shortens a length that runs past
    // the end.
    return nOffset < sMemory.size() ? sMemory.substr(nOffset, nLength) : std::string();
}

void CFakeGateway::Patch(std::string& sMemory, size_t nOffset, const std::string& sBytes)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    // An offset at or past the end is ignored.
    if (nOffset < sMemory.size())
        sMemory.replace(nOffset, std::min(sBytes.size(), sMemory.size() - nOffset), sBytes);
}

std::string CFakeGateway::GetFlash(size_t nOffset, size_t nLength) const { return Slice(m_sFlash, nOffset, nLength); }
void CFakeGateway::SetFlash(size_t nOffset, const std::string& sBytes) { Patch(m_sFlash, nOffset, sBytes); }
std::string CFakeGateway::GetEeprom(size_t nOffset, size_t nLength) const { return Slice(m_sEeprom, nOffset, nLength); }
void CFakeGateway::SetEeprom(size_t nOffset, const std::string& sBytes) { Patch(m_sEeprom, nOffset, sBytes); }

void CFakeGateway::SetOpenReply(uint32_t nFirst, uint32_t nSecond)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_nOpenFirst = nFirst;
    m_nOpenSecond = nSecond;
}

void CFakeGateway::SetInfoRecord(const std::string& s20Bytes)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_sInfoRecord = s20Bytes;
}

void CFakeGateway::SetStatusText(const std::string& sText)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_sStatusText = sText;
}

void CFakeGateway::SetDigitalInputs(uint32_t nInputs)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_nDigitalInputs = nInputs;
}

uint32_t CFakeGateway::GetDigitalOutputs() const
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    return m_nDigitalOutputs;
}

std::string CFakeGateway::MakeInfoBlock(int nLayout)
{
    std::string s(256, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(i);
    const bool bOld = nLayout == 1;
    const char* pszHead = "\x00\x20\x00\x00"   // word 0 0x2000
                          "\x05\x01\x02\x00"   // firmware 2.1.5
                          "\x0A\x01\x01\x00";  // hardware 1.1.A
    s.replace(0, 12, pszHead, 12);
    // The layout number is stored as 32 bits at offset 12; layout 1 stores the three 4-byte fields
    // at 36 to 47 in reverse byte order.
    s.replace(12, 4, ToBytes(static_cast<uint32_t>(nLayout)));
    s.replace(16, 6, "\x00\x00\x30\x39\x02\x0B", 6);
    s.replace(32, 4, "\xC0\xA8\x02\xFE", 4);
    s.replace(36, 4, bOld ? "\x01\x64\x33\xC6" : "\xC6\x33\x64\x01", 4);
    s.replace(40, 4, bOld ? "\x02\x64\x33\xC6" : "\xC6\x33\x64\x02", 4);
    s.replace(44, 4, bOld ? "\x00\xFF\xFF\xFF" : "\xFF\xFF\xFF\x00", 4);
    s[48] = 1;
    s.replace(64, 6, "\x00\x50\xC2\xAB\xCD\xEF", 6);
    return s;
}
