/*
 * Exercises the file wrapper against the real file system, in a fresh temporary directory for each
 * test. It covers opening with flag values, reading, writing and seeking with offsets split into
 * two 32-bit halves, who owns a descriptor, renaming, status and path parts. It also covers
 * Replace, which writes a whole file through a writer callback. SetUp creates the directory and
 * TearDown removes it with rm -rf, so tests may leave files behind. DescriptorOf scans
 * /proc/self/fd to see which descriptors the process still holds. Replace tests count directory
 * entries afterwards to show that no temporary file is left over.
 */
#include "zymfile.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "filetesthelpers.h"
#include "zymprocess.h"

namespace
{

class FileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the array must be writable and end in
        // exactly those six characters.
        char szTemplate[] = "/tmp/zymfile_test.XXXXXX";
        ASSERT_NE(::mkdtemp(szTemplate), nullptr);
        m_sDir = szTemplate;
    }
    void TearDown() override
    {
        // The path is put in single quotes so the shell takes it as one word; mkdtemp names
        // contain no quote.
        std::string sCommand = "rm -rf '" + m_sDir + "'";
        ASSERT_EQ(std::system(sCommand.c_str()), 0);
    }
    std::string PathOf(const char* pszName) const { return m_sDir + "/" + pszName; }
    void WriteText(const std::string& sPath, const std::string& sText)
    {
        std::ofstream oFile(sPath, std::ios::binary);
        oFile << sText;
    }
    std::string ReadText(const std::string& sPath)
    {
        std::ifstream oFile(sPath, std::ios::binary);
        std::ostringstream oText;
        oText << oFile.rdbuf();
        return oText.str();
    }
    // The descriptor of this process that has the file open, or -1.
    static int DescriptorOf(const std::string& sPath)
    {
        // If several descriptors point at the file, the loop keeps the last one it reads.
        int nFound = -1;
        DIR* pDir = ::opendir("/proc/self/fd");
        while (dirent* pEntry = ::readdir(pDir))
        {
            char szTarget[4096];
            std::string sLink = std::string("/proc/self/fd/") + pEntry->d_name;
            // readlink does not add a terminating zero, so the target string is built from the
            // returned length and not from the buffer alone.
            ssize_t nLength = ::readlink(sLink.c_str(), szTarget, sizeof(szTarget));
            if (nLength > 0 && std::string(szTarget, static_cast<size_t>(nLength)) == sPath)
                nFound = std::atoi(pEntry->d_name);
        }
        ::closedir(pDir);
        return nFound;
    }

    std::string m_sDir;
};

TEST_F(FileTest, OperationsWithoutFileFailAndRecordBadDescriptor)
{
    CZymFile oFile;
    char szBuffer[4] = {};
    // Without an open file, Read records ERROR_NO_FILE. By the end of the later calls, GetLength
    // has left EBADF as the last error.
    EXPECT_EQ(oFile.Read(szBuffer, 4), 0);
    EXPECT_EQ(oFile.GetLastError(), CZymFile::ERROR_NO_FILE);
    EXPECT_FALSE(oFile.Write("abc", 3));
    EXPECT_EQ(oFile.Seek(1, 0, ZYMFILE_BEGIN), 0);
    EXPECT_FALSE(oFile.Flush());
    EXPECT_FALSE(oFile.SetLength(0, 0));
    EXPECT_EQ(oFile.GetLength(), 0);
    EXPECT_EQ(oFile.GetLastError(), static_cast<uint32_t>(EBADF));
    EXPECT_FALSE(oFile.Close());
}

TEST_F(FileTest, OpenFlagsCreateTruncateKeepOrRequireTheFile)
{
    const std::string sPath = PathOf("data.bin");
    struct Case
    {
        unsigned int nFlags;
        bool bExistsBefore;
        bool bOpens;
        std::string sContentAfter;
    };
    // Each row gives a flag value, whether the file existed beforehand, whether Open must succeed
    // and the content expected after closing. The comparison uses the old content or an empty
    // file.
    const Case aCases[] = {
        {0x1002, false, true, ""},
        {0x1002, true, true, ""},
        {0x3002, true, true, "old content"},
        {0x3002, false, true, ""},
        {0x0002, true, true, "old content"},
        {0x8022, true, true, "old content"}, // bit 15 and a sharing mode change nothing
    };
    for (const Case& oCase : aCases)
    {
        ::unlink(sPath.c_str());
        if (oCase.bExistsBefore)
            WriteText(sPath, "old content");
        CZymFile oFile;
        EXPECT_EQ(oFile.Open(sPath.c_str(), oCase.nFlags), oCase.bOpens) << std::hex << oCase.nFlags;
        EXPECT_TRUE(oFile.Close());
        EXPECT_EQ(ReadText(sPath), oCase.sContentAfter) << std::hex << oCase.nFlags;
    }
    CZymFile oMissing;
    EXPECT_FALSE(oMissing.Open(PathOf("missing").c_str(), 2));
    EXPECT_EQ(oMissing.GetLastError(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(oMissing.IsOpen());
    EXPECT_FALSE(CZymFile::Exists(PathOf("missing").c_str()));
}

TEST_F(FileTest, ReadOnlyOpenRefusesWritesAndInvalidAccessIsRefused)
{
    const std::string sPath = PathOf("ro.txt");
    WriteText(sPath, "abc");
    // A file opened for reading only refuses writes with EBADF. An access value of 3 is refused
    // outright with EINVAL, and the file is left untouched.
    CZymFile oFile(sPath.c_str(), ZYMFILE_READ);
    ASSERT_TRUE(oFile.IsOpen());
    EXPECT_FALSE(oFile.Write("x", 1));
    EXPECT_EQ(oFile.GetLastError(), static_cast<uint32_t>(EBADF));
    CZymFile oInvalid;
    EXPECT_FALSE(oInvalid.Open(sPath.c_str(), 3));
    EXPECT_EQ(oInvalid.GetLastError(), static_cast<uint32_t>(EINVAL));
    EXPECT_EQ(ReadText(sPath), "abc");
}

TEST_F(FileTest, ReadWriteSeekAndLengthKeepThePosition)
{
    CZymFile oFile(PathOf("rw.bin").c_str(), 0x1002);
    ASSERT_TRUE(oFile.IsOpen());
    EXPECT_TRUE(oFile.Write("0123456789", 10));
    EXPECT_EQ(oFile.Seek(4, 0, ZYMFILE_BEGIN), 4);
    // GetLength must not move the position, so the read that follows still starts at offset 4.
    EXPECT_EQ(oFile.GetLength(), 10);
    EXPECT_EQ(oFile.GetPosition(), 4);
    char szBuffer[8] = {};
    EXPECT_EQ(oFile.Read(szBuffer, 3), 3);
    EXPECT_EQ(std::string(szBuffer, 3), "456");
    // Offsets are passed as a low and a high 32-bit half. A low half of -2 with a high half of -1
    // forms -2, so 10 - 2 gives 8.
    EXPECT_EQ(oFile.Seek(-2, -1, ZYMFILE_END), 8);
    EXPECT_EQ(oFile.Seek(1, 0, ZYMFILE_CURRENT), 9);
    EXPECT_EQ(oFile.Read(szBuffer, 8), 1);
    EXPECT_EQ(oFile.Read(szBuffer, 8), 0);
    EXPECT_EQ(oFile.SeekToBegin(), 0);
    EXPECT_EQ(oFile.SeekToEnd(), 10);
    // From position 10, the combined offset -20 would give -10. The seek fails, returns -1 and
    // records EINVAL.
    EXPECT_EQ(oFile.Seek(-20, -1, ZYMFILE_CURRENT), -1);
    EXPECT_EQ(oFile.GetLastError(), static_cast<uint32_t>(EINVAL));
    EXPECT_TRUE(oFile.Flush());
}

TEST_F(FileTest, NegativeOrZeroCountsAndNullBuffersTransferNothing)
{
    const std::string sPath = PathOf("counts.bin");
    CZymFile oFile(sPath.c_str(), 0x1002);
    ASSERT_TRUE(oFile.Write("abcdef", 6));
    oFile.SeekToBegin();
    char szBuffer[8] = "zzzzzzz";
    // Negative or zero counts and null buffers transfer nothing: the buffer keeps its filler and
    // the position stays at 0.
    EXPECT_EQ(oFile.Read(szBuffer, -1), 0);
    EXPECT_EQ(oFile.Read(szBuffer, 0), 0);
    EXPECT_EQ(oFile.Read(nullptr, 4), 0);
    EXPECT_EQ(std::string(szBuffer), "zzzzzzz");
    EXPECT_FALSE(oFile.Write("xyz", -5));
    EXPECT_FALSE(oFile.Write("xyz", 0));
    EXPECT_FALSE(oFile.Write(nullptr, 3));
    EXPECT_EQ(oFile.GetPosition(), 0);
    EXPECT_TRUE(oFile.Close());
    EXPECT_EQ(ReadText(sPath), "abcdef");
}

TEST_F(FileTest, PositionsAndLengthsBeyondFourGigabytes)
{
    CZymFile oFile(PathOf("big.bin").c_str(), 0x1002);
    ASSERT_TRUE(oFile.IsOpen());
    // Sparse: no disk space is used for the hole.
    ASSERT_TRUE(oFile.SetLength(0x10, 1));
    const int64_t nLength = (int64_t(1) << 32) + 0x10;
    EXPECT_EQ(oFile.GetLength(), nLength);
    // The low half travels through an int, so 0xFFFFFFFF must be read as unsigned to reach
    // 4294967295. One written byte then moves the position to exactly 1 << 32.
    EXPECT_EQ(oFile.Seek(static_cast<int>(0xFFFFFFFF), 0, ZYMFILE_BEGIN), int64_t(0xFFFFFFFF));
    EXPECT_TRUE(oFile.Write("x", 1));
    EXPECT_EQ(oFile.GetPosition(), int64_t(1) << 32);
    CZymFileStatus oStatus;
    ASSERT_TRUE(CZymFile::GetStatus(PathOf("big.bin").c_str(), oStatus));
    EXPECT_EQ(oStatus.m_nSize, nLength);
    // Shrinking to 3 bytes shows that SetLength truncates as well as extends.
    EXPECT_TRUE(oFile.SetLength(3, 0));
    EXPECT_EQ(oFile.GetLength(), 3);
}

TEST_F(FileTest, CloseReportsSuccessOnceAndOpenClosesTheOldDescriptor)
{
    {
        CZymFile oFile(PathOf("a").c_str(), 0x1002);
        EXPECT_NE(DescriptorOf(PathOf("a")), -1);
        EXPECT_TRUE(oFile.Open(PathOf("b").c_str(), 0x1002));
        // Opening b releases the descriptor of a. The failed Open of a missing file still releases
        // the descriptor of b.
        EXPECT_EQ(DescriptorOf(PathOf("a")), -1);
        EXPECT_FALSE(oFile.Open(PathOf("missing").c_str(), 0));
        EXPECT_EQ(DescriptorOf(PathOf("b")), -1);
        EXPECT_TRUE(oFile.Open(PathOf("c").c_str(), 0x1002));
        EXPECT_TRUE(oFile.Close());
        // Close succeeds only once; the second call has no descriptor left to close.
        EXPECT_FALSE(oFile.Close());
        EXPECT_EQ(DescriptorOf(PathOf("c")), -1);
        EXPECT_TRUE(oFile.Open(PathOf("a").c_str(), 0));
    }
    // Destroying the object closes the file it opened itself.
    EXPECT_EQ(DescriptorOf(PathOf("a")), -1);
}

TEST_F(FileTest, AttachedDescriptorStaysOpenAfterDestruction)
{
    int nHandle = ::open(PathOf("attached").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(nHandle, 0);
    {
        CZymFile oFile(nHandle);
        EXPECT_TRUE(oFile.Write("hi", 2));
        // Opening another file drops the attached descriptor without closing it.
        EXPECT_TRUE(oFile.Open(PathOf("other").c_str(), 0x1001));
    }
    // F_GETFD fails on a closed descriptor, so success shows the attached descriptor was never
    // closed.
    EXPECT_NE(::fcntl(nHandle, F_GETFD), -1);
    ::close(nHandle);
    EXPECT_EQ(ReadText(PathOf("attached")), "hi");
}

TEST_F(FileTest, InheritanceFollowsTheNoInheritFlag)
{
    CZymFile oPrivate(PathOf("private").c_str(), 0x1080);
    CZymFile oInherited(PathOf("inherited").c_str(), 0x1000);
    // Each file's descriptor is found through /proc, and its FD_CLOEXEC bit must follow the flag
    // given to Open.
    EXPECT_TRUE(::fcntl(DescriptorOf(PathOf("private")), F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(::fcntl(DescriptorOf(PathOf("inherited")), F_GETFD) & FD_CLOEXEC);
}

TEST_F(FileTest, RenameNeverReplacesAnExistingTarget)
{
    const std::string sOld = PathOf("old"), sNew = PathOf("new");
    WriteText(sOld, "one");
    WriteText(sNew, "two");
    // The target already exists, so Rename fails and the target keeps its text. Once the target is
    // removed, the same rename succeeds.
    EXPECT_FALSE(CZymFile::Rename(sOld.c_str(), sNew.c_str()));
    EXPECT_EQ(ReadText(sNew), "two");
    EXPECT_TRUE(CZymFile::Remove(sNew.c_str()));
    EXPECT_FALSE(CZymFile::Remove(sNew.c_str()));
    EXPECT_TRUE(CZymFile::Rename(sOld.c_str(), sNew.c_str()));
    EXPECT_FALSE(CZymFile::Exists(sOld.c_str()));
    EXPECT_EQ(ReadText(sNew), "one");
    EXPECT_FALSE(CZymFile::Rename(nullptr, sNew.c_str()));
}

TEST_F(FileTest, StatusGivesSizeTimesAndLeavesStatusOfMissingFile)
{
    const std::string sPath = PathOf("status.txt");
    WriteText(sPath, "12345");
    CZymFileStatus oStatus;
    ASSERT_TRUE(CZymFile::GetStatus(sPath.c_str(), oStatus));
    EXPECT_EQ(oStatus.m_nSize, 5);
    EXPECT_TRUE(oStatus.m_oLastWriteTime.IsValid());
    EXPECT_TRUE(oStatus.m_oCreationTime.IsValid());
    EXPECT_TRUE(oStatus.m_oLastAccessTime.IsValid());
    // GetYear is checked to show that the write time was filled from the file and is not an empty
    // value.
    EXPECT_GE(oStatus.m_oLastWriteTime.GetYear(), 2020);
    CZymFileStatus oUntouched;
    oUntouched.m_nSize = 77;
    // When the file is missing, GetStatus fails without writing to the status, so the marker size
    // 77 remains.
    EXPECT_FALSE(CZymFile::GetStatus(PathOf("missing").c_str(), oUntouched));
    EXPECT_EQ(oUntouched.m_nSize, 77);
}

TEST_F(FileTest, DirectoriesAndPathParts)
{
    EXPECT_EQ(CZymFile::GetDirectory(2), GetProgramDirectory());
    EXPECT_EQ(CZymFile::GetDirectory(0), GetWorkingDirectory());
    EXPECT_EQ(CZymFile::GetDirectory(1), GetWorkingDirectory());
    CZymFile oFile(PathOf("p").c_str(), 0x1002);
    // Opening a file does not record its path here: all three parts stay empty until SetPath.
    EXPECT_EQ(oFile.GetFileName(), "");
    EXPECT_EQ(oFile.GetFileDirectory(), "");
    EXPECT_EQ(oFile.GetPath(), "");
    oFile.SetPath("/srv/data/image.upd");
    EXPECT_EQ(oFile.GetFileName(), "image.upd");
    // The directory part keeps its trailing slash, and the name is the text after the last slash.
    EXPECT_EQ(oFile.GetFileDirectory(), "/srv/data/");
    EXPECT_EQ(oFile.GetPath(), "/srv/data/image.upd");
}

// Writes the text, or gives up after writing part of it.
CZymFileWriter Writer(const std::string& sText, bool bGiveUp = false)
{
    // The lambda copies the text, so the writer stays valid after the caller's string is gone.
    // Returning false reports failure after the text was already streamed.
    return [sText, bGiveUp](std::ostream& oStream) {
        oStream << sText;
        return !bGiveUp;
    };
}

TEST_F(FileTest, ReplaceWritesANewFileAndKeepsLinkAndPermissions)
{
    const std::string sPath = PathOf("target"), sLink = PathOf("link");
    WriteText(sPath, "old content, longer than the new");
    ASSERT_EQ(::chmod(sPath.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(sPath.c_str(), sLink.c_str()), 0);
    uint32_t nError = 99;
    // Replace is given the link. The target receives the new text and keeps mode 0640, and the
    // link stays a link.
    EXPECT_EQ(CZymFile::Replace(sLink.c_str(), Writer("new\r\n"), nError), ZYMFILE_REPLACED);
    EXPECT_EQ(nError, 0u);
    EXPECT_EQ(ReadText(sPath), "new\r\n");
    struct stat oInfo;
    ASSERT_EQ(::lstat(sLink.c_str(), &oInfo), 0);
    EXPECT_TRUE(S_ISLNK(oInfo.st_mode));
    ASSERT_EQ(::stat(sPath.c_str(), &oInfo), 0);
    EXPECT_EQ(oInfo.st_mode & 07777, 0640u);
    // The two entries are the target and the link, so no temporary file remains.
    EXPECT_EQ(CountDirectoryEntries(m_sDir), 2u);

    // An empty text still produces a file.
    EXPECT_EQ(CZymFile::Replace(PathOf("fresh").c_str(), Writer(""), nError), ZYMFILE_REPLACED);
    EXPECT_TRUE(CZymFile::Exists(PathOf("fresh").c_str()));
}

TEST_F(FileTest, FailedReplaceLeavesTheOldFileAndNoNewOne)
{
    const std::string sPath = PathOf("target");
    WriteText(sPath, "old");
    uint32_t nError = 99;
    EXPECT_EQ(CZymFile::Replace(sPath.c_str(), Writer("partial", true), nError), ZYMFILE_NOT_WRITTEN);
    // The writer's own refusal is not a system error, so the error code is reset to 0 rather than
    // left at 99.
    EXPECT_EQ(nError, 0u);
    EXPECT_EQ(ReadText(sPath), "old");

    // The parent directory does not exist, so no temporary file can be created: NOT_CREATED with
    // ENOENT.
    EXPECT_EQ(CZymFile::Replace(PathOf("no/dir").c_str(), Writer("x"), nError), ZYMFILE_NOT_CREATED);
    EXPECT_EQ(nError, static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(CZymFile::Replace(nullptr, Writer("x"), nError), ZYMFILE_NOT_CREATED);

    // A file cannot take the place of a directory.
    ASSERT_EQ(::mkdir(PathOf("dir").c_str(), 0755), 0);
    EXPECT_EQ(CZymFile::Replace(PathOf("dir").c_str(), Writer("x"), nError), ZYMFILE_NOT_WRITTEN);
    EXPECT_EQ(nError, static_cast<uint32_t>(EISDIR));
    // The two entries are the target and the directory; no temporary file is left behind.
    EXPECT_EQ(CountDirectoryEntries(m_sDir), 2u);
}

// Runs a replacement unprivileged, so that file modes count, and on a full
// disk; the result and a digit for the error code.
int ReplaceInChild(const std::string& sPath, const std::string& sText)
{
    return RunWithFullDisk([&]() {
        // Running as root would ignore the file modes, so the child switches to another user id.
        // It returns 100 if it cannot switch.
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            return 100;
        uint32_t nError = 0;
        int nResult = CZymFile::Replace(sPath.c_str(), Writer(sText), nError);
        // The result is shifted one decimal place; the last digit is 1 for EFBIG, 2 for EACCES and
        // 0 otherwise.
        return nResult * 10 + (nError == EFBIG ? 1 : nError == EACCES ? 2 : 0);
    });
}

TEST_F(FileTest, ReplaceRefusesReadOnlyFilesAndSurvivesAFullDisk)
{
    // The unprivileged child must be able to create files in the directory, so any refusal below
    // comes from the file's own mode.
    ASSERT_EQ(::chmod(m_sDir.c_str(), 0777), 0);
    const std::string sReadOnly = PathOf("readonly"), sWritable = PathOf("writable");
    WriteText(sReadOnly, "kept");
    WriteText(sWritable, "old");
    ASSERT_EQ(::chmod(sReadOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(sWritable.c_str(), 0666), 0);
    // A read-only file is refused with EACCES even though its directory is writable, and its
    // content stays.
    EXPECT_EQ(ReplaceInChild(sReadOnly, "x"), ZYMFILE_NOT_CREATED * 10 + 2);
    EXPECT_EQ(ReadText(sReadOnly), "kept");
    // A 1000-byte text does not fit on the full disk: the write fails with EFBIG and the old
    // content survives.
    EXPECT_EQ(ReplaceInChild(sWritable, std::string(1000, 'x')), ZYMFILE_NOT_WRITTEN * 10 + 1);
    EXPECT_EQ(ReadText(sWritable), "old");
    EXPECT_EQ(ReplaceInChild(sWritable, "new"), ZYMFILE_REPLACED);
    EXPECT_EQ(ReadText(sWritable), "new");
    EXPECT_EQ(CountDirectoryEntries(m_sDir), 2u);
}

} // namespace
