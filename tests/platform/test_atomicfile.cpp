/*
 * Exercises CAtomicFile on real files in a temporary folder: a caller opens a target, writes
 * through the descriptor and commits, and until then the new content stays in a separate file
 * beside the target. Open replaces or makes a file, Create refuses a name already taken, and
 * CreateNumbered looks for a free numbered name. The tests check content, mode, links and the
 * number of folder entries, so a stray temporary file shows up as a wrong count. Permission checks
 * run in a child process without root rights, because root passes permission checks that stop an
 * ordinary user.
 */
#include "platform/atomicfile.h"

#include "../support/childprocess.h"
#include "../support/tempdir.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder and a target path in it. The target itself is not created, so a
// test that needs an old file writes it first.
class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps googletest from running the test body, so no test works on a
        // folder that was not made.
        ASSERT_TRUE(m_temp.IsValid());
        m_target = m_dir / "store.dat";
    }

    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look alike here; tests that care check existence or the entry count too.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A short write counts as a failure. The assertion leaves only this helper, and the calling
    // test goes on.
    static void Put(int fd, const std::string& s) {
        ASSERT_EQ(::write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    static unsigned Mode(const fs::path& p) {
        // Zeroed first, so a failed stat gives mode 0, which matches none of the expected modes.
        // The mask 07777 keeps the set-id and sticky bits beside the nine permission bits, and
        // stat follows links.
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    // Writes straight to the path, without CAtomicFile. The temporary stream closes at the end of
    // the statement, so the content is in the file before the caller goes on. A new file gets its
    // mode from the umask, which is why tests set the mode afterwards.
    static void Write(const fs::path& p, const std::string& s) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
    }
    // Writes s through a CAtomicFile; false (with the error on the test's output) when
    // any step fails.
    static bool Replace(const fs::path& target, const std::string& s) {
        // Local to this call, so an early return also destroys it, and destruction without a
        // commit drops the new file.
        CAtomicFile file;
        if (!file.Open(target.string())) {
            ADD_FAILURE() << file.GetError();
            return false;
        }
        Put(file.GetFd(), s);
        if (!file.Commit()) {
            ADD_FAILURE() << file.GetError();
            return false;
        }
        return true;
    }
    // Counts names directly in the folder, hidden and temporary ones included, without descending
    // into subfolders. A link counts as one entry, even when it dangles.
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    // Must stay declared before m_dir, whose initializer reads the path from it; members are
    // initialized in order of declaration.
    CTempDir m_temp{"quillet-atomic"};
    const fs::path m_dir = m_temp.Path();
    fs::path m_target;
};

} // namespace

TEST_F(AtomicFile, NewFileIsPrivateWhateverTheUmask) {
    // With an empty umask nothing is masked off, so the 0600 expected below can only come from the
    // mode the class itself asks for.
    const mode_t oldMask = ::umask(0);
    CAtomicFile file;
    ASSERT_TRUE(file.Open(m_target.string()));
    Put(file.GetFd(), "hello");
    // The result is kept, not asserted at once, because a failing ASSERT returns from the test and
    // would leave the whole process with the empty umask.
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
    // Read by path while the new content is already written: it must still be in the other file,
    // not at the target.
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
        // No Abort and no Commit here: the destructor alone has to remove the new file at the end
        // of the block.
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
    // Commit after a failed Open must report failure too, so a caller that overlooked the first
    // error does not take the file as saved.
    EXPECT_FALSE(file.Commit());
}

// A store kept in a synced folder and linked beside the program: the file the link names is
// replaced in its own folder, and the link stays a link.
TEST_F(AtomicFile, LinkIsFollowedAndStaysALink) {
    const fs::path real = m_dir / "real";
    const fs::path other = m_dir / "other";
    fs::create_directories(real);
    fs::create_directories(other);
    struct SCase {
        const char* pszName;
        std::vector<std::pair<fs::path, fs::path>> links; // link, what it names, in order
        fs::path final;
        bool bTargetExists;
    };
    // Relative links count from the folder of the link, not from the working directory. In the
    // chain, store.dat leads to other/hop.dat, whose "../real/store.dat" starts in other and ends
    // at real/store.dat. The dangling link names a file that Open has to create in real.
    const SCase cases[] = {
        {"relative link", {{m_target, "real/store.dat"}}, real / "store.dat", true},
        {"absolute link", {{m_target, real / "store.dat"}}, real / "store.dat", true},
        {"chain of two links",
         {{m_target, "other/hop.dat"}, {other / "hop.dat", "../real/store.dat"}},
         real / "store.dat",
         true},
        {"dangling link", {{m_target, "real/new.dat"}}, real / "new.dat", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        for (const fs::path& dir : {m_dir, real, other}) {
            for (const auto& e : fs::directory_iterator(dir)) {
                // symlink_status looks at the link itself, so links from the previous case are
                // removed even when they dangle, while the folders real and other stay for the
                // next one.
                if (!fs::is_directory(e.symlink_status())) {
                    fs::remove(e.path());
                }
            }
        }
        // The old file gets 0640, which differs from the 0600 of a new file, so the mode at the
        // end shows whether the permissions were taken from the link's final target.
        if (c.bTargetExists) {
            Write(c.final, "old");
            ::chmod(c.final.c_str(), 0640);
        }
        for (const auto& [link, to] : c.links) {
            fs::create_symlink(to, link);
        }
        CAtomicFile file;
        ASSERT_TRUE(file.Open(m_target.string())) << file.GetError();
        // Both sides are normalized because a path followed through the chain may still hold a
        // part such as "other/../real".
        EXPECT_EQ(fs::path(file.GetTargetPath()).lexically_normal(), c.final.lexically_normal());
        Put(file.GetFd(), "new");
        ASSERT_TRUE(file.Commit()) << file.GetError();
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            // The stored text of the link is compared, so a link rewritten from relative to
            // absolute would fail even if it led to the same file.
            EXPECT_EQ(fs::read_symlink(link), to);
        }
        EXPECT_EQ(Read(c.final), "new");
        EXPECT_EQ(Mode(c.final), c.bTargetExists ? 0640u : 0600u);
        // No new file left in any of the folders.
        EXPECT_EQ(FolderEntries(real), std::vector<std::string>{c.final.filename().string()});
    }
}

// store.dat names b and b names store.dat, so resolving never reaches a file and must end with
// ELOOP. The two entries left are the links themselves.
TEST_F(AtomicFile, LinkLoopFailsAndWritesNothing) {
    fs::create_symlink("b", m_target);
    fs::create_symlink("store.dat", m_dir / "b");
    CAtomicFile file;
    EXPECT_FALSE(file.Open(m_target.string()));
    EXPECT_EQ(file.GetFailedStep(), CAtomicFile::EStep::Resolve);
    EXPECT_EQ(file.GetErrno(), ELOOP);
    EXPECT_EQ(EntryCount(), 2u);
}

// The new file keeps the old permissions but never gains set-id bits a copy could misuse.
TEST_F(AtomicFile, NewFileKeepsTheModeWithoutSetIdBits) {
    // Set-user-id (04000) and set-group-id (02000) are dropped and the rest stays: 06770 becomes
    // 0770, while the sticky bit in 01644 is kept.
    const struct {
        unsigned nOld;
        unsigned nNew;
    } cases[] = {
        {0644, 0644},  {0600, 0600},  {0755, 0755},   {04755, 0755},
        {02750, 0750}, {06770, 0770}, {01644, 01644},
    };
    // Without this, a usual umask of 022 could clear group and other write bits and make 06770 end
    // as 0750.
    const mode_t oldMask = ::umask(0);
    for (const auto& c : cases) {
        // The trace prints the mode in decimal: 0644 appears as 420.
        SCOPED_TRACE(c.nOld);
        Write(m_target, "old");
        ASSERT_EQ(::chmod(m_target.c_str(), c.nOld), 0);
        EXPECT_TRUE(Replace(m_target, "new"));
        EXPECT_EQ(Mode(m_target), c.nNew);
    }
    ::umask(oldMask);
}

TEST_F(AtomicFile, RootKeepsTheOwnerAndGroupOfTheReplacedFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a new file to another user";
    }
    Write(m_target, "old");
    // Owner and group differ from each other, so swapping them would be noticed. They are plain
    // numbers and need no account on the machine.
    ASSERT_EQ(::chown(m_target.c_str(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(m_target.c_str(), 0640), 0);
    ASSERT_TRUE(Replace(m_target, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(m_target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Read(m_target), "new");
}

// Checks that need an ordinary user run in a child (as nobody when the tests run as root).
class AtomicFileAsUser : public AtomicFile {
protected:
    void SetUp() override {
        AtomicFile::SetUp();
        // When the tests run as root the folder belongs to root; without the handover the child
        // could not create its new file there.
        ASSERT_TRUE(GiveToChild(m_dir.c_str()));
    }
    // Tests below take write permission from the folder. It is given back before the fixture is
    // destroyed, since an ordinary user cannot delete entries from a folder without it.
    void TearDown() override {
        ::chmod(m_dir.c_str(), 0700);
        AtomicFile::TearDown();
    }
    // Runs body as the ordinary user; fails the test with the number of the failed check.
    static void RunAsUser(const std::function<int()>& body) {
        // The body reports through its return value, 0 for success or the number of the check that
        // failed, because a googletest failure recorded in a child process does not reach the
        // parent. m_nCode holds the exit code if the child exited and the signal number if it was
        // killed.
        const SChildResult result = RunInChild(body, true);
        if (result.m_bExited && result.m_nCode == kChildCannotDropPrivileges) {
            GTEST_SKIP() << "cannot switch to an unprivileged user here";
        }
        EXPECT_TRUE(result.m_bExited) << "killed by signal " << result.m_nCode;
        EXPECT_EQ(result.m_nCode, 0) << "check " << result.m_nCode << " failed in the child";
    }
};

// Renaming over a file needs write permission on the folder only, and the user has that here. The
// refusal must therefore come from the class looking at the file's own permissions.
TEST_F(AtomicFileAsUser, FileTheUserMayNotWriteIsNotReplaced) {
    Write(m_target, "old");
    ASSERT_EQ(::chmod(m_target.c_str(), 0400), 0);
    ASSERT_TRUE(GiveToChild(m_target.c_str()));
    RunAsUser([&] {
        CAtomicFile file;
        if (file.Open(m_target.string())) {
            return 1; // a rename would have replaced the read-only file
        }
        if (file.GetFailedStep() != CAtomicFile::EStep::NotWritable || file.GetErrno() != EACCES) {
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(Read(m_target), "old");
    EXPECT_EQ(Mode(m_target), 0400u);
    EXPECT_EQ(EntryCount(), 1u);
}

// A writable file in a folder that takes no new file is written in place, and cut to
// its new length.
TEST_F(AtomicFileAsUser, WritableFileInAReadOnlyFolderIsWrittenInPlace) {
    // 40 characters against the 3 written later: without the cut to the new length, the tail of
    // the old text would follow "new".
    Write(m_target, "the old content, longer than the new one");
    ASSERT_EQ(::chmod(m_target.c_str(), 0640), 0);
    ASSERT_TRUE(GiveToChild(m_target.c_str()));
    struct stat before {};
    ASSERT_EQ(::stat(m_target.c_str(), &before), 0);
    // Comes last in the setup, since an ordinary user could not add the target to the folder
    // afterwards.
    ASSERT_EQ(::chmod(m_dir.c_str(), 0500), 0);
    RunAsUser([&] {
        CAtomicFile file;
        if (!file.Open(m_target.string())) {
            return 1;
        }
        if (!file.IsInPlace()) {
            return 2;
        }
        const std::string s = "new";
        if (::write(file.GetFd(), s.data(), s.size()) != 3) {
            return 3;
        }
        if (!file.Commit()) {
            return 4;
        }
        // A caller that refuses writing in place gets the folder's refusal instead.
        CAtomicFile refused;
        // The same file just written in place now fails at Create with EACCES: only the third
        // argument turns the fallback off.
        if (refused.Open(m_target.string(), CAtomicFile::EPrevious::Discard,
                         CAtomicFile::EInPlace::Refused) ||
            refused.GetFailedStep() != CAtomicFile::EStep::Create || refused.GetErrno() != EACCES) {
            return 6;
        }
        // Nothing can be created there: a file that does not exist yet fails.
        CAtomicFile missing;
        if (missing.Open((m_dir / "missing.dat").string()) ||
            missing.GetFailedStep() != CAtomicFile::EStep::Create) {
            return 5;
        }
        return 0;
    });
    EXPECT_EQ(Read(m_target), "new");
    struct stat after {};
    ASSERT_EQ(::stat(m_target.c_str(), &after), 0);
    // The same inode proves that the file was written in place; a rename would have put another
    // inode under the name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryCount(), 1u);
}

// Neither way is open: no new file can be created beside the target, and the target cannot be
// written in place.
TEST_F(AtomicFileAsUser, ReadOnlyFileInAReadOnlyFolderFails) {
    Write(m_target, "old");
    ASSERT_EQ(::chmod(m_target.c_str(), 0400), 0);
    ASSERT_TRUE(GiveToChild(m_target.c_str()));
    ASSERT_EQ(::chmod(m_dir.c_str(), 0500), 0);
    RunAsUser([&] {
        CAtomicFile file;
        return file.Open(m_target.string()) ? 1 : 0;
    });
    EXPECT_EQ(Read(m_target), "old");
}

// A pipe, a device or a folder where the file should be is never turned into a file.
// Create never replaces: not a file that is there at the start (a link, dangling or not,
// included), nor one that appears while the new file is written.
TEST_F(AtomicFile, CreateNeverReplacesWhatIsAtTheTarget) {
    Write(m_target, "old");
    const fs::path link = m_dir / "link.dat";
    fs::create_symlink(m_dir / "nowhere.dat", link);
    // The dangling link counts as taken although nothing exists behind it. Open would follow such
    // a link and create the file it names; Create must not, so nowhere.dat stays absent.
    for (const fs::path& p : {m_target, link}) {
        CAtomicFile file;
        EXPECT_FALSE(file.Create(p.string())) << p;
        EXPECT_EQ(file.GetFailedStep(), CAtomicFile::EStep::Exists);
    }
    EXPECT_EQ(Read(m_target), "old");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(m_dir / "nowhere.dat"));

    const fs::path late = m_dir / "late.dat";
    CAtomicFile file;
    ASSERT_TRUE(file.Create(late.string())) << file.GetError();
    Put(file.GetFd(), "new");
    // The name was free at Create and is taken only now, so the check has to be made again at the
    // commit, where an ordinary rename would overwrite this file.
    Write(late, "someone else's");
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.GetFailedStep(), CAtomicFile::EStep::Exists);
    EXPECT_EQ(Read(late), "someone else's");
    // The object is still alive here, so the failed Commit itself must have removed the new file,
    // without waiting for the destructor.
    EXPECT_EQ(FolderEntries(m_dir),
              (std::vector<std::string>{"late.dat", "link.dat", "store.dat"}));
}

TEST_F(AtomicFile, CreatedFileAppearsWholeAndPrivate) {
    CAtomicFile file;
    ASSERT_TRUE(file.Create(m_target.string())) << file.GetError();
    Put(file.GetFd(), "content");
    EXPECT_FALSE(fs::exists(m_target)); // nothing half-written at the target meanwhile
    ASSERT_TRUE(file.Commit()) << file.GetError();
    EXPECT_EQ(Read(m_target), "content");
    EXPECT_EQ(Mode(m_target), 0600u);
    EXPECT_EQ(EntryCount(), 1u);

    CAtomicFile abandoned;
    ASSERT_TRUE(abandoned.Create((m_dir / "other.dat").string()));
    // Still in scope when the entries are counted, so it is Abort that removes the file, not the
    // destructor.
    abandoned.Abort();
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicFile, TargetThatIsNoRegularFileIsLeftAlone) {
    // A plain open of a pipe for writing waits for a reader, and a rename would replace the pipe
    // by a file. The type has to be found out before either happens.
    ASSERT_EQ(::mkfifo(m_target.c_str(), 0600), 0);
    CAtomicFile file;
    EXPECT_FALSE(file.Open(m_target.string()));
    EXPECT_EQ(file.GetFailedStep(), CAtomicFile::EStep::NotRegularFile);
    EXPECT_TRUE(fs::is_fifo(m_target));
    EXPECT_EQ(EntryCount(), 1u);

    CAtomicFile device;
    EXPECT_FALSE(device.Open("/dev/null"));
    EXPECT_EQ(device.GetFailedStep(), CAtomicFile::EStep::NotRegularFile);
}

// Only regular files of this user, named as a new file of this target is named, and not
// held by a running writer, are leftovers.
TEST_F(AtomicFile, LeftoversOfAKilledWriterAreRemovedAndNothingElse) {
    Write(m_target, "store");
    const fs::path outside = m_dir / "outside";
    Write(outside, "not ours to remove");
    const std::vector<std::string> leftovers = {"store.dat.tmp-AbC123", "store.dat.tmp-000000"};
    for (const std::string& name : leftovers) {
        Write(m_dir / name, "partial");
    }
    // A leftover's name is the target's name, ".tmp-" and exactly six letters or digits. Folder,
    // LinkTo and, for root, Others fit that pattern on purpose, so only their type or owner can
    // save them.
    std::vector<std::string> kept = {"store.dat",
                                     "outside",
                                     "store.dat.tmp-AbC12",   // too short
                                     "store.dat.tmp-AbC1234", // too long
                                     "store.dat.tmp-AbC-12",  // not what mkostemp makes
                                     "other.dat.tmp-AbC123",  // another file's
                                     "xstore.dat.tmp-AbC123", // another file's
                                     "store.dat.tmp-Folder",  // a folder
                                     "store.dat.tmp-LinkTo"}; // a link
    for (const char* name : {"store.dat.tmp-AbC12", "store.dat.tmp-AbC1234", "store.dat.tmp-AbC-12",
                             "other.dat.tmp-AbC123", "xstore.dat.tmp-AbC123"}) {
        Write(m_dir / name, "keep");
    }
    fs::create_directory(m_dir / "store.dat.tmp-Folder");
    fs::create_symlink(outside, m_dir / "store.dat.tmp-LinkTo");
    // Only root can make a file that belongs to someone else, so this case joins the expected
    // names just then.
    if (::geteuid() == 0) {
        Write(m_dir / "store.dat.tmp-Others", "another user's");
        ASSERT_EQ(::chown((m_dir / "store.dat.tmp-Others").c_str(), 4321, 4321), 0);
        kept.push_back("store.dat.tmp-Others");
    }
    // A writer that is still running: its new file is in use.
    const std::vector<std::string> before = FolderEntries(m_dir);
    CAtomicFile running;
    ASSERT_TRUE(running.Open(m_target.string()));
    std::vector<std::string> expected = kept;
    // The running writer's file has a random ending, so it is found as the one name that was not
    // in the folder before Open.
    for (const std::string& name : FolderEntries(m_dir)) {
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            expected.push_back(name); // the running writer's new file
        }
    }
    ASSERT_EQ(expected.size(), kept.size() + 1);
    std::sort(expected.begin(), expected.end());

    // Returns how many files were removed. The 2 also shows that the Open above left the old
    // leftovers alone.
    EXPECT_EQ(CAtomicFile::RemoveLeftovers(m_target.string()), 2);
    EXPECT_EQ(FolderEntries(m_dir), expected);
    EXPECT_EQ(Read(outside), "not ours to remove");
    // The writer must still be able to finish, which it could not if its new file had been taken
    // for a leftover.
    Put(running.GetFd(), "new");
    EXPECT_TRUE(running.Commit()) << running.GetError();
    EXPECT_EQ(Read(m_target), "new");
}

TEST_F(AtomicFile, LeftoversBesideALinkedTargetAreFoundInTheTargetsFolder) {
    fs::create_directory(m_dir / "real");
    Write(m_dir / "real" / "store.dat", "store");
    Write(m_dir / "real" / "store.dat.tmp-Xy12Zw", "partial");
    fs::create_symlink("real/store.dat", m_target);
    // The link is resolved first, as in Open. Looking beside the link in m_dir would find nothing
    // and return 0.
    EXPECT_EQ(CAtomicFile::RemoveLeftovers(m_target.string()), 1);
    EXPECT_EQ(FolderEntries(m_dir / "real"), std::vector<std::string>{"store.dat"});
}

// A numbered file takes the first free name of its base, "-1", "-2"..., never replacing
// one; until its commit it is a new file named after the given base, private.
TEST_F(AtomicFile, NumberedFileTakesTheFirstFreeName) {
    const fs::path base = m_dir / "store.dat.copy";
    Write(base, "first");
    Write(m_dir / "store.dat.copy-1", "second");
    const mode_t oldMask = ::umask(0);
    CAtomicFile file;
    // The first argument is the base for the final name, the second the path after which the
    // temporary file is named. It is thus called "store.dat.tmp-" plus an ending, a name
    // RemoveLeftovers recognizes for m_target if the writer is killed.
    const bool bOpened = file.CreateNumbered(base.string(), m_target.string());
    ::umask(oldMask);
    ASSERT_TRUE(bOpened) << file.GetError();
    Put(file.GetFd(), "third");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(
        std::count_if(names.begin(), names.end(),
                      [](const std::string& str) { return str.rfind("store.dat.tmp-", 0) == 0; }),
        1);
    // Taken meanwhile: the next name.
    Write(m_dir / "store.dat.copy-2", "fourth");
    // The number is settled at the commit: the base, "-1" and by now "-2" are taken, so the file
    // becomes "-3", although "-2" was free when it was opened.
    ASSERT_TRUE(file.Commit()) << file.GetError();
    EXPECT_EQ(file.GetTargetPath(), (m_dir / "store.dat.copy-3").string());
    EXPECT_EQ(Read(m_dir / "store.dat.copy-3"), "third");
    EXPECT_EQ(Mode(m_dir / "store.dat.copy-3"), 0600u);
    EXPECT_EQ(Read(base), "first");
    EXPECT_EQ(Read(m_dir / "store.dat.copy-1"), "second");
    EXPECT_EQ(Read(m_dir / "store.dat.copy-2"), "fourth");
    // The base and its three numbered copies. The second argument only lent its name, so no
    // store.dat was created, and the temporary file is gone.
    EXPECT_EQ(EntryCount(), 4u);
}
