#include "platform/profilefile.h"

#include "../support/childprocess.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.IsValid());
        m_strPath = (m_dir / "Quillet.ini").string();
    }
    void WriteFile(const std::string& strText) {
        std::ofstream(m_strPath, std::ios::binary) << strText;
    }
    std::string ReadFile() {
        std::ifstream file(m_strPath, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    CTempDir m_temp{"profile"};
    const fs::path m_dir = m_temp.Path();
    std::string m_strPath;
};

TEST_F(ProfileFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    CProfileFile profile;
    ASSERT_TRUE(profile.Read(m_strPath)); // no file is not an error
    EXPECT_EQ(profile.GetInt("MainDialog", "TopMost", 7), 7);

    WriteFile("[MainDialog]\nTopMost=0\n");
    ASSERT_TRUE(profile.Read(m_strPath));
    EXPECT_EQ(profile.GetInt("MainDialog", "TopMost", 7), 0);
    EXPECT_EQ(profile.GetInt("MainDialog", "TaskBar", 5), 5);
    EXPECT_EQ(profile.GetInt("Hide", "DataType", 1), 1);
}

TEST_F(ProfileFileTest, NamesMatchWithoutRegardToCase) {
    CProfileFile profile;
    profile.FromText("[maindialog]\ntopmost=3\n[HIDE]\n  DATATYPE = 2\n");
    EXPECT_EQ(profile.GetInt("MainDialog", "TopMost", 9), 3);
    EXPECT_EQ(profile.GetInt("Hide", "DataType", 9), 2);

    // Writing replaces the existing line instead of adding a second one.
    profile.SetInt("MAINDIALOG", "TOPMOST", 0);
    EXPECT_EQ(profile.ToText(), "[maindialog]\nTOPMOST=0\n[HIDE]\n  DATATYPE = 2\n");
}

TEST_F(ProfileFileTest, ValueIsTheLeadingDecimalInteger) {
    struct SCase {
        const char* pszValue;
        int nExpected;
    };
    const SCase cases[] = {
        {"42", 42},
        {"  17", 17},
        {"12abc", 12},
        {"-5", -5},
        {"+8", 8},
        {"abc", 0},
        {"", 0},
        {"0x10", 0}, // decimal only
        {"3.9", 3},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const SCase& c : cases) {
        CProfileFile profile;
        profile.FromText(std::string("[S]\nK=") + c.pszValue + "\n");
        EXPECT_EQ(profile.GetInt("S", "K", 1234), c.nExpected) << "value '" << c.pszValue << "'";
    }
}

TEST_F(ProfileFileTest, WritingKeepsEveryOtherLine) {
    WriteFile(
        "; settings\r\n[MainDialog]\r\nTopMost=1\r\nWindowX=120\r\n\r\n[Other]\r\nkeep=me\r\n");
    CProfileFile profile;
    ASSERT_TRUE(profile.Read(m_strPath));
    profile.SetInt("MainDialog", "TopMost", 0); // replaced in place
    profile.SetInt("MainDialog", "TaskBar", 1); // added to its section, before the blank line
    profile.SetInt("Hide", "DataType", 2);      // new section at the end
    ASSERT_TRUE(profile.Write(m_strPath));
    EXPECT_EQ(ReadFile(), "; settings\r\n[MainDialog]\r\nTopMost=0\r\nWindowX=120\r\nTaskBar=1\r\n"
                          "\r\n[Other]\r\nkeep=me\r\n[Hide]\r\nDataType=2\r\n");
}

TEST_F(ProfileFileTest, FirstKeyOfASectionAndLastLineWithoutNewline) {
    CProfileFile profile;
    profile.FromText("[A]\nx=1");
    profile.SetInt("A", "y", -3);
    profile.SetInt("B", "z", 4);
    EXPECT_EQ(profile.ToText(), "[A]\nx=1\ny=-3\n[B]\nz=4\n");
    EXPECT_EQ(profile.GetInt("A", "y", 0), -3);
}

// The file is rewritten at every start: lines the program does not change must come back
// byte for byte, whatever their line ends, so that repeated starts change nothing.
TEST_F(ProfileFileTest, UnchangedLinesKeepTheirLineEnds) {
    const char* const texts[] = {
        "[A]\na=1\r\nb=2\r\r\n[MassterKey]\nAsked=0\r", // "\n" file with stray "\r"
        "[A]\r\na=1\r\nb=2\r\r\nc=3\r\n",               // "\r\n" file, one "\r" too many
        "[A]\na=1\n\r\n\rb=2\n",                        // "\r" alone on a line, or first
        "[A]\r\na=1\r\nb=2\r\r",                        // "\r\n" file whose last line ends in "\r"
    };
    for (const char* pszText : texts) {
        CProfileFile profile;
        profile.FromText(pszText);
        EXPECT_EQ(profile.ToText(), pszText);
        EXPECT_EQ(profile.GetInt("A", "a", 0), 1) << pszText;
        EXPECT_EQ(profile.GetInt("A", "b", 0), 2) << pszText;
        profile.SetInt("A", "a", 5);
        CProfileFile again;
        again.FromText(profile.ToText());
        EXPECT_EQ(again.ToText(), profile.ToText()) << pszText;
        EXPECT_EQ(again.GetInt("A", "a", 0), 5) << pszText;
    }
}

TEST_F(ProfileFileTest, CommentsAndKeysOutsideTheSectionAreNotRead) {
    CProfileFile profile;
    profile.FromText("TopMost=5\n[MainDialog]\n;TopMost=6\n[Next]\nTopMost=7\n");
    EXPECT_EQ(profile.GetInt("MainDialog", "TopMost", 1), 1);
    EXPECT_EQ(profile.GetInt("Next", "TopMost", 1), 7);
}

TEST_F(ProfileFileTest, ByteOrderMarkDoesNotHideTheFirstSection) {
    for (const char* pszText : {"\xEF\xBB\xBF[MainDialog]\nTopMost=0\n",
                                "\xEF\xBB\xBF\xEF\xBB\xBF[MainDialog]\nTopMost=0\n"}) {
        CProfileFile profile;
        profile.FromText(pszText);
        EXPECT_EQ(profile.GetInt("MainDialog", "TopMost", 1), 0);
        // Written without them, so the next start finds the file as this one left it.
        EXPECT_EQ(profile.ToText(), "[MainDialog]\nTopMost=0\n");
    }
}

// What may stand at the settings file's path instead of a settings file. None is read, none
// may hold up the start (a pipe without a writer) or fill memory (a device without an
// end, a huge file); the profile stays empty, so every key takes its default. Each read
// runs in a child with an alarm and, outside the sanitizers, a memory limit, so a reader
// that waits or reads on fails the case instead of the machine.
TEST_F(ProfileFileTest, ReadRefusesWhatIsNotASmallRegularFile) {
    using EFailure = CProfileFile::EReadFailure;
    struct SCase {
        const char* pszName;
        std::function<bool(const std::string&)> make;
        EFailure eExpected;
    };
    const SCase cases[] = {
        {"named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         EFailure::NotRegularFile},
        {"link to /dev/zero",
         [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; },
         EFailure::NotRegularFile},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
         EFailure::NotRegularFile},
        {"one byte over the limit",
         [](const std::string& p) {
             std::ofstream(p, std::ios::binary) << "[MainDialog]\nTopMost=0\n"
                                                << std::string(CProfileFile::kMaxSize, ';');
             return true;
         },
         EFailure::TooLarge},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        fs::remove_all(m_strPath);
        ASSERT_TRUE(c.make(m_strPath));
        const SChildResult result = RunInChild(
            [&] {
                ::alarm(10);
#ifndef __SANITIZE_ADDRESS__
                const rlimit limit{512u << 20, 512u << 20};
                ::setrlimit(RLIMIT_AS, &limit);
#endif
                try {
                    CProfileFile profile;
                    if (profile.Read(m_strPath)) {
                        return 1;
                    }
                    if (profile.GetReadFailure() != c.eExpected || profile.GetError().empty()) {
                        return 2;
                    }
                    if (profile.GetInt("MainDialog", "TopMost", 7) != 7 ||
                        profile.GetIdentity().Exists()) {
                        return 3;
                    }
                    return 0;
                } catch (...) {
                    return 4; // out of memory: it read on
                }
            },
            false);
        EXPECT_TRUE(result.m_bExited) << "ended by signal " << result.m_nCode;
        EXPECT_EQ(result.m_nCode, 0);
    }
}

// The limit is on the size: a file of exactly kMaxSize bytes is still a settings file.
TEST_F(ProfileFileTest, FileOfTheLimitsSizeIsRead) {
    const std::string strHead = "[MainDialog]\nTopMost=0\n";
    WriteFile(strHead + std::string(CProfileFile::kMaxSize - strHead.size(), ';'));
    CProfileFile profile;
    ASSERT_TRUE(profile.Read(m_strPath)) << profile.GetError();
    EXPECT_EQ(profile.GetInt("MainDialog", "TopMost", 7), 0);
}

// A file that cannot be opened is reported with the system's reason; only its absence
// is not an error.
TEST_F(ProfileFileTest, ReadReportsTheSystemsReason) {
    CProfileFile profile;
    EXPECT_TRUE(profile.Read((m_dir / "missing" / "Quillet.ini").string()));
    EXPECT_EQ(profile.GetReadFailure(), CProfileFile::EReadFailure::None);
    WriteFile("x");
    EXPECT_FALSE(profile.Read(m_strPath + "/Quillet.ini")); // a file used as a folder
    EXPECT_EQ(profile.GetReadFailure(), CProfileFile::EReadFailure::System);
    EXPECT_EQ(profile.GetErrno(), ENOTDIR);
}

// Read and Write name the file they read and wrote, so that a later save can tell whether
// another program has put a file of its own at the path since.
TEST_F(ProfileFileTest, ReadAndWriteNameTheFileAtThePath) {
    CProfileFile profile;
    ASSERT_TRUE(profile.Read(m_strPath));
    EXPECT_FALSE(profile.GetIdentity().Exists());
    profile.SetInt("S", "K", 1);
    ASSERT_TRUE(profile.Write(m_strPath));
    const CFileIdentity written = profile.GetIdentity();
    EXPECT_TRUE(written.Exists());
    EXPECT_EQ(written, CFileIdentity::OfPath(m_strPath));

    CProfileFile reader;
    ASSERT_TRUE(reader.Read(m_strPath));
    EXPECT_EQ(reader.GetIdentity(), written);
    ASSERT_TRUE(reader.Write(m_strPath)); // the same text, in a new file
    EXPECT_NE(reader.GetIdentity(), written);
}

// What an ordinary user may not write; run as nobody in a child when the tests run as root.
TEST_F(ProfileFileTest, UnwritableFileReportsFailureAndKeepsTheFile) {
    WriteFile("[S]\nK=1\n");
    ASSERT_TRUE(GiveToChild(m_dir.c_str()));
    ASSERT_TRUE(GiveToChild(m_strPath.c_str()));
    ASSERT_EQ(::chmod(m_strPath.c_str(), 0400), 0);
    for (const unsigned nFolderMode : {0700u, 0500u}) {
        SCOPED_TRACE(nFolderMode);
        ASSERT_EQ(::chmod(m_dir.c_str(), nFolderMode), 0);
        const SChildResult result = RunInChild(
            [&] {
                CProfileFile profile;
                if (!profile.Read(m_strPath)) {
                    return 1;
                }
                profile.SetInt("S", "K", 2);
                if (profile.Write(m_strPath)) {
                    return 2;
                }
                return profile.GetError().empty() ? 3 : 0;
            },
            true);
        if (result.m_bExited && result.m_nCode == kChildCannotDropPrivileges) {
            GTEST_SKIP() << "cannot switch to an unprivileged user here";
        }
        EXPECT_TRUE(result.m_bExited);
        EXPECT_EQ(result.m_nCode, 0);
        EXPECT_EQ(ReadFile(), "[S]\nK=1\n");
    }
}

// A folder that takes no new file: the file is never written in place, where a failure or
// a kill part-way would leave it torn. It stays whole as it was, and the write says why.
TEST_F(ProfileFileTest, FileInAFolderThatTakesNoNewFileIsLeftWhole) {
    const std::string strOld = "[S]\nK=1\nOther=long enough to be cut off\n";
    WriteFile(strOld);
    ASSERT_TRUE(GiveToChild(m_dir.c_str()));
    ASSERT_TRUE(GiveToChild(m_strPath.c_str()));
    ASSERT_EQ(::chmod(m_dir.c_str(), 0500), 0);
    const SChildResult result = RunInChild(
        [&] {
            CProfileFile profile;
            profile.SetInt("S", "K", 2);
            if (profile.Write(m_strPath)) {
                return 1;
            }
            if (profile.GetWriteFailure() != CProfileFile::EWriteFailure::FolderRefusesNewFiles ||
                profile.GetWriteErrno() != EACCES) {
                return 2;
            }
            // With no file there, the same folder is an ordinary failure to create one.
            CProfileFile other;
            if (other.Write(m_strPath + ".new") ||
                other.GetWriteFailure() != CProfileFile::EWriteFailure::System) {
                return 3;
            }
            return 0;
        },
        true);
    ::chmod(m_dir.c_str(), 0700);
    if (result.m_bExited && result.m_nCode == kChildCannotDropPrivileges) {
        GTEST_SKIP() << "cannot switch to an unprivileged user here";
    }
    EXPECT_TRUE(result.m_bExited);
    EXPECT_EQ(result.m_nCode, 0) << "check " << result.m_nCode << " failed in the child";
    EXPECT_EQ(ReadFile(), strOld);
}

// A settings file kept elsewhere and linked into the current folder: the link stays and
// the file it names takes the new settings.
TEST_F(ProfileFileTest, LinkedFileIsWrittenThroughTheLink) {
    fs::create_directory(m_dir / "synced");
    const fs::path real = m_dir / "synced" / "Quillet.ini";
    std::ofstream(real, std::ios::binary) << "[MainDialog]\nTopMost=0\n";
    fs::create_symlink("synced/Quillet.ini", m_strPath);
    CProfileFile profile;
    ASSERT_TRUE(profile.Read(m_strPath));
    EXPECT_EQ(profile.GetInt("MainDialog", "TopMost", 1), 0);
    profile.SetInt("MainDialog", "TaskBar", 1);
    ASSERT_TRUE(profile.Write(m_strPath)) << profile.GetError();
    EXPECT_TRUE(fs::is_symlink(m_strPath));
    EXPECT_EQ(ReadFile(), "[MainDialog]\nTopMost=0\nTaskBar=1\n");
    int nEntries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir / "synced")) {
        ++nEntries;
    }
    EXPECT_EQ(nEntries, 1);
}

TEST_F(ProfileFileTest, WriteOverAFolderFailsAndLeavesNoTemporaryFile) {
    fs::create_directories(m_dir / "Quillet.ini" / "inside");
    CProfileFile profile;
    profile.SetInt("S", "K", 1);
    EXPECT_FALSE(profile.Write(m_strPath));
    EXPECT_FALSE(profile.GetError().empty());
    EXPECT_TRUE(fs::is_directory(m_strPath));
    int nEntries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir)) {
        ++nEntries;
    }
    EXPECT_EQ(nEntries, 1);
}

TEST_F(ProfileFileTest, WriteIntoMissingFolderFails) {
    CProfileFile profile;
    profile.SetInt("S", "K", 1);
    EXPECT_FALSE(profile.Write((m_dir / "missing" / "Quillet.ini").string()));
}

} // namespace
