// The flash tool's update file: Intel HEX records with ";KESTREL-" metadata
// lines for the version, description, image type and destination device.
#ifndef UPDATEINFO_H
#define UPDATEINFO_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "hexfileintel.h"
#include "zymtrace.h"

class CUpdateInfo : public CHexfileIntel
{
public:
    enum
    {
        TYPE_NONE = -1,
        TYPE_FLASH = 0,
        TYPE_EEPROM = 1
    };
    // Destination for an image meant for no known device type.
    static constexpr int DESTINATION_UNKNOWN = 10;

    CUpdateInfo();
    CUpdateInfo(const std::string& sVersion, int nType, const std::string& sDescription);

    void SetName(const char* pszName) override;
    ~CUpdateInfo() override;
    bool Write(std::ostream& oStream) override;
    // Fails on a file without data, with a text saying so: an empty image
    // must never reach a device.
    bool Read(std::istream& oStream) override;
    bool ParseLine(const std::string& sLine, CByteMap& oMap, uint32_t* pExtendedAddress) override;

    const std::string& GetVersion() const { return m_sVersion; }
    const std::string& GetDescription() const { return m_sDescription; }
    int GetType() const { return m_nType; }
    int GetDestination() const { return m_nDestination; }
    std::string GetDisplayName() const;

    // True when a block holds "<h1>" + the type's name + " Copyright</h1>".
    bool HasDeviceMarker(int nType) const;
    // The destination, confirmed or found by the marker search, which runs
    // at most once per Read.
    int GetDeviceType();

protected:
    CZymTrace m_oTrace;
    std::string m_sVersion;
    std::string m_sDescription;
    int m_nType;
    int m_nDestination;
    bool m_bDeviceTypeSearched;

private:
    void ParseMetadata(const std::string& sLine);
    static bool IsDeviceType(long nType);
};

#endif
