#include "platform/textline.h"

bool ReadTextLine(std::istream& oStream, std::string& sLine)
{
    if (!std::getline(oStream, sLine))
        return false;
    if (!sLine.empty() && sLine.back() == '\r')
        sLine.pop_back();
    return true;
}
