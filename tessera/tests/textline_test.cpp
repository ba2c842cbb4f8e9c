// The one line reader of every text file format: where a line ends, which
// carriage returns belong to the line end, and lines of any length.
#include "platform/textline.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> ReadAll(const std::string& sText, bool bTextMode)
{
    std::istringstream oStream(sText);
    std::vector<std::string> oLines;
    std::string sLine;
    while (ReadTextLine(oStream, sLine, bTextMode))
        oLines.push_back(sLine);
    return oLines;
}

TEST(TextLineTest, CarriageReturnIsDroppedOnlyBeforeALineFeedInTextMode)
{
    struct Case
    {
        std::string sText;
        std::vector<std::string> oText;
        std::vector<std::string> oBinary;
    };
    const Case aCases[] = {
        {"", {}, {}},
        {"\n", {""}, {""}},
        {"a\r\nb\r\n", {"a", "b"}, {"a\r", "b\r"}},
        {"a\nb", {"a", "b"}, {"a", "b"}},
        {"a\r\n\r\n", {"a", ""}, {"a\r", "\r"}},
        // Only the carriage return next to the line feed belongs to the line end.
        {"a\r\r\nb\rc\n", {"a\r", "b\rc"}, {"a\r\r", "b\rc"}},
        // Without a line feed after it, a final carriage return is text.
        {"a\r\nb\r", {"a", "b\r"}, {"a\r", "b\r"}},
        {"\r", {"\r"}, {"\r"}},
        {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}, {std::string("x\0y\r", 4)}},
    };
    for (const Case& oCase : aCases)
    {
        EXPECT_EQ(ReadAll(oCase.sText, true), oCase.oText) << oCase.sText;
        EXPECT_EQ(ReadAll(oCase.sText, false), oCase.oBinary) << oCase.sText;
    }
}

TEST(TextLineTest, LongLinesAreReadWhole)
{
    const std::string sLong(100000, 'v');
    EXPECT_EQ(ReadAll(sLong + "\r\nnext\r\n", true), (std::vector<std::string>{sLong, "next"}));
}

} // namespace
