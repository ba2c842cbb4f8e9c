/*
 * Tests how CUpdateInfo reads an update file. Semicolon lines with KESTREL- keys set the version,
 * description, type and destination. The other lines are parsed as Intel hex records that fill the
 * blocks. Further tests check that an image without data is refused with a fixed text and that the
 * writer puts the metadata before the records. They also check that Save followed by Load keeps
 * every field, and how the device type is settled from the file's destination and from device
 * markers in the firmware data. Streams stand in for files, except where Load and Save are under
 * test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "hexfileintel.h"
#include "kestrelerrors.h"
#include "updateinfo.h"

namespace
{
// One data byte 'A' at address 0, and the end record.
const char kRecords[] = ":0100000041BE\r\n:00000001FF\r\n";

// Wraps the text in a stream so each case can feed Read without a file; Read's result is returned
// unchanged, so callers can assert on it and print GetErrorText.
bool ReadText(CUpdateInfo& oInfo, const std::string& sText)
{
    std::istringstream oStream(sText);
    return oInfo.Read(oStream);
}

// EXPECT_TRUE fails the calling test if Write reports an error, but whatever reached the stream is
// still returned, so the comparison that follows shows it.
std::string WriteText(CUpdateInfo& oInfo)
{
    std::ostringstream oStream;
    EXPECT_TRUE(oInfo.Write(oStream));
    return oStream.str();
}

// The records of an image holding sData from address 0.
std::string RecordsOf(const std::string& sData)
{
    // The records come from CHexfileIntel's own writer, so long data such as 5000 bytes gets valid
    // records without hand-written checksums.
    CHexfileIntel oSource;
    oSource.AddBlock(0, sData.data(), static_cast<uint32_t>(sData.size()));
    std::ostringstream oStream;
    EXPECT_TRUE(oSource.Write(oStream));
    return oStream.str();
}

// The text a firmware image carries for device type nType; MarkerTest shows that a copy missing
// its last character, or one written in lower case, is not found.
std::string Marker(int nType) { return "<h1>" + GetDeviceTypeName(nType) + " Copyright</h1>"; }

// One parameter set: the metadata lines placed before kRecords, and the version, description, type
// and destination that Read must produce; pszName becomes the test name.
struct SMetadataCase
{
    const char* pszName;
    std::string sLines;
    std::string sVersion;
    std::string sDescription;
    int nType;
    int nDestination;
};

class UpdateInfoMetadata : public ::testing::TestWithParam<SMetadataCase>
{
};

TEST_P(UpdateInfoMetadata, LinesSetTheirFields)
{
    const SMetadataCase& oCase = GetParam();
    CUpdateInfo oInfo;
    // Every case appends kRecords, so the block check below holds for all of them, and no metadata
    // line may disturb the record reading.
    ASSERT_TRUE(ReadText(oInfo, oCase.sLines + kRecords)) << oInfo.GetErrorText();
    EXPECT_EQ(oInfo.GetVersion(), oCase.sVersion);
    EXPECT_EQ(oInfo.GetDescription(), oCase.sDescription);
    EXPECT_EQ(oInfo.GetType(), oCase.nType);
    EXPECT_EQ(oInfo.GetDestination(), oCase.nDestination);
    ASSERT_EQ(oInfo.GetBlocks().size(), 1u);
    EXPECT_EQ(oInfo.GetBlocks().front()->m_pData[0], 'A');
}

// Without lines, the defaults are empty texts, type -1 and destination 10. A later key overrides
// an earlier one. A destination of 0 or 10, a non-number, or one too large to parse leaves the
// last accepted value, 4, while a blank after the equals sign is accepted. The type is taken from
// a first letter F or E, and lower-case or empty values are dropped. The Ver value keeps its
// trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Lines, UpdateInfoMetadata,
    ::testing::Values(
        SMetadataCase{"NoMetadata", "", "", "", -1, 10},
        SMetadataCase{"AllKeysCrLf",
                      ";KESTREL-Ver=1.2 \r\n;KESTREL-Desc=New release\r\n;KESTREL-Type=FLASH\r\n"
                      ";KESTREL-Dest=3\r\n",
                      "1.2 ", "New release", 0, 3},
        SMetadataCase{"LaterVersionWins", ";KESTREL-Ver=1\n;KESTREL-Ver=2\n", "2", "", -1, 10},
        SMetadataCase{"DestinationOutOfRangeKeepsEarlier",
                      ";KESTREL-Dest=4\n;KESTREL-Dest=0\n;KESTREL-Dest=10\n;KESTREL-Dest=x\n"
                      ";KESTREL-Dest=99999999999999999999\n",
                      "", "", -1, 4},
        SMetadataCase{"DestinationAfterBlank", ";KESTREL-Dest= 3\n", "", "", -1, 3},
        SMetadataCase{"TypeByFirstLetter", ";KESTREL-Type=Fxyz\n", "", "", 0, 10},
        SMetadataCase{"TypeEeprom", ";KESTREL-Type=EEPROM\n", "", "", 1, 10},
        SMetadataCase{"TypeLowerCaseOrEmptyIgnored", ";KESTREL-Type=EEPROM\n;KESTREL-Type=flash\n;KESTREL-Type=\n",
                      "", "", 1, 10},
        SMetadataCase{"LowerCaseKeyIsComment", ";kestrel-Ver=9\n", "", "", -1, 10},
        SMetadataCase{"OtherKestrelLinesIgnored", ";KESTREL\n;KESTREL=Kestrel CAN\n;KESTRELX=1\n", "", "", -1, 10},
        SMetadataCase{"EmptyValues", ";KESTREL-Ver=\r\n;KESTREL-Desc=\r\n", "", "", -1, 10}),
    [](const ::testing::TestParamInfo<SMetadataCase>& oInfo) { return std::string(oInfo.param.pszName); });

TEST(UpdateInfo, MetadataAfterEndRecordAndCarriageReturnOnLastLine)
{
    CUpdateInfo oInfo;
    // The last line has no LF, so the reader leaves its CR in place.
    ASSERT_TRUE(ReadText(oInfo, std::string(kRecords) + ";KESTREL-Desc=tail\r\n;KESTREL-Ver=3.0\r"));
    // Metadata may follow the end record, and the value still comes back as 3.0 without the CR.
    EXPECT_EQ(oInfo.GetVersion(), "3.0");
    EXPECT_EQ(oInfo.GetDescription(), "tail");
}

TEST(UpdateInfo, BadRecordStillFailsWithItsText)
{
    CUpdateInfo oInfo;
    // The metadata line is read first, then xyz is not a record, so Read fails and the error text
    // contains the offending line.
    EXPECT_FALSE(ReadText(oInfo, ";KESTREL-Ver=1\nxyz\n"));
    EXPECT_NE(oInfo.GetErrorText().find("xyz"), std::string::npos);
}

TEST(UpdateInfo, FileWithoutDataIsRefused)
{
    // Metadata with only an end record and a wholly empty text give the same no-data error, so an
    // end record alone does not count as data.
    for (const char* pszText : {";KESTREL-Ver=1\n;KESTREL-Type=FLASH\n:00000001FF\n", ""})
    {
        CUpdateInfo oInfo;
        EXPECT_FALSE(ReadText(oInfo, pszText));
        EXPECT_EQ(oInfo.GetErrorText(), "The update file holds no firmware data.") << pszText;
    }

    // Load wraps Read's error: the text starts with the file path, then a blank line, then the
    // no-data message.
    std::string sPath = ::testing::TempDir() + "updateinfo_nodata.upd";
    FILE* pFile = fopen(sPath.c_str(), "w");
    ASSERT_TRUE(pFile);
    fputs(";KESTREL-Type=FLASH\r\n\r\n", pFile);
    fclose(pFile);
    CUpdateInfo oLoaded;
    EXPECT_FALSE(oLoaded.Load(sPath.c_str()));
    EXPECT_EQ(oLoaded.GetErrorText(),
              "File " + sPath + " could not be loaded.\n\nThe update file holds no firmware data.");
    remove(sPath.c_str());
}

TEST(UpdateInfo, WriterPutsMetadataFirst)
{
    // The constructor sets version, type and description; Read adds the destination and the data
    // but keeps the constructor's values, as the written text shows.
    CUpdateInfo oFlash("2.1.5", CUpdateInfo::TYPE_FLASH, "Release");
    ASSERT_TRUE(ReadText(oFlash, ";KESTREL-Dest=2\n" + std::string(kRecords)));
    // Output order: a name line, the destination only when one was read, then version, description
    // and type, each ending in CRLF, and the records last.
    EXPECT_EQ(WriteText(oFlash), ";KESTREL=Kestrel CAN\r\n;KESTREL-Dest=2\r\n;KESTREL-Ver=2.1.5\r\n"
                                 ";KESTREL-Desc=Release\r\n;KESTREL-Type=FLASH\r\n" + std::string(kRecords));

    CUpdateInfo oEeprom("", CUpdateInfo::TYPE_EEPROM, "");
    EXPECT_EQ(WriteText(oEeprom), ";KESTREL=Kestrel ???\r\n;KESTREL-Ver=\r\n;KESTREL-Desc=\r\n"
                                  ";KESTREL-Type=EEPROM\r\n:00000001FF\r\n");

    // TYPE_NONE writes no Type line at all, and an image without blocks still gets its end record.
    CUpdateInfo oUntyped("1", CUpdateInfo::TYPE_NONE, "d");
    EXPECT_EQ(WriteText(oUntyped), ";KESTREL=Kestrel ???\r\n;KESTREL-Ver=1\r\n;KESTREL-Desc=d\r\n:00000001FF\r\n");
}

TEST(UpdateInfo, SaveThenLoadKeepsEverything)
{
    std::string sPath = ::testing::TempDir() + "updateinfo_roundtrip.upd";
    CUpdateInfo oSaved;
    // No device marker in the data: the destination must come from the file.
    ASSERT_TRUE(ReadText(oSaved, ";KESTREL-Dest=4\n;KESTREL-Ver=1.0\n;KESTREL-Desc=Field fix\n"
                                 ";KESTREL-Type=EEPROM\n" + RecordsOf(std::string(5000, '\x5A'))));
    ASSERT_TRUE(oSaved.Save(sPath.c_str())) << oSaved.GetErrorText();

    CUpdateInfo oLoaded;
    ASSERT_TRUE(oLoaded.Load(sPath.c_str())) << oLoaded.GetErrorText();
    EXPECT_EQ(oLoaded.GetVersion(), "1.0");
    EXPECT_EQ(oLoaded.GetDescription(), "Field fix");
    EXPECT_EQ(oLoaded.GetType(), CUpdateInfo::TYPE_EEPROM);
    EXPECT_EQ(oLoaded.GetDestination(), 4);
    // The data holds no marker, so the device type equals the file's destination 4, and the
    // display name is built from it and the version.
    EXPECT_EQ(oLoaded.GetDeviceType(), 4);
    EXPECT_EQ(oLoaded.GetDisplayName(), "Kestrel RS232 V1.0");
    ASSERT_EQ(oLoaded.GetBlocks().size(), 1u);
    // The block content, compared through its == operator, survives the round trip.
    EXPECT_TRUE(*oLoaded.GetBlocks().front() == *oSaved.GetBlocks().front());
    remove(sPath.c_str());
}

TEST(UpdateInfo, FileDestinationWinsWhenFirmwareConfirmsIt)
{
    // Two markers in the data, CAN before DIO.
    const std::string sData = "xx" + Marker(DEVTYPE_CAN) + "yy" + Marker(DEVTYPE_DIO);
    CUpdateInfo oConfirmed;
    ASSERT_TRUE(ReadText(oConfirmed, ";KESTREL-Dest=5\n" + RecordsOf(sData)));
    // With destination 5 the device type is DEVTYPE_DIO, even though the CAN marker comes first in
    // the data.
    EXPECT_EQ(oConfirmed.GetDeviceType(), DEVTYPE_DIO);

    CUpdateInfo oUnconfirmed;
    ASSERT_TRUE(ReadText(oUnconfirmed, ";KESTREL-Dest=7\n" + RecordsOf(sData)));
    // Destination 7 has no matching marker: GetDestination still reports it, but the device type
    // is that of the CAN marker, and the display name ends in a bare V because no version is set.
    EXPECT_EQ(oUnconfirmed.GetDestination(), 7);
    EXPECT_EQ(oUnconfirmed.GetDeviceType(), DEVTYPE_CAN);
    EXPECT_EQ(oUnconfirmed.GetDisplayName(), "Kestrel CAN V");
}

TEST(UpdateInfo, MarkerTest)
{
    CUpdateInfo oInfo;
    // Markers are searched in every block; here only the second one holds it, and the match ends
    // at that block's last byte.
    oInfo.AddBlock(0x100, "nothing", 7);
    // The marker at the very end of the second block.
    std::string sData = "abc" + Marker(DEVTYPE_RENESAS);
    oInfo.AddBlock(0x200, sData.data(), static_cast<uint32_t>(sData.size()));
    EXPECT_TRUE(oInfo.HasDeviceMarker(DEVTYPE_RENESAS));
    EXPECT_FALSE(oInfo.HasDeviceMarker(DEVTYPE_I2C));
    // Types 0 and 10 are never reported as found.
    EXPECT_FALSE(oInfo.HasDeviceMarker(0));
    EXPECT_FALSE(oInfo.HasDeviceMarker(10));

    CUpdateInfo oCut;
    std::string sCut = Marker(DEVTYPE_AD);
    sCut.pop_back();
    oCut.AddBlock(0, sCut.data(), static_cast<uint32_t>(sCut.size()));
    EXPECT_FALSE(oCut.HasDeviceMarker(DEVTYPE_AD));
    std::string sLower = "<h1>kestrel ad Copyright</h1>";
    oCut.AddBlock(0x100, sLower.data(), static_cast<uint32_t>(sLower.size()));
    // Neither a marker missing its last character nor one in lower case is found.
    EXPECT_FALSE(oCut.HasDeviceMarker(DEVTYPE_AD));
}

TEST(UpdateInfo, SearchRunsOncePerRead)
{
    CUpdateInfo oInfo;
    ASSERT_TRUE(ReadText(oInfo, kRecords));
    // Only Read runs the marker search: a block added afterwards through AddBlock leaves the
    // device type at 10, while each new Read searches again and replaces the earlier result.
    EXPECT_EQ(oInfo.GetDeviceType(), 10);
    std::string sMarker = Marker(DEVTYPE_SPI);
    oInfo.AddBlock(0x100, sMarker.data(), static_cast<uint32_t>(sMarker.size()));
    EXPECT_EQ(oInfo.GetDeviceType(), 10);

    ASSERT_TRUE(ReadText(oInfo, RecordsOf(Marker(DEVTYPE_PHONE))));
    EXPECT_EQ(oInfo.GetDeviceType(), DEVTYPE_PHONE);
    ASSERT_TRUE(ReadText(oInfo, RecordsOf(Marker(DEVTYPE_AUDIO))));
    EXPECT_EQ(oInfo.GetDeviceType(), DEVTYPE_AUDIO);
}
}
