// Framed telegrams and the trace monitor protocol.
#include "zymtelegram.h"

#include <algorithm>
#include <climits>

namespace
{

// Begin marker, length field and end marker, four bytes each.
const int FRAME_OVERHEAD = 12;
// The length field is a signed 32-bit value and the whole frame must stay
// countable in it.
const int64_t MAX_PAYLOAD = INT32_MAX - FRAME_OVERHEAD;

uint32_t GetU32(const char* pData)
{
    // Bytes are read unsigned so a high bit does not sign-extend; the bytes 01 02 00 00 give 0x201
    // = 513.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutU32(std::string& sOut, uint32_t nValue)
{
    // Least significant byte first, the inverse of GetU32.
    const char ac[4] = {static_cast<char>(nValue & 0xFF), static_cast<char>((nValue >> 8) & 0xFF),
                        static_cast<char>((nValue >> 16) & 0xFF), static_cast<char>((nValue >> 24) & 0xFF)};
    sOut.append(ac, 4);
}

// The message types that IsValid accepts besides 0.
const uint32_t s_anTraceTypes[] = {
    OP_TRACE_LOGIN_REQ,      OP_TRACE_LOGIN_RSP,         OP_TRACE_START_REQ,          OP_TRACE_START_RSP,
    OP_TRACE_STOP_REQ,       OP_TRACE_STOP_RSP,          OP_TRACE_APPINFO_REQ,        OP_TRACE_APPINFO_RSP,
    OP_TRACE_ENTRY,          OP_TRACE_ENTRY_ACK,         OP_TRACE_SUBSCRIBE_REQ,      OP_TRACE_SUBSCRIBE_RSP,
    OP_TRACE_SOURCELIST_REQ, OP_TRACE_SOURCELIST_RSP,    OP_TRACE_SUBSCRIBE_NAME_REQ, OP_TRACE_SUBSCRIBE_NAME_RSP,
    OP_TRACE_SOURCENAME_REQ, OP_TRACE_SOURCENAME_RSP};

} // namespace

CZymTelegram::CZymTelegram(uint32_t nBeginMarker, uint32_t nEndMarker)
    : m_nReadPosition(0), m_nBeginMarker(nBeginMarker), m_nEndMarker(nEndMarker), m_nPayloadLength(0),
      m_bValid(true)
{
}

CZymTelegram::CZymTelegram(uint32_t nBeginMarker, uint32_t nEndMarker, const char* pData, int nLength)
    : m_nReadPosition(0), m_nBeginMarker(0), m_nEndMarker(0), m_nPayloadLength(0), m_bValid(false)
{
    // The telegram starts invalid with zero markers, so a rejected frame serialises to nothing.
    // Null or negative input counts as empty and then fails the overhead check.
    if (!pData || nLength < 0)
        nLength = 0;
    if (nLength >= 4)
    {
        m_nBeginMarker = GetU32(pData);
        m_bValid = (m_nBeginMarker == nBeginMarker);
    }
    // The field is taken as signed: a value of 0x80000000 or above becomes negative and is
    // rejected below.
    if (nLength >= 8)
        m_nPayloadLength = static_cast<int>(GetU32(pData + 4));
    const int64_t N = m_nPayloadLength;
    // All of this is checked in 64 bits. Example: 20 bytes with a field of 8 pass (8 <= 20 - 12),
    // and the end marker is read at offset 16; a field of 9 is rejected. Fewer than 12 bytes
    // always fail.
    if (nLength < FRAME_OVERHEAD || N < 0 || N > int64_t(nLength) - FRAME_OVERHEAD)
    {
        m_bValid = false;
        return;
    }
    // The end marker sits right after the payload; any bytes after it are not looked at.
    m_nEndMarker = GetU32(pData + 8 + N);
    m_sPayload.assign(pData + 8, static_cast<size_t>(N));
    // A wrong begin marker has already cleared the flag; the payload is still kept.
    m_bValid = m_bValid && (m_nEndMarker == nEndMarker);
}

CZymTelegram::~CZymTelegram()
{
}

bool CZymTelegram::IsValid() const
{
    return m_bValid;
}

void CZymTelegram::Rewind()
{
    m_nReadPosition = 0;
}

std::string CZymTelegram::Serialize() const
{
    std::string sFrame;
    if (m_nBeginMarker == 0 || m_nEndMarker == 0 || !m_bValid)
        return sFrame;
    sFrame.reserve(m_sPayload.size() + FRAME_OVERHEAD);
    PutU32(sFrame, m_nBeginMarker);
    // For a built telegram the field equals the payload size, which AddBytes keeps in step.
    PutU32(sFrame, static_cast<uint32_t>(m_nPayloadLength));
    sFrame += m_sPayload;
    PutU32(sFrame, m_nEndMarker);
    return sFrame;
}

void CZymTelegram::AddInt(uint32_t nValue)
{
    std::string sBytes;
    PutU32(sBytes, nValue);
    AddBytes(sBytes);
}

void CZymTelegram::AddBytes(const std::string& sBytes)
{
    // A payload that no length field can describe would be sent cut short:
    // refuse it, and the telegram no longer serialises.
    if (int64_t(m_sPayload.size()) + int64_t(sBytes.size()) > MAX_PAYLOAD)
    {
        m_bValid = false;
        return;
    }
    m_sPayload += sBytes;
    m_nPayloadLength = static_cast<int>(m_sPayload.size());
}

void CZymTelegram::AddString(const std::string& sText)
{
    // Refused before the count is added, so an oversized text leaves neither its count nor its
    // bytes in the payload.
    if (int64_t(sText.size()) > MAX_PAYLOAD)
    {
        m_bValid = false;
        return;
    }
    AddInt(static_cast<uint32_t>(sText.size()));
    AddBytes(sText);
}

bool CZymTelegram::ReadIntAt(int& nValue, int nPosition) const
{
    // Position and size are compared in 64 bits: a payload of 6 bytes at position 3 leaves 3 bytes
    // and fails.
    if (nPosition < 0 || int64_t(m_sPayload.size()) - nPosition < 4)
        return false;
    nValue = static_cast<int>(GetU32(m_sPayload.data() + nPosition));
    return true;
}

bool CZymTelegram::ReadBytesAt(std::string& sBytes, int nPosition, unsigned int nCount) const
{
    // The position may equal the size, and reading 0 bytes there succeeds; the count is checked
    // against what remains before anything is copied.
    if (nPosition < 0 || int64_t(nPosition) > int64_t(m_sPayload.size()) ||
        int64_t(nCount) > int64_t(m_sPayload.size()) - nPosition)
        return false;
    sBytes.assign(m_sPayload, static_cast<size_t>(nPosition), nCount);
    return true;
}

bool CZymTelegram::ReadInt(int& nValue)
{
    if (!ReadIntAt(nValue, m_nReadPosition))
        return false;
    // The position moves only on success, so a failed read leaves it where it was.
    m_nReadPosition += 4;
    return true;
}

bool CZymTelegram::ReadString(std::string& sText)
{
    int nCount = 0;
    if (!ReadInt(nCount))
        return false;
    // The count comes from the payload; taken as unsigned, -1 becomes 4294967295 and fails the
    // bounds check instead of allocating. On failure the count's 4 bytes stay consumed.
    if (!ReadBytesAt(sText, m_nReadPosition, static_cast<unsigned int>(nCount)))
        return false;
    m_nReadPosition += static_cast<int>(static_cast<unsigned int>(nCount));
    return true;
}

int64_t CZymTelegram::GetTotalLength() const
{
    return int64_t(m_nPayloadLength) + FRAME_OVERHEAD;
}

int64_t CZymTelegram::FrameLengthAt(uint32_t nBeginMarker, const char* pData, size_t nLength)
{
    // With fewer than 4 bytes nothing can be checked yet. Example: 6 bytes starting with the
    // marker give 0; 8 bytes with a field of 100 give 112.
    if (nLength >= 4 && GetU32(pData) != nBeginMarker)
        return -1;
    if (nLength < 8)
        return 0;
    int32_t nPayload = static_cast<int32_t>(GetU32(pData + 4));
    // A field of 0x80000000 or above reads as negative and gives -1.
    return nPayload < 0 ? -1 : int64_t(nPayload) + FRAME_OVERHEAD;
}

CZymTraceTelegram::CZymTraceTelegram() : CZymTelegram(TRACE_TELEGRAM_BEGIN, TRACE_TELEGRAM_END)
{
    // Sequential reads skip the 4-byte type, which GetType reads at offset 0.
    m_nReadPosition = 4;
}

CZymTraceTelegram::CZymTraceTelegram(const char* pData, int nLength)
    : CZymTelegram(TRACE_TELEGRAM_BEGIN, TRACE_TELEGRAM_END, pData, nLength)
{
    m_nReadPosition = 4;
}

CZymTraceTelegram::~CZymTraceTelegram()
{
}

bool CZymTraceTelegram::IsValid() const
{
    if (!CZymTelegram::IsValid())
        return false;
    const uint32_t nType = GetType();
    // A payload shorter than 4 bytes has type 0, so it passes on the frame check alone.
    return nType == 0 || std::find(std::begin(s_anTraceTypes), std::end(s_anTraceTypes), nType) !=
                             std::end(s_anTraceTypes);
}

void CZymTraceTelegram::Rewind()
{
    m_nReadPosition = 4;
}

uint32_t CZymTraceTelegram::GetType() const
{
    int nType = 0;
    return ReadIntAt(nType, 0) ? static_cast<uint32_t>(nType) : 0;
}

// Make calls only append: on a telegram that already holds a payload, the message lands after it.
void CZymTraceTelegram::MakeEmpty(uint32_t nType)
{
    AddInt(nType);
}

void CZymTraceTelegram::MakeWithValue(uint32_t nType, uint32_t nValue)
{
    AddInt(nType);
    AddInt(nValue);
}

void CZymTraceTelegram::MakeWithText(uint32_t nType, const std::string& sText)
{
    AddInt(nType);
    AddString(sText);
}

void CZymTraceTelegram::MakeIdText(uint32_t nType, uint32_t nId, const std::string& sText)
{
    AddInt(nType);
    AddInt(nId);
    AddString(sText);
}

void CZymTraceTelegram::MakeNameMask(uint32_t nType, const std::string& sName, uint32_t nMask)
{
    AddInt(nType);
    AddString(sName);
    AddInt(nMask);
}

void CZymTraceTelegram::MakeEntry(uint32_t nType, uint32_t nId, uint32_t nLevel, const std::string& sText)
{
    AddInt(nType);
    AddInt(nId);
    AddInt(nLevel);
    AddString(sText);
}

void CZymTraceTelegram::MakeLevelList(uint32_t nType, const CZymTelegramLevelList& oList)
{
    AddInt(nType);
    // The count comes first as a u32, then a source id and a level mask for each pair.
    AddInt(static_cast<uint32_t>(oList.size()));
    for (const auto& oPair : oList)
    {
        AddInt(oPair.first);
        AddInt(oPair.second);
    }
}

void CZymTraceTelegram::MakeSourceList(uint32_t nType, const CZymTelegramSourceList& oList)
{
    AddInt(nType);
    AddInt(static_cast<uint32_t>(oList.size()));
    for (const auto& oPair : oList)
    {
        AddInt(oPair.first);
        // Each name carries its own length prefix, so names of any length follow one another.
        AddString(oPair.second);
    }
}

void CZymTraceTelegram::MakeLoginRequest(const std::string& sUser, const std::string& sPassword)
{
    AddInt(OP_TRACE_LOGIN_REQ);
    AddString(sUser);
    AddString(sPassword);
}
