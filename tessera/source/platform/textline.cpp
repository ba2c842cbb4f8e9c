// The original platform's text-mode line reading: a carriage return before
// the line feed is dropped here by the reader; see the header.
#include "platform/textline.h"

bool ReadTextLine(std::istream& oStream, std::string& sLine, bool bTextMode)
{
    if (!std::getline(oStream, sLine))
        return false;
    // At the end of the stream getline found no line feed after the line.
    const bool bEndedByLineFeed = !oStream.eof();
    if (bTextMode && bEndedByLineFeed && !sLine.empty() && sLine.back() == '\r')
        sLine.pop_back();
    return true;
}
