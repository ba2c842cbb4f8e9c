// Intel HEX files: data (00), end (01), extended segment (02) and extended
// linear (04) address records, each checked by its checksum; data up to 1 MiB.
#ifndef HEXFILEINTEL_H
#define HEXFILEINTEL_H

#include <cstdint>
#include <string>

#include "hexfile.h"

class CHexfileIntel : public CHexfile
{
public:
    CHexfileIntel();
    void SetName(const char* pszName) override;
    ~CHexfileIntel() override;
    // Writes 16-byte data records, an extended linear address record where
    // the upper 16 address bits change, and the end record.
    bool Write(std::ostream& oStream) override;
    // Reads the whole file, handing each line to the virtual ParseLine with
    // an extended address that starts at 0 and carries from line to line.
    bool Read(std::istream& oStream) override;
    // One line: true when accepted; false with the error text set. Comment
    // (';') and blank lines are accepted.
    virtual bool ParseLine(const std::string& sLine, CByteMap& oMap, uint32_t* pExtendedAddress);

protected:
    // The format class's own handle; CHexfile's handle stays with Load/Save.
    CZymTrace m_oTrace;

private:
    bool ParseRecord(const std::string& sLine, CByteMap& oMap, uint32_t* pExtendedAddress);
    static void WriteLinearAddressRecord(std::ostream& oStream, uint32_t nValue);
    // At most 16 bytes.
    static void WriteDataRecord(std::ostream& oStream, uint32_t nOffset, const unsigned char* pData, uint32_t nCount);
};

#endif
