#include "platform/atomicfile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string strTemplate = (fs::temp_directory_path() / "quillet-atomic-XXXXXX").string();
        m_dir = ::mkdtemp(strTemplate.data());
        m_target = m_dir / "store.dat";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Put(int fd, const std::string& s) {
        ASSERT_EQ(::write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    static unsigned Mode(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    fs::path m_dir;
    fs::path m_target;
};

} // namespace

TEST_F(AtomicFile, NewFileIsPrivateWhateverTheUmask) {
    const mode_t oldMask = ::umask(0);
    CAtomicFile file;
    ASSERT_TRUE(file.Open(m_target.string()));
    Put(file.GetFd(), "hello");
    const bool bOk = file.Commit();
    ::umask(oldMask);
    ASSERT_TRUE(bOk) << file.GetError();
    EXPECT_EQ(Read(m_target), "hello");
    EXPECT_EQ(Mode(m_target), 0600u);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicFile, ReplacementKeepsTheOldModeAndTheOldContentUntilCommit) {
    { std::ofstream(m_target) << "old"; }
    ::chmod(m_target.c_str(), 0644);
    CAtomicFile file;
    ASSERT_TRUE(file.Open(m_target.string()));
    Put(file.GetFd(), "new content");
    EXPECT_EQ(Read(m_target), "old");
    ASSERT_TRUE(file.Commit()) << file.GetError();
    EXPECT_EQ(Read(m_target), "new content");
    EXPECT_EQ(Mode(m_target), 0644u);
}

TEST_F(AtomicFile, AbortOrDestructionLeavesTheTargetAndNoNewFile) {
    { std::ofstream(m_target) << "old"; }
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Open(m_target.string()));
        Put(file.GetFd(), "partial");
        file.Abort();
    }
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Open(m_target.string()));
        Put(file.GetFd(), "partial");
    }
    EXPECT_EQ(Read(m_target), "old");
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicFile, OpenInAMissingFolderFailsWithTheReason) {
    CAtomicFile file;
    EXPECT_FALSE(file.Open((m_dir / "missing" / "x").string()));
    EXPECT_NE(file.GetError().find("No such file"), std::string::npos) << file.GetError();
    EXPECT_FALSE(file.Commit());
}
