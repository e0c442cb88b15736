// A file's identity, and the conflict copies kept beside a file that another program wrote.
#include "platform/fileidentity.h"

#include "platform/atomicfile.h"

#include "../support/envguard.h"
#include "../support/faultyfilecalls.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.IsValid());
        m_tz.Set("UTC0");
        ::tzset();
    }
    void TearDown() override { ::tzset(); }
    static void WriteFile(const std::string& strPath, const std::string& strText) {
        std::ofstream(strPath, std::ios::binary) << strText;
    }

    CTempDir m_temp{"identity"};
    CEnvGuard m_tz{"TZ"};
    const std::string m_strFile = m_temp / "Quillet.ini";
    // 2024-03-05 07:08:09 UTC.
    const std::time_t m_when = 1709622489;
};

// Each way another program changes a file makes another identity: a new file renamed into
// place, the same file rewritten with other bytes, or only touched.
TEST_F(FileIdentityTest, ChangesOfTheFileChangeItsIdentity) {
    EXPECT_FALSE(CFileIdentity::OfPath(m_strFile).Exists());
    EXPECT_EQ(CFileIdentity::OfPath(m_strFile), CFileIdentity());
    WriteFile(m_strFile, "[S]\nK=1\n");
    const CFileIdentity first = CFileIdentity::OfPath(m_strFile);
    ASSERT_TRUE(first.Exists());
    EXPECT_EQ(CFileIdentity::OfPath(m_strFile), first);

    WriteFile(m_strFile + ".new", "[S]\nK=1\n");
    fs::rename(m_strFile + ".new", m_strFile);
    const CFileIdentity renamed = CFileIdentity::OfPath(m_strFile);
    EXPECT_NE(renamed, first) << "another inode";

    WriteFile(m_strFile, "[S]\nK=12\n");
    const CFileIdentity longer = CFileIdentity::OfPath(m_strFile);
    EXPECT_NE(longer, renamed) << "another size";

    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_strFile.c_str(), times, 0), 0);
    EXPECT_NE(CFileIdentity::OfPath(m_strFile), longer) << "another modification time";
}

TEST_F(FileIdentityTest, ConflictNameCarriesTheLocalTimeAndANumber) {
    EXPECT_EQ(CAtomicFile::ConflictPath("/d/Quillet.ini", m_when, 0),
              "/d/Quillet.ini.conflict-20240305-070809");
    EXPECT_EQ(CAtomicFile::ConflictPath("/d/Quillet.ini", m_when, 2),
              "/d/Quillet.ini.conflict-20240305-070809-2");
    m_tz.Set("JST-9");
    ::tzset();
    EXPECT_EQ(CAtomicFile::ConflictPath("/d/Quillet.ini", m_when, 0),
              "/d/Quillet.ini.conflict-20240305-160809");
}

// A conflict copy never replaces anything: a name that is taken, by a file or by a link
// (even one that names nowhere), makes the next number be tried; the copy is private
// whatever the umask.
TEST_F(FileIdentityTest, ConflictCopyTakesTheFirstFreeNameAndIsPrivate) {
    const std::string strBase = CAtomicFile::ConflictPath(m_strFile, m_when, 0);
    WriteFile(strBase, "older copy");
    ASSERT_EQ(::symlink((m_temp / "elsewhere").c_str(),
                        CAtomicFile::ConflictPath(m_strFile, m_when, 1).c_str()),
              0);
    const mode_t oldMask = ::umask(0277);
    CAtomicFile copy;
    const bool bCreated = copy.CreateConflictCopy(m_strFile, m_when) && copy.Commit();
    ::umask(oldMask);
    ASSERT_TRUE(bCreated) << copy.GetError();
    const std::string strCopy = copy.GetTargetPath();
    EXPECT_EQ(strCopy, CAtomicFile::ConflictPath(m_strFile, m_when, 2));
    struct stat st {};
    ASSERT_EQ(::lstat(strCopy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(fs::exists(m_temp / "elsewhere"));
    std::ifstream older(strBase);
    std::string strOlder;
    std::getline(older, strOlder);
    EXPECT_EQ(strOlder, "older copy");
}

TEST_F(FileIdentityTest, ConflictCopyThatCannotBeMadeLeavesNothing) {
    {
        CFaultyFileCalls calls;
        calls.AddFault({CFaultyFileCalls::EOp::MakeTemp, EACCES});
        CAtomicFile copy;
        EXPECT_FALSE(copy.CreateConflictCopy(m_strFile, m_when));
        EXPECT_EQ(copy.GetErrno(), EACCES);
    }
    {
        // A umask that takes bits from the new file: its mode must be set.
        const mode_t oldMask = ::umask(0277);
        CFaultyFileCalls calls;
        calls.AddFault({CFaultyFileCalls::EOp::Fchmod, EPERM});
        CAtomicFile copy;
        EXPECT_FALSE(copy.CreateConflictCopy(m_strFile, m_when));
        ::umask(oldMask);
        EXPECT_EQ(copy.GetErrno(), EPERM);
    }
    EXPECT_TRUE(FolderEntries(m_temp.Path()).empty());
}

} // namespace
