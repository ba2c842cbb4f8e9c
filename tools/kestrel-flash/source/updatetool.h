// The update engine: one firmware client for one device, writing an image
// into the device's flash or EEPROM, reading it back and comparing it,
// resetting the device, and reading or writing the device information.
// Progress goes out through three virtual hooks that run in the thread of
// the operation; the only call meant for another thread is Cancel.
#ifndef UPDATETOOL_H
#define UPDATETOOL_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "deviceinfo.h"
#include "hexfile.h"
#include "kestrelclientfirmware.h"
#include "zymtime.h"
#include "zymtrace.h"

// The engine's own result codes, beside the device client's.
enum
{
    ERR_UPDATE_SHORTREAD = 0x1000000,
    ERR_UPDATE_VERIFY = 0x2000000,
    ERR_UPDATE_CANCELLED = 0x3000000,
    // The image holds no bytes: nothing may be erased for it.
    ERR_UPDATE_EMPTY = 0x4000000,
    // The image lies beyond what the device can address.
    ERR_UPDATE_RANGE = 0x5000000
};

class CUpdateTool
{
public:
    static constexpr int REQUEST_TIMEOUT = 5000;
    static constexpr uint16_t DEFAULT_PACKET_SIZE = 16;
    static constexpr uint16_t EEPROM_READ_SIZE = 1024;

    // The image is not owned and may be null for the device information.
    explicit CUpdateTool(CHexfile* pHexfile);

    virtual void SetName(const char* pszName);
    virtual ~CUpdateTool();
    // Progress hooks.
    virtual void SetTotal(int nTotal);
    virtual void Finished(const char* pszText);
    virtual void Progress(int nBytes, const char* pszText);

    void SetIPAddress(const char* pszAddress);
    // EEPROM write packet size; 0 is refused (ERR_INVALID_PARAMETER) and
    // keeps the size as it was.
    int SetPacketSize(uint16_t nSize);
    uint16_t GetPacketSize() const { return m_nPacketSize; }
    // Stops the running operation before its next request. An engine serves
    // one run and is built for it, so the flag is cleared only then: a
    // request made before the run's first step, or between its write and its
    // verify, is never forgotten.
    void Cancel();

    int Connect();
    int GetDeviceInfo(CDeviceInfo& oInfo);
    int SetDeviceInfo(const CDeviceInfo& oInfo);

    int WriteFlash();
    int VerifyFlash();
    int ReadFlash();
    int WriteEEPROM();
    int VerifyEEPROM();
    int ReadEEPROM();

    void ResetTimes();
    void Finish(int nResult);

    std::string GetErrorText(int nCode) const;
    const std::string& GetMessage() const { return m_sMessage; }
    int GetResult() const { return m_nResult; }
    const CZymLocalTime& GetStartTime() const { return m_oStartTime; }
    const CZymLocalTime& GetEndTime() const { return m_oEndTime; }

protected:
    enum EMemory
    {
        MEMORY_FLASH,
        MEMORY_EEPROM
    };
    enum EAccess
    {
        ACCESS_STORE,   // the received bytes go into the block
        ACCESS_COMPARE  // the received bytes are compared with the block
    };

    // The frame shared by the six image operations; the result is also
    // kept in m_nResult.
    int WriteImage(EMemory eMemory);
    int ReadImage(EMemory eMemory, EAccess eAccess);
    int CheckImage(EMemory eMemory);
    int StartImageOperation(bool bTotalAfterPreamble);
    int OpenAndKey();
    int CancelPoint(int nResult);
    int EndBlock(int nResult);
    int Store(int nResult);

    int ReadBlocks(EMemory eMemory, EAccess eAccess);
    // After a verified flash: 0 when the device took the reset.
    int ResetDevice();

    int WriteFlashBlock(CMemoryBlock& oBlock);
    int ReadFlashBlock(CMemoryBlock& oBlock, EAccess eAccess);
    int WriteEEPROMBlock(CMemoryBlock& oBlock);
    int ReadEEPROMBlock(CMemoryBlock& oBlock, EAccess eAccess);
    int WriteBlock(EMemory eMemory, CMemoryBlock& oBlock);
    int ReadBlock(EMemory eMemory, CMemoryBlock& oBlock, EAccess eAccess);
    // One page padded with 0xFF, addressed by its page number.
    int WriteFlashPage(uint32_t nPosition, const char* pData, uint32_t nChunk);
    // Read the packet at nPosition into the page buffer: nChunk bytes of it,
    // from nBufferOffset on, belong to the block. ERR_UPDATE_SHORTREAD when
    // they did not all arrive, else the request's result.
    int ReadFlashPacket(uint32_t nPosition, uint32_t nRemaining, uint32_t& nChunk, size_t& nBufferOffset);
    int ReadEepromPacket(uint32_t nPosition, uint32_t nRemaining, uint32_t& nChunk);
    // Takes nChunk bytes of the page buffer from nOffset into the block or
    // compares them with it; ERR_UPDATE_VERIFY with the first differing
    // address on a mismatch.
    int TakeChunk(CMemoryBlock& oBlock, uint32_t nBlockOffset, size_t nBufferOffset, uint32_t nChunk,
                  EAccess eAccess, uint32_t& nMismatch);
    void ReportRead(int nPacket, uint32_t nPosition, uint32_t nChunk, int nResult, uint32_t nMismatch);
    void ReportWritten(int nPacket, uint32_t nPosition, uint32_t nChunk, int nResult);

    CZymTrace m_oTrace;
    CHexfile* m_pHexfile;
    CKestrelClientFirmware m_oClient;
    std::string m_sIPAddress;
    uint16_t m_nPort;
    uint16_t m_nPacketSize;
    uint16_t m_nPageSize;
    std::string m_sMessage;
    std::atomic<bool> m_bCancel;
    CZymLocalTime m_oStartTime;
    CZymLocalTime m_oEndTime;
    int m_nResult;
    // One page of flash data (or one EEPROM read), this engine's own.
    std::vector<char> m_oPageBuffer;

private:
    CUpdateTool(const CUpdateTool&) = delete;
    CUpdateTool& operator=(const CUpdateTool&) = delete;
};

#endif
