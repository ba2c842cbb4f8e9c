// String, path and number helpers shared by every part of the program.
//
// They keep no state and throw nothing; a null text counts as an empty text.
// Paths are read in the Windows grammar (backslash and slash both separate,
// drive letters and network paths are recognised), so settings and update
// files written on either system split the same way. A path built for this
// system's file functions (MakeAbsolutePath) uses '/' only.
#ifndef ZYMSTRING_H
#define ZYMSTRING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The text, or an empty text for a null pointer.
inline std::string TextOrEmpty(const char* pszText) { return pszText ? pszText : ""; }

// Cuts a path into drive, directory, name and extension; the four parts joined
// give the input back. Every output that is not null is overwritten.
void SplitPath(const char* pszPath, std::string* psDrive, std::string* psDirectory, std::string* psName,
               std::string* psExtension);
inline void SplitPath(const std::string& sPath, std::string* psDrive, std::string* psDirectory,
                      std::string* psName, std::string* psExtension)
{
    SplitPath(sPath.c_str(), psDrive, psDirectory, psName, psExtension);
}

// Drive and directory of a path, with the trailing separator.
std::string ExtractDirectory(const char* pszPath);
inline std::string ExtractDirectory(const std::string& sPath) { return ExtractDirectory(sPath.c_str()); }

// Name and extension of a path.
std::string ExtractFileName(const char* pszPath);
inline std::string ExtractFileName(const std::string& sPath) { return ExtractFileName(sPath.c_str()); }

bool IsPathSeparator(char c);

// The text without one trailing separator.
std::string StripTrailingSeparator(const char* pszText);
inline std::string StripTrailingSeparator(const std::string& sText)
{
    return StripTrailingSeparator(sText.c_str());
}

// Joins a relative path to a base directory, resolving leading "./" and "../"
// steps; every separator of the result is '/'.
std::string MakeAbsolutePath(const char* pszRelative, const char* pszBase);

// Encloses the text in double quotation marks (never twice). With
// bOnlyIfWhiteSpace, a text without white space stays (or becomes) unquoted.
void Quote(std::string& sText, bool bOnlyIfWhiteSpace);
// Removes one enclosing pair of double quotation marks.
void Unquote(std::string& sText);

std::string Trim(const char* pszText);
std::string TrimLeft(const char* pszText);
std::string TrimRight(const char* pszText);
inline std::string Trim(const std::string& sText) { return Trim(sText.c_str()); }
inline std::string TrimLeft(const std::string& sText) { return TrimLeft(sText.c_str()); }
inline std::string TrimRight(const std::string& sText) { return TrimRight(sText.c_str()); }

// Fields between delimiters, empty fields included: always one field more
// than delimiters; a null text gives none.
std::vector<std::string> Split(const char* pszText, char cDelimiter);
inline std::vector<std::string> Split(const std::string& sText, char cDelimiter)
{
    return Split(sText.c_str(), cDelimiter);
}

// Text to value. The std::string version copies the whole text; the number
// and truth-value versions live with the option exchange.
template <class T>
bool FromString(T& dest, const char* pszText);
template <>
bool FromString<std::string>(std::string& sDest, const char* pszText);

// Copies the text and its terminating zero into a buffer of nSize bytes.
// When they do not fit (or there is no buffer), returns false and leaves the
// buffer as it was.
bool FromString(char* pszDest, size_t nSize, const char* pszText);

// Hexadecimal dump for trace messages: an address line, then 16 bytes a line.
// With nHead and nTail not both -1 and fewer lines than there are, only the
// first nHead and the last nTail lines are given, with "..." between them.
std::string HexDump(const void* pData, int32_t nLength, int32_t nHead = -1, int32_t nTail = -1);
// One 72-character dump line for the bytes from nOffset on, without line end.
std::string HexDumpLine(const void* pData, int32_t nLength, int32_t nOffset);

// "0x" and the value in lower-case hexadecimal, at least nWidth digits.
template <class T>
std::string ToHexString(T value, int nWidth);
template <>
std::string ToHexString<int>(int nValue, int nWidth);
template <>
std::string ToHexString<unsigned int>(unsigned int nValue, int nWidth);

// The value in decimal.
template <class T>
std::string ToString(T value);
template <>
std::string ToString<int>(int nValue);
template <>
std::string ToString<unsigned int>(unsigned int nValue);
template <>
std::string ToString<long>(long nValue);

#endif
