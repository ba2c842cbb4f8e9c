#include "zymfile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

#include "zymprocess.h"
#include "zymstring.h"

const uint32_t CZymFile::ERROR_NO_FILE = EBADF;

namespace
{

// Sharing modes (bits 4-6) have no POSIX counterpart and are ignored: other
// openers are never locked out here.
int OpenFlagsFor(unsigned int nFlags)
{
    int nOpen = 0;
    switch (nFlags & ZYMFILE_ACCESS_MASK)
    {
    case ZYMFILE_WRITE: nOpen = O_WRONLY; break;
    case ZYMFILE_READWRITE: nOpen = O_RDWR; break;
    default: nOpen = O_RDONLY; break;
    }
    if (nFlags & ZYMFILE_NOINHERIT)
        nOpen |= O_CLOEXEC;
    if (nFlags & ZYMFILE_CREATE)
        nOpen |= (nFlags & ZYMFILE_KEEP_EXISTING) ? O_CREAT : (O_CREAT | O_TRUNC);
    return nOpen;
}

// The system's error code of a failed call, never 0.
bool Failed(uint32_t& nError)
{
    nError = static_cast<uint32_t>(errno != 0 ? errno : EIO);
    return false;
}

// The file that a replacement rewrites: a symbolic link stays and the file
// it points to is replaced.
std::string ReplacedFileFor(const char* pszPath)
{
    std::unique_ptr<char, void (*)(void*)> pResolved(::realpath(pszPath, nullptr), std::free);
    return pResolved ? std::string(pResolved.get()) : std::string(pszPath);
}

// A new file beside the one it is to replace, under a name that no other
// save uses at the same time; removed again unless it took the old file's
// place.
class CNewFile
{
public:
    explicit CNewFile(const std::string& sTarget) : m_nHandle(-1)
    {
        static std::atomic<unsigned int> s_nCounter(0);
        for (int nTry = 0; nTry < 100 && m_nHandle < 0; ++nTry)
        {
            std::string sPath = sTarget + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(s_nCounter++);
            m_nHandle = ::open(sPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_nHandle >= 0)
                m_sPath = sPath;
            else if (errno != EEXIST)
                break;
        }
    }
    ~CNewFile()
    {
        if (!m_sPath.empty())
            ::unlink(m_sPath.c_str());
    }
    // The descriptor, -1 when no file could be made; whoever writes closes it.
    int GetHandle() const { return m_nHandle; }
    bool MoveTo(const std::string& sTarget)
    {
        // One step: readers see either all of the old file or all of the new.
        if (::rename(m_sPath.c_str(), sTarget.c_str()) != 0)
            return false;
        m_sPath.clear();
        return true;
    }

private:
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    std::string m_sPath;
    int m_nHandle;
};

// Writes the content into the new file nFile, puts it on the disk and closes
// it; the permissions of the file it replaces carry over.
bool WriteNewFile(int nFile, const std::string& sTarget, const CZymFileWriter& fnWrite, uint32_t& nError)
{
    // The buffer owns the descriptor from here and closes it.
    __gnu_cxx::stdio_filebuf<char> oBuffer(nFile, std::ios::out | std::ios::binary, 1 << 16);
    std::ostream oStream(&oBuffer);
    struct stat oOld;
    if (::stat(sTarget.c_str(), &oOld) == 0 && ::fchmod(nFile, oOld.st_mode & 07777) != 0)
        return Failed(nError);
    errno = 0;
    if (!fnWrite(oStream))
        return false;
    if (!oStream.flush() || ::fsync(nFile) != 0 || !oBuffer.close())
        return Failed(nError);
    return true;
}

} // namespace

CZymFile::CZymFile() : m_nHandle(INVALID_HANDLE), m_bOwnsHandle(false), m_nLastError(0)
{
}

CZymFile::CZymFile(HANDLE_TYPE nHandle) : m_nHandle(nHandle), m_bOwnsHandle(false), m_nLastError(0)
{
}

CZymFile::CZymFile(const char* pszName, unsigned int nFlags)
    : m_nHandle(INVALID_HANDLE), m_bOwnsHandle(false), m_nLastError(0)
{
    Open(pszName, nFlags);
}

CZymFile::~CZymFile()
{
    if (IsOpen() && m_bOwnsHandle)
        Close();
}

void CZymFile::RecordError()
{
    m_nLastError = static_cast<uint32_t>(errno);
}

bool CZymFile::CheckOpen()
{
    if (IsOpen())
        return true;
    m_nLastError = ERROR_NO_FILE;
    return false;
}

bool CZymFile::Open(const char* pszName, unsigned int nFlags)
{
    // A descriptor opened here before is closed; an attached one stays with
    // its owner.
    if (IsOpen() && m_bOwnsHandle)
        Close();
    m_nHandle = INVALID_HANDLE;
    m_bOwnsHandle = false;
    // Access 3 asks for no defined access: refused rather than guessed.
    if (!pszName || (nFlags & ZYMFILE_ACCESS_MASK) == ZYMFILE_ACCESS_MASK)
    {
        m_nLastError = EINVAL;
        return false;
    }
    int nHandle;
    do
        nHandle = ::open(pszName, OpenFlagsFor(nFlags), 0666);
    while (nHandle < 0 && errno == EINTR);
    if (nHandle < 0)
    {
        RecordError();
        return false;
    }
    m_nHandle = nHandle;
    m_bOwnsHandle = true;
    return true;
}

int CZymFile::Read(void* pBuffer, int nCount)
{
    if (!CheckOpen())
        return 0;
    if (nCount <= 0 || !pBuffer)
        return 0;
    ssize_t nRead;
    do
        nRead = ::read(m_nHandle, pBuffer, static_cast<size_t>(nCount));
    while (nRead < 0 && errno == EINTR);
    if (nRead < 0)
    {
        RecordError();
        return 0;
    }
    return static_cast<int>(nRead);
}

bool CZymFile::Write(const void* pBuffer, int nCount)
{
    if (!CheckOpen())
        return false;
    if (nCount <= 0 || !pBuffer)
        return false;
    // POSIX may write less than asked: go on until all is written.
    const char* pData = static_cast<const char*>(pBuffer);
    size_t nLeft = static_cast<size_t>(nCount);
    while (nLeft > 0)
    {
        ssize_t nWritten = ::write(m_nHandle, pData, nLeft);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
        {
            if (nWritten == 0)
                errno = EIO;
            RecordError();
            return false;
        }
        pData += nWritten;
        nLeft -= static_cast<size_t>(nWritten);
    }
    return true;
}

int64_t CZymFile::Seek(int nDistanceLow, int nDistanceHigh, int nOrigin)
{
    if (!CheckOpen())
        return 0;
    int64_t nDistance = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(nDistanceHigh)) << 32) |
                                             static_cast<uint32_t>(nDistanceLow));
    int nWhence = nOrigin == ZYMFILE_CURRENT ? SEEK_CUR : nOrigin == ZYMFILE_END ? SEEK_END : SEEK_SET;
    off_t nPosition = ::lseek(m_nHandle, static_cast<off_t>(nDistance), nWhence);
    if (nPosition < 0)
    {
        RecordError();
        return -1;
    }
    return static_cast<int64_t>(nPosition);
}

int64_t CZymFile::GetPosition()
{
    return Seek(0, 0, ZYMFILE_CURRENT);
}

int64_t CZymFile::SeekToEnd()
{
    return Seek(0, 0, ZYMFILE_END);
}

int64_t CZymFile::SeekToBegin()
{
    return Seek(0, 0, ZYMFILE_BEGIN);
}

int64_t CZymFile::GetLength()
{
    if (!CheckOpen())
        return 0;
    int64_t nPosition = GetPosition();
    if (nPosition < 0)
        return -1;
    int64_t nLength = SeekToEnd();
    Seek(static_cast<int>(nPosition & 0xFFFFFFFF), static_cast<int>(nPosition >> 32), ZYMFILE_BEGIN);
    return nLength;
}

bool CZymFile::SetLength(int nLengthLow, int nLengthHigh)
{
    if (!CheckOpen())
        return false;
    int64_t nLength = Seek(nLengthLow, nLengthHigh, ZYMFILE_BEGIN);
    if (nLength < 0)
        return false;
    if (::ftruncate(m_nHandle, static_cast<off_t>(nLength)) != 0)
    {
        RecordError();
        return false;
    }
    return true;
}

bool CZymFile::Flush()
{
    if (!CheckOpen())
        return false;
    if (::fsync(m_nHandle) != 0)
    {
        RecordError();
        return false;
    }
    return true;
}

bool CZymFile::Close()
{
    if (!IsOpen())
        return false;
    // Linux releases the descriptor even when close reports an error, so it
    // is never closed twice.
    int nResult = ::close(m_nHandle);
    m_nHandle = INVALID_HANDLE;
    m_bOwnsHandle = false;
    if (nResult != 0)
    {
        RecordError();
        return false;
    }
    return true;
}

std::string CZymFile::GetPath() const
{
    return m_sPath;
}

void CZymFile::SetPath(const char* pszPath)
{
    m_sPath = pszPath ? pszPath : "";
}

std::string CZymFile::GetFileName() const
{
    return ExtractFileName(m_sPath.c_str());
}

std::string CZymFile::GetFileDirectory() const
{
    return ExtractDirectory(m_sPath.c_str());
}

bool CZymFile::Rename(const char* pszOldName, const char* pszNewName)
{
    if (!pszOldName || !pszNewName)
        return false;
    if (::renameat2(AT_FDCWD, pszOldName, AT_FDCWD, pszNewName, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing
    // target just the same.
    if (::link(pszOldName, pszNewName) != 0)
        return false;
    return ::unlink(pszOldName) == 0;
}

bool CZymFile::Remove(const char* pszName)
{
    return pszName && ::unlink(pszName) == 0;
}

bool CZymFile::Exists(const char* pszName)
{
    return pszName && ::access(pszName, F_OK) == 0;
}

std::string CZymFile::GetDirectory(int nType)
{
    return nType == 2 ? GetProgramDirectory() : GetWorkingDirectory();
}

bool CZymFile::GetStatus(const char* pszName, CZymFileStatus& oStatus)
{
    struct stat oInfo;
    if (!pszName || ::stat(pszName, &oInfo) != 0)
        return false;
    oStatus.m_nSize = static_cast<int64_t>(oInfo.st_size);
    oStatus.m_nAttribute = static_cast<uint8_t>(oInfo.st_mode & 0xFF);
    // POSIX keeps no creation time; the status-change time stands in for it.
    oStatus.m_oCreationTime.SetUnixTime(static_cast<int64_t>(oInfo.st_ctime));
    oStatus.m_oLastAccessTime.SetUnixTime(static_cast<int64_t>(oInfo.st_atime));
    oStatus.m_oLastWriteTime.SetUnixTime(static_cast<int64_t>(oInfo.st_mtime));
    if (!oStatus.m_oCreationTime.IsValid())
        oStatus.m_oCreationTime = oStatus.m_oLastWriteTime;
    if (!oStatus.m_oLastAccessTime.IsValid())
        oStatus.m_oLastAccessTime = oStatus.m_oLastWriteTime;
    return true;
}

int CZymFile::Replace(const char* pszPath, const CZymFileWriter& fnWrite, uint32_t& nError)
{
    nError = ENOENT;
    if (!pszPath || !*pszPath)
        return ZYMFILE_NOT_CREATED;
    const std::string sTarget = ReplacedFileFor(pszPath);
    // A file that may not be written is not replaced either.
    if (Exists(sTarget.c_str()) && ::access(sTarget.c_str(), W_OK) != 0)
    {
        Failed(nError);
        return ZYMFILE_NOT_CREATED;
    }
    CNewFile oNewFile(sTarget);
    if (oNewFile.GetHandle() < 0)
    {
        Failed(nError);
        return ZYMFILE_NOT_CREATED;
    }
    nError = 0;
    if (!WriteNewFile(oNewFile.GetHandle(), sTarget, fnWrite, nError))
        return ZYMFILE_NOT_WRITTEN;
    if (!oNewFile.MoveTo(sTarget))
    {
        Failed(nError);
        return ZYMFILE_NOT_WRITTEN;
    }
    return ZYMFILE_REPLACED;
}
