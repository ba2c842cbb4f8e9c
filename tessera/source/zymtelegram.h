// Framed telegrams and the trace monitor protocol spoken over them.
//
// A frame is a begin marker, a signed payload length N, N payload bytes and an
// end marker, all integers 32-bit little-endian. A trace telegram's payload
// starts with its message type. Frames come from any peer on the network, so
// every read checks its bounds in a type that cannot wrap, and nothing is
// allocated by a count taken from the wire before the bytes are known to be
// there.
#ifndef ZYMTELEGRAM_H
#define ZYMTELEGRAM_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CZymTelegram
{
public:
    // Building: empty payload, valid.
    CZymTelegram(uint32_t nBeginMarker, uint32_t nEndMarker);
    // Parsing: one frame from the start of the data; bytes after it are
    // ignored.
    CZymTelegram(uint32_t nBeginMarker, uint32_t nEndMarker, const char* pData, int nLength);
    virtual ~CZymTelegram();

    virtual bool IsValid() const;
    virtual void Rewind();

    // The whole frame; empty when a marker is 0 or the telegram is invalid.
    std::string Serialize() const;

    void AddInt(uint32_t nValue);
    void AddBytes(const std::string& sBytes);

    bool ReadIntAt(int& nValue, int nPosition) const;
    bool ReadBytesAt(std::string& sBytes, int nPosition, unsigned int nCount) const;
    bool ReadInt(int& nValue);
    bool ReadString(std::string& sText);

    const std::string& GetPayload() const { return m_sPayload; }
    int GetPayloadLength() const { return m_nPayloadLength; }
    // Length field + 12, in 64 bits: the field of a rejected frame may be
    // anything.
    int64_t GetTotalLength() const;

    // The whole length of the frame that starts the data, for cutting frames
    // from a byte stream: 0 while the marker and length field are not all
    // there yet, -1 when the data cannot start a frame (another begin marker,
    // a negative length).
    static int64_t FrameLengthAt(uint32_t nBeginMarker, const char* pData, size_t nLength);

protected:
    // A u32 count followed by the bytes.
    void AddString(const std::string& sText);

    int m_nReadPosition;
    uint32_t m_nBeginMarker;
    uint32_t m_nEndMarker;
    std::string m_sPayload;
    int m_nPayloadLength;
    bool m_bValid;
};

enum
{
    OP_TRACE_LOGIN_REQ = 0x1000100,
    OP_TRACE_LOGIN_RSP = 0x2000100,
    OP_TRACE_START_REQ = 0x1000200,
    OP_TRACE_START_RSP = 0x2000200,
    OP_TRACE_STOP_REQ = 0x1000300,
    OP_TRACE_STOP_RSP = 0x2000300,
    OP_TRACE_APPINFO_REQ = 0x1000400,
    OP_TRACE_APPINFO_RSP = 0x2000400,
    OP_TRACE_ENTRY = 0x1000500,
    OP_TRACE_ENTRY_ACK = 0x2000500,
    OP_TRACE_SUBSCRIBE_REQ = 0x1000600,
    OP_TRACE_SUBSCRIBE_RSP = 0x2000600,
    OP_TRACE_SOURCELIST_REQ = 0x1000700,
    OP_TRACE_SOURCELIST_RSP = 0x2000700,
    OP_TRACE_SUBSCRIBE_NAME_REQ = 0x1000800,
    OP_TRACE_SUBSCRIBE_NAME_RSP = 0x2000800,
    OP_TRACE_SOURCENAME_REQ = 0x1000900,
    OP_TRACE_SOURCENAME_RSP = 0x2000900
};

const uint32_t TRACE_TELEGRAM_BEGIN = 0x65666665;
const uint32_t TRACE_TELEGRAM_END = 0x66656566;

// {source id, level mask} pairs of a subscription.
typedef std::vector<std::pair<uint32_t, uint32_t>> CZymTelegramLevelList;
// {source id, source name} pairs of a source list.
typedef std::vector<std::pair<uint32_t, std::string>> CZymTelegramSourceList;

class CZymTraceTelegram : public CZymTelegram
{
public:
    CZymTraceTelegram();
    CZymTraceTelegram(const char* pData, int nLength);
    ~CZymTraceTelegram() override;

    // A valid frame whose type is 0 or a message type of the protocol.
    bool IsValid() const override;
    // Sequential reads start just after the type.
    void Rewind() override;

    // The first u32 of the payload; 0 for a shorter payload.
    uint32_t GetType() const;

    // Each message is one Make call on a freshly built telegram.
    void MakeEmpty(uint32_t nType);
    void MakeWithValue(uint32_t nType, uint32_t nValue);
    void MakeWithText(uint32_t nType, const std::string& sText);
    void MakeIdText(uint32_t nType, uint32_t nId, const std::string& sText);
    void MakeNameMask(uint32_t nType, const std::string& sName, uint32_t nMask);
    void MakeEntry(uint32_t nType, uint32_t nId, uint32_t nLevel, const std::string& sText);
    void MakeLevelList(uint32_t nType, const CZymTelegramLevelList& oList);
    void MakeSourceList(uint32_t nType, const CZymTelegramSourceList& oList);
    void MakeLoginRequest(const std::string& sUser, const std::string& sPassword);
};

#endif
