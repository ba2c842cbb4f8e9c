// The original platform's text-mode line reading: a carriage return before
// the line feed is dropped here by the reader; see the header.
#include "platform/textline.h"

bool ReadTextLine(std::istream& oStream, std::string& sLine)
{
    if (!std::getline(oStream, sLine))
        return false;
    if (!sLine.empty() && sLine.back() == '\r')
        sLine.pop_back();
    return true;
}
