// Client of a gateway's firmware service (port index 0, TCP port 5099):
// firmware open and key, flash erase and page read and write, EEPROM access,
// reset, and the device information block in the EEPROM.
#ifndef KESTRELCLIENTFIRMWARE_H
#define KESTRELCLIENTFIRMWARE_H

#include <cstdint>
#include <string>

#include "deviceinfo.h"
#include "kestrelclient.h"

const int FIRMWARE_PAGE_SIZE = 2048;
// Bit added to every failing EEPROM result.
const int ERR_EEPROM_FLAG = 0x100;
// EEPROM offsets travel with 16 bits: offset + length may not pass this.
const uint32_t EEPROM_ADDRESS_LIMIT = 0x10000;

// The address's low n bits, n = (width & 0xFF) + ((width >> 8) & 3), as four
// bytes, most significant first.
std::string EncodeAddress(uint32_t nAddress, uint32_t nWidth);

class CKestrelClientFirmware : public CKestrelClient
{
public:
    enum
    {
        OP_FIRM_OPEN_REQ = 0x0001,
        OP_FIRM_EEPROM_INFO_REQ = 0x00E0,
        OP_FIRM_EEPROM_READ_REQ = 0x00E1,
        OP_FIRM_EEPROM_WRITE_REQ = 0x00E2,
        OP_FIRM_FLASH_CLEAR_REQ = 0x00E3,
        OP_FIRM_FLASH_READ_REQ = 0x00E4,
        OP_FIRM_FLASH_WRITE_REQ = 0x00E5,
        OP_FIRM_KEY_REQ = 0x00E6,
        OP_FIRM_RESET_REQ = 0x00E7
    };

    explicit CKestrelClientFirmware(int nTimeout);
    void SetName(const char* pszName) override;
    ~CKestrelClientFirmware() override;

    // -1 for a confirmation of 1 to 8 data bytes.
    int FirmOpen(uint32_t& nFirst, uint32_t& nSecond);
    int FirmKey();
    int FirmReset();
    int FirmFlashClear();
    // pPage: exactly FIRMWARE_PAGE_SIZE bytes.
    int FirmFlashWrite(uint16_t nPage, const char* pPage);
    // pBuffer: at least FIRMWARE_PAGE_SIZE bytes; nCount the bytes the device
    // returned (at most a page), which may be fewer than a page.
    int FirmFlashRead(uint16_t nPage, char* pBuffer, int& nCount);
    int FirmEepromInfo(uint32_t& nValue);
    // Failures carry ERR_EEPROM_FLAG; a range outside the 16-bit EEPROM
    // address space is refused with ERR_INVALID_PARAMETER before sending.
    int FirmEepromRead(int nOffset, char* pBuffer, unsigned int nLength, int& nCount);
    int FirmEepromWrite(int nOffset, const char* pData, int nLength);

    // Fails (and writes nothing) unless the whole 256-byte block was read.
    int ReadDeviceInfo(CDeviceInfo& oInfo);
    int WriteDeviceInfo(CDeviceInfo& oInfo);

protected:
    CZymTrace m_oFirmwareTrace;

private:
    int ReadInfoBlock(std::string& sBlock);
};

#endif
