// Frames and trace monitor telegrams, byte for byte.
#include "zymtelegram.h"

#include <climits>
#include <gtest/gtest.h>

namespace
{

// "65 66 66 65" -> the four bytes.
std::string Bytes(const char* pszHex)
{
    std::string sOut;
    std::string sDigits;
    // Spaces are dropped first, so separators may be single, doubled or missing. Each pair of hex
    // digits then becomes one byte, and a trailing odd digit is ignored.
    for (const char* p = pszHex; *p; ++p)
        if (*p != ' ')
            sDigits += *p;
    for (size_t i = 0; i + 1 < sDigits.size(); i += 2)
        sOut += static_cast<char>(std::stoi(sDigits.substr(i, 2), nullptr, 16));
    return sOut;
}

// A frame is a four-byte begin marker, a four-byte little-endian payload length, the payload, and
// a four-byte end marker. That makes 12 bytes around every payload.
const char* const BEGIN = "65 66 66 65 ";
const char* const END = " 66 65 65 66";

// Frame("00 00 00 00", "") yields exactly 12 bytes. The double space it leaves in the hex text is
// harmless, because Bytes skips spaces.
std::string Frame(const char* pszLength, const char* pszPayload)
{
    return Bytes((std::string(BEGIN) + pszLength + " " + pszPayload + END).c_str());
}

// One row per message: how to build it, plus the hex of the length field and the payload it must
// serialise to.
struct SMessageCase
{
    const char* pszName;
    void (*pfnBuild)(CZymTraceTelegram& oTelegram);
    const char* pszLength;
    const char* pszPayload;
};

// Each payload starts with its four-byte type; integers are little-endian; strings are a four-byte
// count followed by the raw bytes. For the login request the payload is 4 type + 4 + 3 for "usr" +
// 4 + 3 password bytes = 18, which is 0x12 in the length field.
const SMessageCase s_aMessages[] = {
    {"login request", [](CZymTraceTelegram& o) { o.MakeLoginRequest("usr", std::string("\x01\x60\x00", 3)); },
     "12 00 00 00", "00 01 00 01 03 00 00 00 75 73 72 03 00 00 00 01 60 00"},
    {"login reply", [](CZymTraceTelegram& o) { o.MakeWithValue(OP_TRACE_LOGIN_RSP, 3); }, "08 00 00 00",
     "00 01 00 02 03 00 00 00"},
    {"start request", [](CZymTraceTelegram& o) { o.MakeEmpty(OP_TRACE_START_REQ); }, "04 00 00 00",
     "00 02 00 01"},
    {"start reply", [](CZymTraceTelegram& o) { o.MakeEmpty(OP_TRACE_START_RSP); }, "04 00 00 00", "00 02 00 02"},
    {"stop request", [](CZymTraceTelegram& o) { o.MakeEmpty(OP_TRACE_STOP_REQ); }, "04 00 00 00", "00 03 00 01"},
    {"stop reply", [](CZymTraceTelegram& o) { o.MakeEmpty(OP_TRACE_STOP_RSP); }, "04 00 00 00", "00 03 00 02"},
    {"appinfo request", [](CZymTraceTelegram& o) { o.MakeEmpty(OP_TRACE_APPINFO_REQ); }, "04 00 00 00",
     "00 04 00 01"},
    {"appinfo reply", [](CZymTraceTelegram& o) { o.MakeWithText(OP_TRACE_APPINFO_RSP, "abc"); }, "0b 00 00 00",
     "00 04 00 02 03 00 00 00 61 62 63"},
    {"entry", [](CZymTraceTelegram& o) { o.MakeEntry(OP_TRACE_ENTRY, 0x01020304, 4, "x\ty"); }, "13 00 00 00",
     "00 05 00 01 04 03 02 01 04 00 00 00 03 00 00 00 78 09 79"},
    {"entry acknowledgement", [](CZymTraceTelegram& o) { o.MakeWithValue(OP_TRACE_ENTRY_ACK, 0xFFFFFFFF); },
     "08 00 00 00", "00 05 00 02 ff ff ff ff"},
    {"subscribe request",
     [](CZymTraceTelegram& o) { o.MakeLevelList(OP_TRACE_SUBSCRIBE_REQ, {{3, 4}, {0x100, 0x3F}}); },
     "18 00 00 00", "00 06 00 01 02 00 00 00 03 00 00 00 04 00 00 00 00 01 00 00 3f 00 00 00"},
    {"subscribe request, no pairs", [](CZymTraceTelegram& o) { o.MakeLevelList(OP_TRACE_SUBSCRIBE_REQ, {}); },
     "08 00 00 00", "00 06 00 01 00 00 00 00"},
    {"subscribe reply", [](CZymTraceTelegram& o) { o.MakeWithValue(OP_TRACE_SUBSCRIBE_RSP, 1); }, "08 00 00 00",
     "00 06 00 02 01 00 00 00"},
    {"source list request", [](CZymTraceTelegram& o) { o.MakeEmpty(OP_TRACE_SOURCELIST_REQ); }, "04 00 00 00",
     "00 07 00 01"},
    {"source list reply",
     [](CZymTraceTelegram& o) { o.MakeSourceList(OP_TRACE_SOURCELIST_RSP, {{1, "a/B"}, {2, ""}}); },
     "1b 00 00 00",
     "00 07 00 02 02 00 00 00 01 00 00 00 03 00 00 00 61 2f 42 02 00 00 00 00 00 00 00"},
    {"subscribe by name request", [](CZymTraceTelegram& o) { o.MakeNameMask(OP_TRACE_SUBSCRIBE_NAME_REQ, "*", 4); },
     "0d 00 00 00", "00 08 00 01 01 00 00 00 2a 04 00 00 00"},
    {"subscribe by name reply", [](CZymTraceTelegram& o) { o.MakeWithValue(OP_TRACE_SUBSCRIBE_NAME_RSP, 0); },
     "08 00 00 00", "00 08 00 02 00 00 00 00"},
    {"source name request", [](CZymTraceTelegram& o) { o.MakeWithValue(OP_TRACE_SOURCENAME_REQ, 9); },
     "08 00 00 00", "00 09 00 01 09 00 00 00"},
    {"source name reply", [](CZymTraceTelegram& o) { o.MakeIdText(OP_TRACE_SOURCENAME_RSP, 9, ""); },
     "0c 00 00 00", "00 09 00 02 09 00 00 00 00 00 00 00"},
};

TEST(TraceTelegram, EveryMessageByteForByteAndBack)
{
    for (const SMessageCase& o : s_aMessages)
    {
        SCOPED_TRACE(o.pszName);
        CZymTraceTelegram oBuilt;
        o.pfnBuild(oBuilt);
        const std::string sExpected = Frame(o.pszLength, o.pszPayload);
        // Each message is built, compared byte for byte, then parsed back from those bytes and
        // serialised again.
        EXPECT_EQ(sExpected, oBuilt.Serialize());
        EXPECT_TRUE(oBuilt.IsValid());
        EXPECT_EQ(int64_t(sExpected.size()), oBuilt.GetTotalLength());
        // The payload length is the total minus the 12 bytes of markers and length field.
        EXPECT_EQ(int(sExpected.size()) - 12, oBuilt.GetPayloadLength());

        CZymTraceTelegram oParsed(sExpected.data(), int(sExpected.size()));
        EXPECT_TRUE(oParsed.IsValid());
        EXPECT_EQ(oBuilt.GetType(), oParsed.GetType());
        EXPECT_EQ(oBuilt.GetPayload(), oParsed.GetPayload());
        EXPECT_EQ(sExpected, oParsed.Serialize());
    }
}

// Reads advance a cursor that starts just after the type.
TEST(TraceTelegram, FieldsReadInOrderAfterTheType)
{
    const std::string sLogin = Frame("12 00 00 00", "00 01 00 01 03 00 00 00 75 73 72 03 00 00 00 01 60 00");
    CZymTraceTelegram oLogin(sLogin.data(), int(sLogin.size()));
    std::string sUser, sPassword;
    EXPECT_EQ(uint32_t(OP_TRACE_LOGIN_REQ), oLogin.GetType());
    ASSERT_TRUE(oLogin.ReadString(sUser));
    ASSERT_TRUE(oLogin.ReadString(sPassword));
    EXPECT_EQ("usr", sUser);
    EXPECT_EQ(std::string("\x01\x60\x00", 3), sPassword);
    // Both strings have been consumed, so a third read finds nothing and fails.
    EXPECT_FALSE(oLogin.ReadString(sUser));
    // Rewind moves the cursor back to the first field after the type.
    oLogin.Rewind();
    ASSERT_TRUE(oLogin.ReadString(sUser));
    EXPECT_EQ("usr", sUser);

    CZymTraceTelegram oEntry;
    oEntry.MakeEntry(OP_TRACE_ENTRY, 7, 2, "line");
    int nId = 0, nLevel = 0;
    std::string sText;
    ASSERT_TRUE(oEntry.ReadInt(nId));
    ASSERT_TRUE(oEntry.ReadInt(nLevel));
    ASSERT_TRUE(oEntry.ReadString(sText));
    EXPECT_EQ(7, nId);
    EXPECT_EQ(2, nLevel);
    EXPECT_EQ("line", sText);
    EXPECT_FALSE(oEntry.ReadInt(nId));
    // The failed read left nId at its previous value.
    EXPECT_EQ(7, nId);

    // The base class reads from the payload's start.
    CZymTelegram oBase(1, 2);
    // Judging by the serialisation below, the constructor arguments become the begin and end
    // markers, written little-endian. AddBytes appends raw bytes with no count, so the payload is
    // 4 + 3 = 7 bytes.
    oBase.AddInt(0xAABBCCDD);
    oBase.AddBytes("xyz");
    int nValue = 0;
    ASSERT_TRUE(oBase.ReadInt(nValue));
    EXPECT_EQ(int(0xAABBCCDD), nValue);
    std::string sRest;
    // ReadBytesAt takes an offset into the payload, and it does not move the cursor.
    EXPECT_TRUE(oBase.ReadBytesAt(sRest, 4, 3));
    EXPECT_EQ("xyz", sRest);
    EXPECT_EQ(Bytes("01 00 00 00 07 00 00 00 dd cc bb aa 78 79 7a 02 00 00 00"), oBase.Serialize());
}

// The base IsValid checks the markers and the length. The trace IsValid also rejects an unknown
// type. GetType returns 0 whenever there are no four type bytes to read.
TEST(TraceTelegram, FrameChecks)
{
    const std::string sEmpty = Frame("00 00 00 00", "");
    struct SCase
    {
        const char* pszName;
        std::string sData;
        bool bFrameValid;
        bool bTraceValid;
        uint32_t nType;
    };
    const std::string sStart = Frame("04 00 00 00", "00 02 00 02");
    const SCase aCases[] = {
        {"empty frame", sEmpty, true, true, 0},
        {"payload shorter than a type", Frame("02 00 00 00", "00 02"), true, true, 0},
        {"type 0", Frame("04 00 00 00", "00 00 00 00"), true, true, 0},
        {"unknown type", Frame("04 00 00 00", "00 0a 00 01"), true, false, 0x1000a00},
        {"entry type with 0x1000000 bits swapped", Frame("04 00 00 00", "00 05 00 03"), true, false, 0x3000500},
        {"two frames: only the first", sStart + sEmpty, true, true, OP_TRACE_START_RSP},
        {"bytes after the frame", sStart + "garbage", true, true, OP_TRACE_START_RSP},
        {"length beyond the data", Frame("05 00 00 00", "00 02 00 02"), false, false, 0},
        {"length far beyond the data", Frame("ff ff ff 7f", "00 02 00 02"), false, false, 0},
        {"negative length", Frame("fc ff ff ff", "00 02 00 02"), false, false, 0},
        {"wrong begin marker", Bytes("65 66 66 64 00 00 00 00 66 65 65 66"), false, false, 0},
        {"wrong end marker", Bytes("65 66 66 65 00 00 00 00 66 65 65 67"), false, false, 0},
        {"end marker cut short", sEmpty.substr(0, 11), false, false, 0},
        {"begin marker only", sEmpty.substr(0, 4), false, false, 0},
        {"nothing", "", false, false, 0},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.pszName);
        CZymTraceTelegram oTelegram(o.sData.data(), int(o.sData.size()));
        // The qualified call skips the trace override and checks the frame alone.
        EXPECT_EQ(o.bFrameValid, oTelegram.CZymTelegram::IsValid());
        EXPECT_EQ(o.bTraceValid, oTelegram.IsValid());
        EXPECT_EQ(o.nType, oTelegram.GetType());
        if (!o.bFrameValid)
        {
            // A telegram parsed from an invalid frame serialises to nothing.
            EXPECT_EQ("", oTelegram.Serialize());
        }
    }

    // A null pointer and a negative size are rejected even though the marker bytes behind them
    // would be valid.
    CZymTraceTelegram oNull(nullptr, 12);
    EXPECT_FALSE(oNull.IsValid());
    CZymTraceTelegram oNegative(sEmpty.data(), -1);
    EXPECT_FALSE(oNegative.IsValid());
}

// The payload here is 11 bytes: the type, a count, and three text bytes.
TEST(TraceTelegram, ReadsNeverLeaveThePayload)
{
    // Type, then a string count of 10 with only 3 bytes behind it.
    const std::string sData = Frame("0b 00 00 00", "00 04 00 02 0a 00 00 00 61 62 63");
    CZymTraceTelegram oTelegram(sData.data(), int(sData.size()));
    ASSERT_TRUE(oTelegram.IsValid());
    std::string sText = "unchanged";
    // A failed read leaves the output string untouched.
    EXPECT_FALSE(oTelegram.ReadString(sText));
    EXPECT_EQ("unchanged", sText);
    // The count was read: the next read starts at the bytes behind it.
    EXPECT_TRUE(oTelegram.ReadBytesAt(sText, 8, 3));
    EXPECT_EQ("abc", sText);

    std::string sBytes = "kept";
    int nValue = 17;
    struct SRange
    {
        int nPosition;
        unsigned int nCount;
        bool bFits;
    };
    // A range fits only when the position is at least 0 and position + count is at most 11. So
    // {11, 0} is an empty read at the very end, while {12, 0} starts beyond it. {INT_MAX,
    // UINT_MAX} and {8, 0xFFFFFFF8} would wrap in 32-bit arithmetic, and they must still be
    // refused.
    const SRange aRanges[] = {
        {0, 11, true},   {8, 3, true},         {11, 0, true},         {11, 1, false},       {12, 0, false},
        {-1, 1, false},  {INT_MIN, 4, false},  {INT_MAX, 0, false},   {4, UINT_MAX, false}, {8, 0xFFFFFFF8u, false},
        {0, 12, false},  {INT_MAX, UINT_MAX, false},
    };
    for (const SRange& o : aRanges)
    {
        sBytes = "kept";
        EXPECT_EQ(o.bFits, oTelegram.ReadBytesAt(sBytes, o.nPosition, o.nCount)) << o.nPosition << " " << o.nCount;
        // A refused read keeps "kept", which is 4 characters.
        EXPECT_EQ(o.bFits ? o.nCount : 4u, sBytes.size());
    }
    // An int needs 4 bytes, so 8 + 4 = 12 > 11 fails. Position 7 is the last start that fits.
    for (int nPosition : {8, 9, 11, 12, -1, -4, INT_MIN, INT_MAX})
        EXPECT_FALSE(oTelegram.ReadIntAt(nValue, nPosition)) << nPosition;
    EXPECT_EQ(17, nValue);
    EXPECT_TRUE(oTelegram.ReadIntAt(nValue, 7));
    // Bytes 7 to 10 are 00 61 62 63; read little-endian, that is 0x63626100.
    EXPECT_EQ(0x63626100, nValue);

    // A count of 0xFFFFFFFF must neither wrap the position nor reserve memory.
    const std::string sHuge = Frame("08 00 00 00", "00 04 00 02 ff ff ff ff");
    CZymTraceTelegram oHuge(sHuge.data(), int(sHuge.size()));
    // sText still holds "abc" from the ReadBytesAt above.
    EXPECT_FALSE(oHuge.ReadString(sText));
    EXPECT_EQ("abc", sText);
}

// GetPayloadLength returns the raw length field as a signed int. The total adds 12 in 64 bits, so
// 0x7FFFFFFF gives INT_MAX + 12 without overflow and 0x80000000 gives INT_MIN + 12.
TEST(TraceTelegram, TotalLengthOfAnyLengthField)
{
    const std::string sHuge = Frame("ff ff ff 7f", "");
    CZymTraceTelegram oHuge(sHuge.data(), int(sHuge.size()));
    EXPECT_FALSE(oHuge.IsValid());
    EXPECT_EQ(INT_MAX, oHuge.GetPayloadLength());
    EXPECT_EQ(int64_t(INT_MAX) + 12, oHuge.GetTotalLength());

    const std::string sNegative = Frame("00 00 00 80", "");
    CZymTraceTelegram oNegative(sNegative.data(), int(sNegative.size()));
    EXPECT_EQ(int64_t(INT_MIN) + 12, oNegative.GetTotalLength());
}

// The result is 0 while the bytes so far agree with the begin marker but the length field is not
// complete. Once eight bytes are present it is the declared total, even if the frame's data is not
// all there: for example, length 4 gives 16. It is -1 for a wrong marker or a negative length.
TEST(Telegram, FrameLengthAtTheStartOfAStream)
{
    struct
    {
        const char* pszHex;
        int64_t nExpected;
    } aCases[] = {
        {"", 0},
        {"65 66", 0},
        {"65 66 66 65 04 00", 0},
        {"65 66 66 65 04 00 00 00", 16},
        {"65 66 66 65 00 00 00 00 66 65 65 66 65", 12},
        {"65 66 66 65 ff ff ff 7f", int64_t(INT_MAX) + 12},
        {"65 66 66 65 00 00 00 80", -1},
        {"66 66 66 65", -1},
        {"67 61 72 62 61 67 65", -1},
    };
    for (const auto& oCase : aCases)
    {
        const std::string sData = Bytes(oCase.pszHex);
        EXPECT_EQ(oCase.nExpected, CZymTelegram::FrameLengthAt(TRACE_TELEGRAM_BEGIN, sData.data(), sData.size()))
            << oCase.pszHex;
    }
}

// A marker of 0 in either position makes Serialize return nothing. 0x65666665 written
// little-endian gives the BEGIN bytes, and 0x66656566 gives the END bytes.
TEST(Telegram, SerialisesOnlyWithBothMarkers)
{
    CZymTelegram oNoBegin(0, 0x66656566);
    oNoBegin.AddInt(1);
    EXPECT_EQ("", oNoBegin.Serialize());
    CZymTelegram oNoEnd(0x65666665, 0);
    EXPECT_EQ("", oNoEnd.Serialize());
    CZymTelegram oEmpty(0x65666665, 0x66656566);
    EXPECT_EQ(Frame("00 00 00 00", ""), oEmpty.Serialize());
    EXPECT_EQ(12, oEmpty.GetTotalLength());
}

} // namespace
