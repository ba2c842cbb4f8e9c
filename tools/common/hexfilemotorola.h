// Motorola S-record files: S1, S2 and S3 data records, each checked by its
// checksum; S0, S5 and S7 to S9 are skipped; data up to 1 MiB.
#ifndef HEXFILEMOTOROLA_H
#define HEXFILEMOTOROLA_H

#include <cstdint>
#include <string>

#include "hexfile.h"

class CHexfileMotorola : public CHexfile
{
public:
    CHexfileMotorola();
    void SetName(const char* pszName) override;
    ~CHexfileMotorola() override;
    // Writes S1, S2 or S3 data records of up to 16 bytes, chosen by address;
    // no header, count or end record.
    bool Write(std::ostream& oStream) override;
    bool Read(std::istream& oStream) override;
    // One line: true when accepted; false with the error text set.
    virtual bool ParseLine(const std::string& sLine, CByteMap& oMap);

protected:
    // The format class's own handle; CHexfile's handle stays with Load/Save.
    CZymTrace m_oTrace;

private:
    bool ParseDataRecord(const std::string& sLine, int nType, CByteMap& oMap);
    // At most 16 bytes.
    static void WriteDataRecord(std::ostream& oStream, uint32_t nAddress, const unsigned char* pData, uint32_t nLength);
};

#endif
