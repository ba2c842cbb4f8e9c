// String, path and number helpers.
#include "zymstring.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace
{

// Character classes are tested on the byte's unsigned value: a plain char
// above 0x7F is negative here, and the C library is undefined for that.
bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsDumpable(char c)
{
    const unsigned char b = static_cast<unsigned char>(c);
    // A byte is shown as itself only when it is printable and not a control byte; HexDumpLine
    // shows every other byte as '.'.
    return (std::isalnum(b) || std::isprint(b)) && !std::iscntrl(b);
}

size_t FindLastSeparator(const std::string& sText)
{
    return sText.find_last_of("\\/");
}

bool StartsWith(const std::string& sText, const char* pszPrefix)
{
    // The compare length is the prefix's length, so a text shorter than the prefix compares
    // unequal: "." does not start with "./".
    return sText.compare(0, std::strlen(pszPrefix), pszPrefix) == 0;
}

// Splits the drive off the front of sDirectory (which holds the whole path).
void SplitDrive(std::string& sDrive, std::string& sDirectory)
{
    if (sDirectory.size() < 2)
        return;
    if (sDirectory[1] == ':')
    {
        // A drive letter takes one following separator with it: "C:/dir/a.txt" gives drive "C:/"
        // and leaves "dir/a.txt", while "C:a.txt" gives drive "C:".
        size_t nDrive = (sDirectory.size() > 2 && IsPathSeparator(sDirectory[2])) ? 3 : 2;
        sDrive = sDirectory.substr(0, nDrive);
        sDirectory.erase(0, nDrive);
        return;
    }
    if ((sDirectory[0] == '\\' && sDirectory[1] == '\\') || (sDirectory[0] == '/' && sDirectory[1] == '/'))
    {
        size_t nServerEnd = sDirectory.find_first_of("\\/", 2);
        // For a network path, the drive runs through the separator after the server name:
        // "//host/share/x" gives "//host/" and leaves "share/x". With no further separator, the
        // whole text is the drive.
        size_t nDrive = (nServerEnd == std::string::npos) ? sDirectory.size() : nServerEnd + 1;
        sDrive = sDirectory.substr(0, nDrive);
        sDirectory.erase(0, nDrive);
    }
}

// Moves the name and extension after the directory's last separator out of
// sDirectory. A name that only begins with a point has no extension.
void SplitFileName(std::string& sDirectory, std::string& sName, std::string& sExtension)
{
    size_t nSeparator = FindLastSeparator(sDirectory);
    if (nSeparator == std::string::npos)
    {
        // With no separator, the whole text is the name, and the swap leaves the directory empty.
        sName.swap(sDirectory);
    }
    else
    {
        sName = sDirectory.substr(nSeparator + 1);
        sDirectory.erase(nSeparator + 1);
    }
    size_t nPoint = sName.rfind('.');
    // nPoint > 0 keeps ".profile" a name without extension. "a.b.c" gives name "a.b" and extension
    // ".c", the point staying with the extension.
    if (nPoint != std::string::npos && nPoint > 0)
    {
        sExtension = sName.substr(nPoint);
        sName.erase(nPoint);
    }
}

// Hexadecimal with at least nWidth digits, lower case.
std::string FormatHex(uint64_t nValue, int nWidth)
{
    std::ostringstream oStream;
    // setw only pads: a value wider than nWidth is never cut, and a negative width counts as 0.
    oStream << std::hex << std::nouppercase << std::setfill('0') << std::setw(std::max(nWidth, 0)) << nValue;
    return oStream.str();
}

void AppendByteColumns(std::string& sLine, const unsigned char* pBytes, int64_t nFrom, int64_t nTo,
                       int64_t nCount)
{
    for (int64_t i = nFrom; i < nTo; ++i)
    {
        // Positions at or past nCount get three spaces, so a short last line keeps the same column
        // layout as a full one.
        if (i < nCount)
            sLine += FormatHex(pBytes[i], 2) + ' ';
        else
            sLine += "   ";
    }
}

} // namespace

bool IsPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

void SplitPath(const char* pszPath, std::string* psDrive, std::string* psDirectory, std::string* psName,
               std::string* psExtension)
{
    std::string sDrive;
    std::string sDirectory = pszPath ? pszPath : "";
    std::string sName;
    std::string sExtension;
    SplitDrive(sDrive, sDirectory);
    // A path ending in a separator has no name: "dir/" stays whole in the directory. An empty path
    // passes through SplitFileName and leaves every part empty.
    if (sDirectory.empty() || !IsPathSeparator(sDirectory.back()))
        SplitFileName(sDirectory, sName, sExtension);
    if (psDrive)
        psDrive->swap(sDrive);
    if (psDirectory)
        psDirectory->swap(sDirectory);
    if (psName)
        psName->swap(sName);
    if (psExtension)
        psExtension->swap(sExtension);
}

std::string ExtractDirectory(const char* pszPath)
{
    std::string sDrive, sDirectory;
    SplitPath(pszPath, &sDrive, &sDirectory, nullptr, nullptr);
    // "C:/a/b.txt" gives "C:/a/"; a bare "b.txt" gives "".
    return sDrive + sDirectory;
}

std::string ExtractFileName(const char* pszPath)
{
    std::string sName, sExtension;
    SplitPath(pszPath, nullptr, nullptr, &sName, &sExtension);
    return sName + sExtension;
}

std::string StripTrailingSeparator(const char* pszText)
{
    std::string sText = pszText ? pszText : "";
    if (!sText.empty() && IsPathSeparator(sText.back()))
        sText.pop_back();
    return sText;
}

std::string MakeAbsolutePath(const char* pszRelative, const char* pszBase)
{
    std::string sBase = pszBase ? pszBase : "";
    // The separator makes SplitPath take the whole base as directory, instead of splitting its
    // last step off as a name.
    if (!sBase.empty() && !IsPathSeparator(sBase.back()))
        sBase += '/';
    std::string sDrive, sDirectory;
    SplitPath(sBase.c_str(), &sDrive, &sDirectory, nullptr, nullptr);
    // Dropping the trailing separator lets each "../" cut back to the previous separator.
    sDirectory = StripTrailingSeparator(sDirectory);

    std::string sRelative = pszRelative ? pszRelative : "";
    while (!sRelative.empty())
    {
        // One leading separator is dropped each round, so "x//../y" steps are not required to be
        // single-separated at the front.
        if (IsPathSeparator(sRelative[0]))
            sRelative.erase(0, 1);
        if (StartsWith(sRelative, "../") || StartsWith(sRelative, "..\\"))
        {
            sRelative.erase(0, 3);
            size_t nSeparator = FindLastSeparator(sDirectory);
            // Example: base "/a/b" with "../c" cuts the directory to "/a", and the result is
            // "/a/c". When no separator is left, the directory becomes empty.
            sDirectory.erase(nSeparator == std::string::npos ? 0 : nSeparator);
        }
        else if (StartsWith(sRelative, "./") || StartsWith(sRelative, ".\\"))
        {
            sRelative.erase(0, 2);
        }
        else
        {
            // Steps are resolved only at the front; a ".." further inside the relative path stays
            // as written.
            break;
        }
    }
    std::string sResult = sDrive + sDirectory + '/' + sRelative;
    // Backslashes from the drive and from the rest of the relative path become '/' too.
    std::replace(sResult.begin(), sResult.end(), '\\', '/');
    return sResult;
}

void Unquote(std::string& sText)
{
    // size > 1 keeps a lone '"' from counting as both the opening and the closing mark.
    if (sText.size() > 1 && sText.front() == '"' && sText.back() == '"')
        sText = sText.substr(1, sText.size() - 2);
}

void Quote(std::string& sText, bool bOnlyIfWhiteSpace)
{
    // Unquoting first keeps an already quoted text from being quoted twice. With
    // bOnlyIfWhiteSpace, a quoted text without white space ends up unquoted.
    Unquote(sText);
    if (bOnlyIfWhiteSpace && std::none_of(sText.begin(), sText.end(), IsSpace))
        return;
    sText = '"' + sText + '"';
}

std::string TrimLeft(const char* pszText)
{
    if (!pszText)
        return std::string();
    while (*pszText && IsSpace(*pszText))
        ++pszText;
    return pszText;
}

std::string TrimRight(const char* pszText)
{
    if (!pszText)
        return std::string();
    size_t nLength = std::strlen(pszText);
    while (nLength > 0 && IsSpace(pszText[nLength - 1]))
        --nLength;
    return std::string(pszText, nLength);
}

std::string Trim(const char* pszText)
{
    // The right trim works on the whole text, then the left trim works on that copy.
    return TrimLeft(TrimRight(pszText).c_str());
}

std::vector<std::string> Split(const char* pszText, char cDelimiter)
{
    std::vector<std::string> oFields;
    if (!pszText)
        return oFields;
    std::string sField;
    for (; *pszText; ++pszText)
    {
        if (*pszText == cDelimiter)
        {
            oFields.push_back(sField);
            sField.clear();
        }
        else
        {
            sField += *pszText;
        }
    }
    // The field after the last delimiter is always added: "" gives one empty field, and "a,,b"
    // gives "a", "" and "b".
    oFields.push_back(sField);
    return oFields;
}

template <>
bool FromString<std::string>(std::string& sDest, const char* pszText)
{
    sDest = pszText ? pszText : "";
    return true;
}

bool FromString(char* pszDest, size_t nSize, const char* pszText)
{
    if (!pszText)
        pszText = "";
    size_t nLength = std::strlen(pszText);
    // The terminating zero needs a byte too, so "abc" needs nSize of at least 4. On failure the
    // buffer is not touched.
    if (!pszDest || nLength >= nSize)
        return false;
    std::memcpy(pszDest, pszText, nLength + 1);
    return true;
}

std::string HexDumpLine(const void* pData, int32_t nLength, int32_t nOffset)
{
    // A negative remaining count (offset past the end, or before the start)
    // shows no bytes instead of reading outside the buffer.
    int64_t nRemaining = int64_t(nLength) - nOffset;
    if (nOffset < 0 || nRemaining < 0 || !pData)
        nRemaining = 0;
    const int64_t nCount16 = std::min<int64_t>(16, nRemaining);
    // The offset is added only when there are bytes to show, so no pointer past the buffer is
    // formed.
    const unsigned char* pBytes = static_cast<const unsigned char*>(pData) + (nRemaining > 0 ? nOffset : 0);

    // The line is "0x", four digits and a space (7 characters), then two groups of eight
    // 3-character columns with a space between (49), then 16 character columns: 72 in all.
    std::string sLine = "0x" + FormatHex(static_cast<uint32_t>(nOffset), 4) + ' ';
    AppendByteColumns(sLine, pBytes, 0, 8, nCount16);
    sLine += ' ';
    AppendByteColumns(sLine, pBytes, 8, 16, nCount16);
    for (int64_t i = 0; i < 16; ++i)
    {
        if (i >= nCount16)
            sLine += ' ';
        else
            sLine += IsDumpable(static_cast<char>(pBytes[i])) ? static_cast<char>(pBytes[i]) : '.';
    }
    return sLine;
}

std::string HexDump(const void* pData, int32_t nLength, int32_t nHead, int32_t nTail)
{
    if (!pData)
        return std::string();
    std::ostringstream oHeader;
    oHeader << "Address: 0x" << std::hex << std::uppercase << std::setfill('0') << std::setw(8)
            << reinterpret_cast<uintptr_t>(pData) << "  Length : 0x" << FormatHex(static_cast<uint32_t>(nLength), 8)
            << '\n';
    std::string sDump = oHeader.str();

    // Lines are rounded up: 17 bytes give 2 lines, and a zero or negative length gives none.
    const int64_t nLines = nLength > 0 ? (int64_t(nLength) + 15) / 16 : 0;
    auto AddLines = [&](int64_t nFrom, int64_t nTo) {
        for (int64_t nLine = std::max<int64_t>(nFrom, 0); nLine < nTo; ++nLine)
            sDump += HexDumpLine(pData, nLength, static_cast<int32_t>(nLine * 16)) + '\n';
    };
    if ((nHead == -1 && nTail == -1) || int64_t(nHead) + nTail >= nLines)
    {
        AddLines(0, nLines);
    }
    else
    {
        AddLines(0, std::min<int64_t>(nHead, nLines));
        sDump += "...\n";
        // A tail of 0 or less adds nothing after "...".
        AddLines(nTail > 0 ? nLines - nTail : nLines, nLines);
    }
    return sDump;
}

template <>
std::string ToHexString<int>(int nValue, int nWidth)
{
    // The int is reinterpreted as 32 bits unsigned, so -1 shows as "0xffffffff".
    return "0x" + FormatHex(static_cast<uint32_t>(nValue), nWidth);
}

template <>
std::string ToHexString<unsigned int>(unsigned int nValue, int nWidth)
{
    return "0x" + FormatHex(nValue, nWidth);
}

template <>
std::string ToString<int>(int nValue)
{
    return std::to_string(nValue);
}

template <>
std::string ToString<unsigned int>(unsigned int nValue)
{
    return std::to_string(nValue);
}

template <>
std::string ToString<long>(long nValue)
{
    return std::to_string(nValue);
}
