// Any input to the update file reader: the Intel HEX image holds to what the
// other hex readers hold to; the metadata are what the ";KESTREL" lines say
// (checked against a plain reading of the lines); the device-type marker
// search keeps a confirmed destination or finds the first marked type, once;
// and a read file survives a write and a second read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "../../common/tests/hexfilefuzzcheck.h"
#include "updateinfo.h"

namespace
{
// The metadata as the update file defines them, read line by line.
struct CMetadata
{
    std::string m_sVersion;
    std::string m_sDescription;
    int m_nType = CUpdateInfo::TYPE_NONE;
    int m_nDestination = CUpdateInfo::DESTINATION_UNKNOWN;
};

bool StartsWith(const std::string& sLine, const char* pszKey)
{
    return sLine.compare(0, std::char_traits<char>::length(pszKey), pszKey) == 0;
}

// atoi's reading, told only whether it gives a device type 1 to 9.
int DeviceTypeOf(const std::string& sText)
{
    size_t i = 0;
    while (i < sText.size() && (sText[i] == ' ' || (sText[i] >= '\t' && sText[i] <= '\r')))
        ++i;
    bool bNegative = false;
    if (i < sText.size() && (sText[i] == '+' || sText[i] == '-'))
        bNegative = sText[i++] == '-';
    long nValue = 0;
    for (; i < sText.size() && sText[i] >= '0' && sText[i] <= '9' && nValue < 100; ++i)
        nValue = nValue * 10 + (sText[i] - '0');
    return !bNegative && nValue >= 1 && nValue <= 9 ? static_cast<int>(nValue) : 0;
}

CMetadata ReadMetadata(const std::string& sText)
{
    CMetadata oMetadata;
    std::istringstream oStream(sText);
    std::string sLine;
    while (std::getline(oStream, sLine))
    {
        // The text-mode reader drops the CR before a line feed; the metadata
        // reader drops one more at the line's end.
        if (!oStream.eof() && !sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        if (!StartsWith(sLine, ";KESTREL"))
            continue;
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        if (StartsWith(sLine, ";KESTREL-Ver="))
            oMetadata.m_sVersion = sLine.substr(13);
        if (StartsWith(sLine, ";KESTREL-Dest=") && DeviceTypeOf(sLine.substr(14)) != 0)
            oMetadata.m_nDestination = DeviceTypeOf(sLine.substr(14));
        if (StartsWith(sLine, ";KESTREL-Desc="))
            oMetadata.m_sDescription = sLine.substr(14);
        if (StartsWith(sLine, ";KESTREL-Type=") && sLine.size() > 14 && (sLine[14] == 'F' || sLine[14] == 'E'))
            oMetadata.m_nType = sLine[14] == 'F' ? CUpdateInfo::TYPE_FLASH : CUpdateInfo::TYPE_EEPROM;
    }
    return oMetadata;
}

bool IsDeviceType(int nType)
{
    return nType >= 1 && nType <= 9;
}

// The marker search: a destination whose marker is present stays, else the
// first type with a marker wins, else the destination stays; a second call
// gives the same.
void CheckDeviceType(CUpdateInfo& oInfo)
{
    if (oInfo.HasDeviceMarker(0) || oInfo.HasDeviceMarker(CUpdateInfo::DESTINATION_UNKNOWN) ||
        oInfo.HasDeviceMarker(-1))
        std::abort();
    const int nBefore = oInfo.GetDestination();
    int nExpected = nBefore;
    if (!oInfo.HasDeviceMarker(nBefore))
    {
        for (int nType = 1; nType <= 9; ++nType)
        {
            if (nType != nBefore && oInfo.HasDeviceMarker(nType))
            {
                nExpected = nType;
                break;
            }
        }
    }
    if (oInfo.GetDeviceType() != nExpected || oInfo.GetDestination() != nExpected ||
        oInfo.GetDeviceType() != nExpected)
        std::abort();
}

// Values the reader gives back unchanged: none ends with a CR, which the
// metadata reader drops.
bool SurvivesRewrite(const std::string& sValue)
{
    return sValue.empty() || sValue.back() != '\r';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CheckHexfileRead<CUpdateInfo>(pData, nSize);

    const std::string sInput(reinterpret_cast<const char*>(pData), nSize);
    CUpdateInfo oInfo;
    std::istringstream oInput(sInput);
    const bool bRead = oInfo.Read(oInput);
    if (oInfo.GetType() < CUpdateInfo::TYPE_NONE || oInfo.GetType() > CUpdateInfo::TYPE_EEPROM ||
        (!IsDeviceType(oInfo.GetDestination()) && oInfo.GetDestination() != CUpdateInfo::DESTINATION_UNKNOWN) ||
        oInfo.GetVersion().find('\n') != std::string::npos || oInfo.GetDescription().find('\n') != std::string::npos)
        std::abort();
    if (!bRead)
    {
        // Failed: with a reason, and without data.
        if (oInfo.GetErrorText().empty() || oInfo.GetTotalSize() != 0)
            std::abort();
        return 0;
    }
    // Read through: every line was read, so the metadata are those of all lines.
    const CMetadata oExpected = ReadMetadata(sInput);
    if (oInfo.GetVersion() != oExpected.m_sVersion || oInfo.GetDescription() != oExpected.m_sDescription ||
        oInfo.GetType() != oExpected.m_nType || oInfo.GetDestination() != oExpected.m_nDestination ||
        oInfo.GetTotalSize() <= 0)
        std::abort();

    CheckDeviceType(oInfo);
    if (oInfo.GetDisplayName().find(" V" + oInfo.GetVersion()) == std::string::npos)
        std::abort();

    // Written and read again: the same data and metadata, and the destination
    // the search settled on.
    std::ostringstream oOutput;
    if (!oInfo.Write(oOutput))
        std::abort();
    CUpdateInfo oCopy;
    std::istringstream oWritten(oOutput.str());
    if (!oCopy.Read(oWritten) || oCopy.GetBlocks().size() != oInfo.GetBlocks().size() ||
        !(*oCopy.GetBlocks().front() == *oInfo.GetBlocks().front()) || oCopy.GetType() != oInfo.GetType() ||
        oCopy.GetDestination() != oInfo.GetDestination())
        std::abort();
    if ((SurvivesRewrite(oInfo.GetVersion()) && oCopy.GetVersion() != oInfo.GetVersion()) ||
        (SurvivesRewrite(oInfo.GetDescription()) && oCopy.GetDescription() != oInfo.GetDescription()))
        std::abort();
    return 0;
}
