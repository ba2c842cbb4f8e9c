// Thin class over an operating-system file descriptor: open with a small set
// of mode flags, read, write, seek with 64-bit positions, truncate, flush and
// close. Every operation reports failure by its result and keeps the system's
// error code (errno) as the last error.
#ifndef ZYMFILE_H
#define ZYMFILE_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "zymtime.h"

// Open flags.
enum
{
    ZYMFILE_READ = 0x0000,
    ZYMFILE_WRITE = 0x0001,
    ZYMFILE_READWRITE = 0x0002,
    ZYMFILE_ACCESS_MASK = 0x0003,
    ZYMFILE_SHARE_EXCLUSIVE = 0x0010,
    ZYMFILE_SHARE_READ = 0x0020,
    ZYMFILE_SHARE_WRITE = 0x0030,
    ZYMFILE_SHARE_READWRITE = 0x0040,
    ZYMFILE_SHARE_MASK = 0x0070,
    ZYMFILE_NOINHERIT = 0x0080,
    ZYMFILE_CREATE = 0x1000,
    ZYMFILE_KEEP_EXISTING = 0x2000,
    ZYMFILE_IGNORED = 0x8000
};

// Seek origins.
enum
{
    ZYMFILE_BEGIN = 0,
    ZYMFILE_CURRENT = 1,
    ZYMFILE_END = 2
};

// Results of CZymFile::Replace.
enum
{
    ZYMFILE_REPLACED = 0,
    // The target may not be written, or no file could be made beside it.
    ZYMFILE_NOT_CREATED = 1,
    // The writer gave up, or writing, flushing or renaming failed.
    ZYMFILE_NOT_WRITTEN = 2
};

// Writes a file's whole new content; false when it gives up.
typedef std::function<bool(std::ostream& oStream)> CZymFileWriter;

struct CZymFileStatus
{
    CZymTime m_oCreationTime;
    CZymTime m_oLastWriteTime;
    CZymTime m_oLastAccessTime;
    int64_t m_nSize = 0;
    uint8_t m_nAttribute = 0;
};

class CZymFile
{
public:
    typedef int HANDLE_TYPE;
    static const HANDLE_TYPE INVALID_HANDLE = -1;
    // Recorded when an operation finds no open file.
    static const uint32_t ERROR_NO_FILE;

    CZymFile();
    explicit CZymFile(HANDLE_TYPE nHandle);
    CZymFile(const char* pszName, unsigned int nFlags);

    virtual ~CZymFile();
    virtual int64_t GetPosition();
    virtual std::string GetPath() const;
    virtual void SetPath(const char* pszPath);
    virtual bool Open(const char* pszName, unsigned int nFlags);
    virtual int64_t Seek(int nDistanceLow, int nDistanceHigh, int nOrigin);
    virtual bool SetLength(int nLengthLow, int nLengthHigh);
    virtual int64_t GetLength();
    virtual int Read(void* pBuffer, int nCount);
    virtual bool Write(const void* pBuffer, int nCount);
    virtual bool Flush();
    // True when a held descriptor was closed without error.
    virtual bool Close();
    virtual std::string GetFileName() const;
    virtual std::string GetFileDirectory() const;

    int64_t SeekToEnd();
    int64_t SeekToBegin();
    bool IsOpen() const { return m_nHandle != INVALID_HANDLE; }
    uint32_t GetLastError() const { return m_nLastError; }

    // Never replaces an existing target.
    static bool Rename(const char* pszOldName, const char* pszNewName);
    static bool Remove(const char* pszName);
    static bool Exists(const char* pszName);
    // 2: the program directory; any other type: the current directory.
    static std::string GetDirectory(int nType);
    static bool GetStatus(const char* pszName, CZymFileStatus& oStatus);
    // Replaces a file as a whole: fnWrite writes into a new file beside it,
    // which takes the old file's place only once it is written, on the disk
    // and closed without error, so a crash or a full disk never leaves a
    // part-written file. A symbolic link stays and the file it points to is
    // replaced; the new file keeps the old one's permissions; a file that may
    // not be written is not replaced. nError: the system's error code of a
    // failure, 0 when the writer gave up.
    static int Replace(const char* pszPath, const CZymFileWriter& fnWrite, uint32_t& nError);

private:
    CZymFile(const CZymFile&) = delete;
    CZymFile& operator=(const CZymFile&) = delete;

    bool CheckOpen();
    void RecordError();

    HANDLE_TYPE m_nHandle;
    bool m_bOwnsHandle;
    std::string m_sPath;
    uint32_t m_nLastError;
};

#endif
