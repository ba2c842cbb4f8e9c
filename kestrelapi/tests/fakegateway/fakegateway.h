// A simulated Kestrel gateway for tests, benchmarks and manual runs: a TCP
// server on a loopback address that answers the device telegram protocol.
//
// What it simulates
// - Flash: 1 MiB, 512 pages of 2048 bytes, 0xFF after erase. A page write
//   ANDs into the flash as real flash does, so writing without an erase shows
//   up in the read-back.
// - EEPROM: 64 KiB of 0xFF holding a device information block (MakeInfoBlock)
//   at offset 0; only the low 16 bits of an EEPROM address are used.
// - Firmware commands: 0x0001 open (reply: error byte, u32 first, u32 second),
//   0xE6 key, 0xE7 reset, 0xE3 erase, 0xE5 write page (u16 page + 2048 bytes),
//   0xE4 read page (reply: error byte, u16 page, 2048 bytes), 0xE0 EEPROM info
//   (reply: error byte, 2 zero bytes, u32 EEPROM size), 0xE1 EEPROM read
//   (4-byte big-endian address + u16 length), 0xE2 EEPROM write (address +
//   bytes). Device-port commands with any port index in the high byte: low
//   byte 0x01 open, 0x02 close, 0x09 info (20 bytes), 0x0A status (a text),
//   0x40 read digital (u32 inputs, u32 outputs), 0x41 write digital (u32).
//   Bad arguments get error byte 0xFF (2 for EEPROM ranges), unknown commands
//   0xFF. A request with a wrong checksum gets 0xFF and is recorded.
// - Every request is recorded (before its reply goes out) in arrival order.
// - Requests are framed by their length prefix and may arrive in pieces; each
//   reply leaves in one send. A prefix above the telegram limit drops the
//   connection. Several clients may be connected at once.
//
// Misbehaving on command: AddFault arms a fault for a command (and a page for
// 0xE4/0xE5, -1 for any) for a number of requests (-1: for ever). The first
// armed fault that matches a request is used up. The request still takes
// effect, except with FAULT_ERROR_BYTE (the device refused it).
//
// Threads: one server thread does all socket work (so a FAULT_DELAY holds up
// every client); every public call may be made from any thread. Start refuses any address outside 127.0.0.0/8.
#ifndef FAKEGATEWAY_H
#define FAKEGATEWAY_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDeviceTelegram;

class CFakeGateway
{
public:
    static constexpr uint16_t DEFAULT_PORT = 5099;
    static constexpr size_t FLASH_SIZE = 0x100000;
    static constexpr size_t PAGE_SIZE = 2048;
    static constexpr size_t EEPROM_SIZE = 0x10000;

    enum EFault
    {
        FAULT_ERROR_BYTE,     // reply with error byte nValue, request not carried out
        FAULT_NO_REPLY,       // stay silent
        FAULT_BAD_CHECKSUM,   // reply with its checksum byte inverted
        FAULT_WRONG_COMMAND,  // reply carries (command + 1) | 0x8000
        FAULT_NO_CONFIRM_BIT, // reply carries the request's command, bit 15 clear
        FAULT_EMPTY_DATA,     // confirmation without data (not even the error byte)
        FAULT_SHORT_PAGE,     // page read returns only nValue of the 2048 bytes
        FAULT_LONG_PAGE,      // page read returns nValue bytes more than 2048
        FAULT_WRONG_BYTE,     // page read returns the byte at offset nValue inverted
        FAULT_DELAY,          // reply after nValue ms
        FAULT_DROP,           // close the connection instead of replying
        FAULT_STRAY_FIRST,    // first a confirmation with id + 1000, the real one nValue ms later
        FAULT_REPLY_DATA      // confirmation data replaced by sData (set through AddReplyData)
    };

    struct SRequest
    {
        uint16_t nCommand;
        uint16_t nId;
        std::string sData;
        bool bChecksumOk;
    };

    CFakeGateway();
    ~CFakeGateway();

    // Listens on the loopback address and port (0: an ephemeral port, see
    // GetPort) and starts the server thread. False for a non-loopback
    // address, a port in use, or when already started.
    bool Start(const std::string& sAddress, uint16_t nPort = DEFAULT_PORT);
    // Closes every connection and the listener; the memories stay.
    void Stop();
    uint16_t GetPort() const { return m_nPort; }
    const std::string& GetAddress() const { return m_sAddress; }

    void AddFault(uint16_t nCommand, EFault eKind, int nValue = 0, int nTimes = 1, int nPage = -1);
    void AddReplyData(uint16_t nCommand, const std::string& sData, int nTimes = 1);
    void ClearFaults();

    // Sends the bytes as they stand to every client the fake has accepted by
    // then (for unsolicited telegrams or confirmations nobody asked for); a
    // client that has had a reply is surely accepted.
    void SendRaw(const std::string& sBytes);

    std::vector<SRequest> GetRequests() const;
    std::vector<uint16_t> GetCommands() const;
    void ClearRequests();
    // Waits until at least nCount requests are recorded; false on time-out.
    bool WaitForRequests(size_t nCount, int nTimeoutMs) const;
    int GetConnectionCount() const;   // connections accepted so far
    int GetResetCount() const;
    int GetEraseCount() const;

    std::string GetFlash(size_t nOffset, size_t nLength) const;
    void SetFlash(size_t nOffset, const std::string& sBytes);
    std::string GetEeprom(size_t nOffset, size_t nLength) const;
    void SetEeprom(size_t nOffset, const std::string& sBytes);

    void SetOpenReply(uint32_t nFirst, uint32_t nSecond);
    void SetInfoRecord(const std::string& s20Bytes);
    void SetStatusText(const std::string& sText);
    void SetDigitalInputs(uint32_t nInputs);
    uint32_t GetDigitalOutputs() const;

    // A 256-byte configuration block, written byte by byte here (not through
    // the client library) so it checks the client's reading:
    // word 0 0x2000, firmware 0x00020105 (2.1.5), hardware 0x0001010A (1.1.A),
    // layout 1 or 2, serial 00 00 30 39, type 2 (CAN), suffix 0x0B,
    // address 192.168.2.254, gateway 198.51.100.1, DNS 198.51.100.2,
    // mask 255.255.255.0 (layout 1: these three last byte first), DHCP 1,
    // MAC 00 50 C2 AB CD EF; every unused byte holds its offset's low byte.
    static std::string MakeInfoBlock(int nLayout);

private:
    // A part of a simulated memory, read or overwritten under the lock.
    std::string Slice(const std::string& sMemory, size_t nOffset, size_t nLength) const;
    void Patch(std::string& sMemory, size_t nOffset, const std::string& sBytes);

    struct SFault
    {
        uint16_t nCommand;
        EFault eKind;
        int nValue;
        int nTimes;
        int nPage;
        std::string sData;
    };
    struct SClient
    {
        int nSocket;
        std::string sBuffer;
    };
    // What the server thread does with one request.
    struct SAnswer
    {
        std::string sBytes;   // empty: no reply
        std::string sStray;   // sent first, nDelayMs before the reply
        int nDelayMs = 0;
        bool bDrop = false;
    };

    CFakeGateway(const CFakeGateway&) = delete;
    CFakeGateway& operator=(const CFakeGateway&) = delete;

    void Serve();
    void AcceptClient();
    bool ReadClient(SClient& oClient);
    bool HandleFrame(SClient& oClient, const std::string& sFrame);
    void SendPending();
    bool WaitOrStop(int nMilliseconds);
    SAnswer Answer(const CDeviceTelegram& oRequest);
    bool TakeFault(uint16_t nCommand, int nPage, SFault& oFault);
    std::string Execute(const CDeviceTelegram& oRequest, const SFault* pFault);
    std::string ExecuteFirmware(uint16_t nCommand, const std::string& sData, const SFault* pFault);
    std::string ExecutePort(uint16_t nCommand, const std::string& sData);
    std::string ReadPage(const std::string& sData, const SFault* pFault);
    std::string WritePage(const std::string& sData);
    std::string ReadEeprom(const std::string& sData);
    std::string WriteEeprom(const std::string& sData);
    static void SendAll(int nSocket, const std::string& sBytes);

    mutable std::mutex m_oMutex;
    mutable std::condition_variable m_oRequestSignal;
    std::thread m_oThread;
    std::atomic<bool> m_bStop;
    int m_nListenSocket;
    int m_aWakePipe[2];
    std::string m_sAddress;
    uint16_t m_nPort;
    std::vector<SClient> m_oClients;   // server thread only

    // Guarded by m_oMutex.
    std::vector<SFault> m_oFaults;
    std::vector<SRequest> m_oRequests;
    std::deque<std::string> m_oPendingRaw;
    std::string m_sFlash;
    std::string m_sEeprom;
    std::string m_sInfoRecord;
    std::string m_sStatusText;
    uint32_t m_nOpenFirst;
    uint32_t m_nOpenSecond;
    uint32_t m_nDigitalInputs;
    uint32_t m_nDigitalOutputs;
    int m_nConnections;
    int m_nResets;
    int m_nErases;
};

#endif
