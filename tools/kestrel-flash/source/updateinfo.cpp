#include "updateinfo.h"

#include <libintl.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "kestrelerrors.h"

namespace
{
const char METADATA_PREFIX[] = ";KESTREL";
// sizeof counts the terminating NUL, so subtracting 1 leaves exactly the eight characters of
// ";KESTREL".
const size_t METADATA_PREFIX_LENGTH = sizeof(METADATA_PREFIX) - 1;
const std::string KEY_VERSION = ";KESTREL-Ver=";
const std::string KEY_DESTINATION = ";KESTREL-Dest=";
const std::string KEY_DESCRIPTION = ";KESTREL-Desc=";
const std::string KEY_TYPE = ";KESTREL-Type=";

bool StartsWith(const std::string& sLine, const std::string& sKey)
{
    // When the line is shorter than the key, compare uses only the shorter part and reports
    // inequality, so short lines never read out of range.
    return sLine.compare(0, sKey.size(), sKey) == 0;
}

// atoi's reading (blanks, sign, digits; nothing gives 0), but without its
// undefined overflow: an out-of-range number saturates.
long ParseDecimal(const std::string& sText)
{
    // strtol returns LONG_MAX or LONG_MIN on overflow. A text with no digits, such as "x", gives
    // 0, which IsDeviceType then rejects.
    return std::strtol(sText.c_str(), nullptr, 10);
}
}

CUpdateInfo::CUpdateInfo() : CUpdateInfo(std::string(), TYPE_NONE, std::string()) {}

CUpdateInfo::CUpdateInfo(const std::string& sVersion, int nType, const std::string& sDescription)
    : m_oTrace("CUpdateInfo", "", nullptr), m_sVersion(sVersion), m_sDescription(sDescription), m_nType(nType),
      m_nDestination(DESTINATION_UNKNOWN), m_bDeviceTypeSearched(false)
{
}

void CUpdateInfo::SetName(const char* pszName) { m_oTrace.SetInstanceName(pszName, nullptr); }

CUpdateInfo::~CUpdateInfo() {}

bool CUpdateInfo::Write(std::ostream& oStream)
{
    // This line is written even for DESTINATION_UNKNOWN. When read back it matches the prefix but
    // none of the keys, so ParseMetadata ignores it.
    oStream << METADATA_PREFIX << "=" << GetDeviceTypeName(m_nDestination);
    WriteLineEnd(oStream);
    // Older files carry only the line above, which the reader ignores; the
    // number lets a saved image reopen with its destination.
    if (IsDeviceType(m_nDestination))
    {
        oStream << KEY_DESTINATION << m_nDestination;
        WriteLineEnd(oStream);
    }
    oStream << KEY_VERSION << m_sVersion;
    WriteLineEnd(oStream);
    oStream << KEY_DESCRIPTION << m_sDescription;
    WriteLineEnd(oStream);
    // TYPE_NONE writes no type line, so a later read leaves the reader's type as it was.
    if (m_nType == TYPE_FLASH || m_nType == TYPE_EEPROM)
    {
        oStream << KEY_TYPE << (m_nType == TYPE_FLASH ? "FLASH" : "EEPROM");
        WriteLineEnd(oStream);
    }
    return CHexfileIntel::Write(oStream);
}

bool CUpdateInfo::Read(std::istream& oStream)
{
    m_bDeviceTypeSearched = false;
    m_sErrorText.clear();
    // The read fails both when the HEX parse fails and when it succeeds with zero total bytes.
    if (CHexfileIntel::Read(oStream) && GetTotalSize() > 0)
        return true;
    // An empty file fails in the reader without a reason of its own.
    if (m_sErrorText.empty())
        m_sErrorText = gettext("The update file holds no firmware data.");
    return false;
}

bool CUpdateInfo::ParseLine(const std::string& sLine, CByteMap& oMap, uint32_t* pExtendedAddress)
{
    // A metadata line always reports success, so a bad value never fails the whole parse.
    if (sLine.compare(0, METADATA_PREFIX_LENGTH, METADATA_PREFIX) != 0)
        return CHexfileIntel::ParseLine(sLine, oMap, pExtendedAddress);
    // A CR LF file read without the CR removed would carry it into the values.
    if (!sLine.empty() && sLine.back() == '\r')
        ParseMetadata(sLine.substr(0, sLine.size() - 1));
    else
        ParseMetadata(sLine);
    return true;
}

void CUpdateInfo::ParseMetadata(const std::string& sLine)
{
    // The keys differ after ";KESTREL-" and none is a prefix of another, so a line matches at most
    // one of these checks.
    if (StartsWith(sLine, KEY_VERSION))
        m_sVersion = sLine.substr(KEY_VERSION.size());
    if (StartsWith(sLine, KEY_DESTINATION))
    {
        long nValue = ParseDecimal(sLine.substr(KEY_DESTINATION.size()));
        // Out-of-range values such as 0, 10, negative or saturated numbers leave the destination
        // unchanged.
        if (IsDeviceType(nValue))
            m_nDestination = static_cast<int>(nValue);
    }
    if (StartsWith(sLine, KEY_DESCRIPTION))
        m_sDescription = sLine.substr(KEY_DESCRIPTION.size());
    if (StartsWith(sLine, KEY_TYPE) && sLine.size() > KEY_TYPE.size())
    {
        // Only the first character is checked: "FLASH" gives flash, "EEPROM" gives EEPROM, and any
        // other letter keeps the current type.
        char cType = sLine[KEY_TYPE.size()];
        if (cType == 'F')
            m_nType = TYPE_FLASH;
        else if (cType == 'E')
            m_nType = TYPE_EEPROM;
    }
}

std::string CUpdateInfo::GetDisplayName() const
{
    // For example, version "2.1" gives the destination's name followed by " V2.1".
    return GetDeviceTypeName(m_nDestination) + " V" + m_sVersion;
}

// Types are 1 through 9. DESTINATION_UNKNOWN (10) lies outside this range.
bool CUpdateInfo::IsDeviceType(long nType) { return nType >= 1 && nType <= 9; }

bool CUpdateInfo::HasDeviceMarker(int nType) const
{
    if (!IsDeviceType(nType))
        return false;
    const std::string sMarker = "<h1>" + GetDeviceTypeName(nType) + " Copyright</h1>";
    for (const auto& pBlock : m_oBlocks)
    {
        const unsigned char* pBegin = pBlock->m_pData;
        const unsigned char* pEnd = pBegin + pBlock->m_nLength;
        // The predicate compares bytes as unsigned char against the char marker. Each block is
        // searched on its own, so a marker split across two blocks is not found.
        if (std::search(pBegin, pEnd, sMarker.begin(), sMarker.end(),
                        [](unsigned char cData, char cMarker) { return cData == static_cast<unsigned char>(cMarker); })
            != pEnd)
            return true;
    }
    return false;
}

int CUpdateInfo::GetDeviceType()
{
    // The cached answer holds until Read clears the flag.
    if (m_bDeviceTypeSearched)
        return m_nDestination;
    m_bDeviceTypeSearched = true;
    // The stored destination is tried first, so it wins when the data holds several markers.
    if (HasDeviceMarker(m_nDestination))
        return m_nDestination;
    // Otherwise the lowest-numbered type with a marker is taken. When no type has one, the
    // destination stays as read.
    for (int nType = 1; nType <= 9; ++nType)
    {
        if (nType != m_nDestination && HasDeviceMarker(nType))
        {
            m_nDestination = nType;
            break;
        }
    }
    return m_nDestination;
}
