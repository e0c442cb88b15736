// Kills during save: a child saves a changing store again and again and is killed with
// SIGKILL at random moments. After each kill the store must be one whole generation (the
// last one the child reported or the one after it, byte for byte), its backup the one
// before it or the same and private (0600) whatever the store's mode, and nothing else of
// ours may be left beside them that the next start would not clear away.
//
// A store whose folder takes no new file (the child runs as an ordinary user: "nobody"
// when the tests run as root, since root may create files anywhere) is never written: it
// must stay the whole generation it was, and every save must leave a whole generation as
// a recovery copy in the user's data folder, or nothing.
//
// ctest runs short campaigns; scripts/kill-campaign runs long ones through
// QUILLET_KILL_COUNT (and QUILLET_KILL_SEED to repeat one).

#include "killsave/killsavestore.h"
#include "sealedtesthelpers.h"
#include "storetesthelpers.h"

#include "../support/childprocess.h"
#include "../support/filemode.h"
#include "platform/atomicfile.h"
#include "seal/sealedheader.h"
#include "store/passwordfile.h"
#include "store/sessionjournal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

unsigned long EnvNumber(const char* pszName, unsigned long nDefault) {
    const char* psz = std::getenv(pszName);
    return psz != nullptr && *psz != '\0' ? std::strtoul(psz, nullptr, 10) : nDefault;
}

// Starts the child; its pid, with the read end of its report pipe in fdReport. With a
// recovery folder the child saves as Quillet does where the store's folder takes no new
// file, and runs as an ordinary user.
pid_t StartChild(const fs::path& store, std::uint32_t nFirst, int& fdReport,
                 const fs::path& recovery = {}, bool bSealed = false,
                 const fs::path& journal = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!recovery.empty() && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(ChildGid()) != 0 ||
             ::setuid(ChildUid()) != 0 || ::geteuid() == 0)) {
            ::_exit(kChildCannotDropPrivileges);
        }
        ::dup2(fds[1], 3); // without O_CLOEXEC: the child keeps it
        const std::string strFirst = std::to_string(nFirst);
        if (!journal.empty()) {
            ::execl(QUILLET_KILLSAVE_CHILD, QUILLET_KILLSAVE_CHILD, "--journal",
                    bSealed ? "--sealed" : store.c_str(),
                    bSealed ? store.c_str() : strFirst.c_str(), bSealed ? strFirst.c_str() : "3",
                    bSealed ? "3" : journal.c_str(),
                    bSealed ? journal.c_str() : static_cast<char*>(nullptr),
                    static_cast<char*>(nullptr));
        }
        if (bSealed) {
            ::execl(QUILLET_KILLSAVE_CHILD, QUILLET_KILLSAVE_CHILD, "--sealed", store.c_str(),
                    strFirst.c_str(), "3", static_cast<char*>(nullptr));
        }
        ::execl(QUILLET_KILLSAVE_CHILD, QUILLET_KILLSAVE_CHILD, store.c_str(), strFirst.c_str(),
                "3", recovery.empty() ? static_cast<char*>(nullptr) : recovery.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    fdReport = fds[0];
    return pid;
}

// The generations the child reported saved, in order.
std::vector<std::uint32_t> ReadReports(int fd) {
    std::vector<std::uint32_t> gens;
    std::uint32_t nGen;
    std::size_t nHave = 0;
    auto* p = reinterpret_cast<unsigned char*>(&nGen);
    for (;;) {
        const ssize_t n = ::read(fd, p + nHave, sizeof(nGen) - nHave);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        nHave += static_cast<std::size_t>(n);
        if (nHave == sizeof(nGen)) {
            gens.push_back(nGen);
            nHave = 0;
        }
    }
    return gens;
}

// Which of the candidate generations the bytes are; -1 when none. A sealed campaign's
// files must be sealed, and are compared by the plain store they open to.
long long WhichGeneration(const Bytes& bytes, std::initializer_list<std::uint32_t> candidates,
                          bool bSealed = false) {
    if (bSealed && !CSealedHeader::IsSealed(bytes.data(), bytes.size())) {
        return -1;
    }
    const Bytes plain = bSealed ? UnsealBytes(bytes, kKillSaveKey) : bytes;
    for (const std::uint32_t nGen : candidates) {
        if (plain == KillSaveBytes(nGen)) {
            return nGen;
        }
    }
    return -1;
}

// Waits for the child to have loaded the store, then kills it after a random delay; the
// generations it reported, and false when it ended by itself (a failed load or save), with
// its exit code in nExit.
bool KillAfter(pid_t pid, int fdReport, useconds_t nDelay, std::vector<std::uint32_t>& reports,
               int& nExit) {
    std::uint32_t nLoaded = 0;
    ssize_t n;
    do {
        n = ::read(fdReport, &nLoaded, sizeof(nLoaded));
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof(nLoaded)) && nLoaded == kKillSaveLoaded) {
        ::usleep(nDelay);
    }
    ::kill(pid, SIGKILL);
    int nStatus = 0;
    while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
    }
    reports = ReadReports(fdReport);
    ::close(fdReport);
    nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    return WIFSIGNALED(nStatus);
}

unsigned long SeedOfCampaign() {
    return EnvNumber(
        "QUILLET_KILL_SEED",
        static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

// The campaign of a store that is replaced at each save, with the store's mode given: a
// private store's backup is a second name of it, any other store's a private copy. A
// sealed campaign's store and backup must be sealed whole generations at every moment.
void RunReplaceCampaign(mode_t nStoreMode, bool bSealed = false) {
    const unsigned long nKills = EnvNumber("QUILLET_KILL_COUNT", 30);
    const unsigned long nSeed = SeedOfCampaign();
    std::mt19937_64 random(nSeed);
    CTempDir dir("quillet-kill");
    const fs::path store = dir.Path() / "default.dat";
    const fs::path backup = dir.Path() / "default.dat.bak";

    // Generation 0 is in place before the first child starts.
    {
        CPasswordFile first;
        first.m_strPath = store.string();
        first.m_data = KillSaveGeneration(0);
        if (bSealed) {
            ASSERT_TRUE(first.EnableSealing(kKillSaveKey, CheapSealParams()));
        }
        ASSERT_TRUE(first.Save());
        ASSERT_EQ(::chmod(store.c_str(), nStoreMode), 0);
    }
    std::uint32_t nCommitted = 0; // the store's generation as last checked
    unsigned long nTorn = 0, nBadBackup = 0, nStrayFiles = 0, nChildFailed = 0;
    unsigned long nNewer = 0, nBackupSame = 0, nLeftovers = 0, nSaves = 0, nBadModes = 0;
    // Kills land at random moments over the first few saves of a child (a save takes some
    // 5 to 50 ms on an idle machine, mostly its fsyncs; longer on a busy one).
    std::uniform_int_distribution<int> delayUs(0, 100000);

    for (unsigned long nKill = 0; nKill < nKills; ++nKill) {
        int fdReport = -1;
        const pid_t pid = StartChild(store, nCommitted + 1, fdReport, {}, bSealed);
        ASSERT_GT(pid, 0);
        std::vector<std::uint32_t> reports;
        int nExit = 0;
        const bool bKilled =
            KillAfter(pid, fdReport, static_cast<useconds_t>(delayUs(random)), reports, nExit);
        nSaves += reports.size();
        if (!bKilled) {
            ++nChildFailed; // it ended by itself: a save failed
            ADD_FAILURE() << "the child ended with status " << nExit;
            break;
        }
        // Saved: the last reported generation, or the one after it (killed after its save
        // returned, before its report).
        const std::uint32_t nReported = reports.empty() ? nCommitted : reports.back();
        const Bytes bytes = ReadFile(store);
        const long long nGen = WhichGeneration(bytes, {nReported, nReported + 1}, bSealed);
        CPasswordFile check(CPasswordFile::EAccess::ReadOnly);
        check.m_strPath = store.string();
        const bool bLoads = bSealed
                                ? !check.LoadExisting() && check.IsKeyNeeded() &&
                                      check.OpenSealed(kKillSaveKey) == CPasswordFile::EOpen::Opened
                                : check.LoadExisting();
        if (nGen < 0 || !bLoads) {
            ++nTorn;
            ADD_FAILURE() << "kill " << nKill << " (seed " << nSeed << "): the store is torn, "
                          << bytes.size() << " bytes, neither generation " << nReported << " nor "
                          << nReported + 1;
            break;
        }
        nNewer += nGen != nReported ? 1 : 0;
        // The backup: the generation before the store's, or the store's own when the kill
        // came between the backup's rename and the store's.
        const std::uint32_t nStore = static_cast<std::uint32_t>(nGen);
        const long long nBackup = WhichGeneration(ReadFile(backup), {nStore - 1, nStore}, bSealed);
        if (nStore > 0 && nBackup < 0) {
            ++nBadBackup;
            ADD_FAILURE() << "kill " << nKill << " (seed " << nSeed
                          << "): the backup is neither generation " << nStore - 1 << " nor "
                          << nStore;
        }
        nBackupSame += nBackup == nStore ? 1 : 0;
        // The store keeps its mode; the backup is private at every moment, even while it is
        // still the old store's second name or copy.
        if (ModeOf(store) != nStoreMode || (nStore > 0 && ModeOf(backup) != 0600)) {
            ++nBadModes;
            ADD_FAILURE() << "kill " << nKill << ": store mode " << std::oct << ModeOf(store)
                          << ", backup mode " << ModeOf(backup) << std::dec;
        }
        // Anything else beside them must be what the next start clears away.
        const int nRemoved = CAtomicFile::RemoveLeftovers(store.string());
        nLeftovers += static_cast<unsigned long>(nRemoved);
        const std::vector<std::string> names = FolderEntries(dir.Path());
        const std::vector<std::string> expected =
            nStore > 0 ? std::vector<std::string>{"default.dat", "default.dat.bak"}
                       : std::vector<std::string>{"default.dat"};
        if (names != expected) {
            ++nStrayFiles;
            ADD_FAILURE() << "kill " << nKill << ": stray files beside the store";
        }
        nCommitted = nStore;
    }
    std::cout << "kills: " << nKills << ", seed: " << nSeed << ", saves completed: " << nSaves
              << ", generations reached: " << nCommitted << "\n"
              << "torn stores: " << nTorn << ", bad backups: " << nBadBackup
              << ", stray files: " << nStrayFiles << ", failed children: " << nChildFailed
              << ", wrong modes: " << nBadModes << "\n"
              << "killed after a save but before its report: " << nNewer
              << ", backup equal to the store: " << nBackupSame
              << ", leftovers cleared: " << nLeftovers << std::endl;
    EXPECT_EQ(nTorn, 0u);
}

// The journal's campaign: the child commits generation after generation of a session and
// writes each to the session journal; after each kill, the next start must find the journal
// whole (never damaged), holding the last generation whose write the child reported or the
// one after it, and nothing beside it that the start does not clear away.
void RunJournalCampaign(bool bSealed) {
    const unsigned long nKills = EnvNumber("QUILLET_KILL_COUNT", 30);
    const unsigned long nSeed = SeedOfCampaign();
    std::mt19937_64 random(nSeed);
    CTempDir dir("quillet-kill");
    const fs::path store = dir.Path() / "default.dat";
    const fs::path data = dir.Path() / "data";
    const std::string strJournal = CSessionJournal::PathFor(store.string(), data.string());
    CPasswordFile first;
    first.m_strPath = store.string();
    first.m_data = KillSaveGeneration(0);
    if (bSealed) {
        ASSERT_TRUE(first.EnableSealing(kKillSaveKey, CheapSealParams()));
    }
    ASSERT_TRUE(first.Save());
    const Bytes storeBytes = ReadFile(store);
    std::uint32_t nCommitted = 0; // the journal's generation as last checked (0: none)
    unsigned long nTorn = 0, nLost = 0, nStray = 0, nWrites = 0, nNewer = 0, nLeftovers = 0;
    std::uniform_int_distribution<int> delayUs(0, 60000);
    for (unsigned long nKill = 0; nKill < nKills; ++nKill) {
        int fdReport = -1;
        const pid_t pid = StartChild(store, nCommitted + 1, fdReport, {}, bSealed, strJournal);
        ASSERT_GT(pid, 0);
        std::vector<std::uint32_t> reports;
        int nExit = 0;
        if (!KillAfter(pid, fdReport, static_cast<useconds_t>(delayUs(random)), reports, nExit)) {
            ADD_FAILURE() << "the child ended with status " << nExit;
            break;
        }
        nWrites += reports.size();
        // As the next start does: clear a write the kill cut short, then read the journal.
        nLeftovers += static_cast<unsigned long>(CAtomicFile::RemoveLeftovers(strJournal));
        const std::uint32_t nReported = reports.empty() ? nCommitted : reports.back();
        CSessionJournal::SContent content;
        const CSessionJournal::ERead eRead =
            CSessionJournal::Read(strJournal, first.GetSealKey(), content);
        if (eRead == CSessionJournal::ERead::Missing) {
            if (nReported != 0) {
                ++nLost;
                ADD_FAILURE() << "kill " << nKill << " (seed " << nSeed << "): no journal";
                break;
            }
            continue;
        }
        const Bytes bytes = WriteToBytes(content.m_data);
        const long long nGen = eRead != CSessionJournal::ERead::Ok     ? -1
                               : bytes == KillSaveBytes(nReported)     ? nReported
                               : bytes == KillSaveBytes(nReported + 1) ? nReported + 1
                                                                       : -1;
        if (nGen < 0 || content.m_bSealed != bSealed ||
            content.m_base != CSessionJournal::SBase::OfFile(store.string())) {
            ++nTorn;
            ADD_FAILURE() << "kill " << nKill << " (seed " << nSeed << "): the journal is "
                          << (eRead == CSessionJournal::ERead::Ok ? "another generation"
                                                                  : content.m_strDetail)
                          << ", reported " << nReported;
            break;
        }
        nNewer += nGen != nReported ? 1 : 0;
        nCommitted = static_cast<std::uint32_t>(nGen);
        if (FolderEntries(data) != std::vector<std::string>{fs::path(strJournal).filename()} ||
            ModeOf(strJournal) != 0600 || ReadFile(store) != storeBytes) {
            ++nStray;
            ADD_FAILURE() << "kill " << nKill << ": stray files, a wrong mode or a changed store";
        }
    }
    std::cout << "kills: " << nKills << ", seed: " << nSeed
              << ", journal writes completed: " << nWrites
              << ", generations reached: " << nCommitted << "\n"
              << "torn journals: " << nTorn << ", lost commits: " << nLost
              << ", stray files: " << nStray
              << ", killed after a write but before its report: " << nNewer
              << ", leftovers cleared: " << nLeftovers << std::endl;
    EXPECT_EQ(nTorn + nLost, 0u);
}

} // namespace

TEST(KillDuringJournal, JournalIsAlwaysTheLastCommittedGenerationWhole) {
    RunJournalCampaign(false);
}

TEST(KillDuringJournal, SealedJournalIsAlwaysTheLastCommittedGenerationWhole) {
    RunJournalCampaign(true);
}

TEST(KillDuringSave, StoreIsAlwaysOneWholeGenerationAndItsBackupNoNewer) {
    RunReplaceCampaign(0600);
}

// The store's mode is the user's, the backup's is private: the backup is a copy of the old
// store, never a second name of a 0644 file, not even for a moment.
TEST(KillDuringSave, BackupOfAStoreOthersMayReadIsPrivateAtEveryMoment) {
    RunReplaceCampaign(0644);
}

// A sealed store: never a torn or plain file, its backup the previous sealed generation.
TEST(KillDuringSave, SealedStoreIsAlwaysOneWholeSealedGeneration) {
    RunReplaceCampaign(0600, true);
}

// The store's folder takes no new file: the store is never written (never torn), and each
// save leaves a whole generation as a recovery copy in the user's data folder, or nothing
// but a new file that the next start clears.
TEST(KillDuringSave, StoreInAFolderThatRefusesNewFilesStaysWholeAndRecoveryCopiesAreWhole) {
    const unsigned long nKills = EnvNumber("QUILLET_KILL_COUNT", 30);
    const unsigned long nSeed = SeedOfCampaign();
    std::mt19937_64 random(nSeed);
    CTempDir dir("quillet-kill-refused");
    const fs::path folder = dir.Path() / "store";
    const fs::path store = folder / "default.dat";
    const fs::path data = dir.Path() / "data";
    const fs::path recovery = data / "quillet";
    fs::create_directory(folder);
    fs::create_directory(data);
    {
        CPasswordFile first;
        first.m_strPath = store.string();
        first.m_data = KillSaveGeneration(0);
        ASSERT_TRUE(first.Save());
    }
    const Bytes storeBytes = KillSaveBytes(0);
    for (const fs::path& path : {dir.Path(), folder, store, data}) {
        ASSERT_TRUE(GiveToChild(path.c_str())) << path;
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);

    std::uint32_t nNext = 1; // the first generation of the next child
    unsigned long nTorn = 0, nBadCopies = 0, nStrayFiles = 0, nChildFailed = 0, nSaves = 0;
    unsigned long nCopies = 0, nLeftovers = 0, nBadModes = 0;
    std::uniform_int_distribution<int> delayUs(0, 100000);
    for (unsigned long nKill = 0; nKill < nKills; ++nKill) {
        int fdReport = -1;
        const pid_t pid = StartChild(store, nNext, fdReport, recovery);
        ASSERT_GT(pid, 0);
        std::vector<std::uint32_t> reports;
        int nExit = 0;
        const bool bKilled =
            KillAfter(pid, fdReport, static_cast<useconds_t>(delayUs(random)), reports, nExit);
        if (!bKilled && nExit == kChildCannotDropPrivileges) {
            ::chmod(folder.c_str(), 0700);
            GTEST_SKIP() << "cannot switch to an unprivileged user here";
        }
        nSaves += reports.size();
        if (!bKilled) {
            ++nChildFailed;
            ADD_FAILURE() << "the child ended with status " << nExit;
            break;
        }
        const std::uint32_t nReported = reports.empty() ? nNext - 1 : reports.back();
        // The store itself is never touched.
        CPasswordFile check(CPasswordFile::EAccess::ReadOnly);
        check.m_strPath = store.string();
        if (ReadFile(store) != storeBytes || !check.LoadExisting()) {
            ++nTorn;
            ADD_FAILURE() << "kill " << nKill << " (seed " << nSeed << "): the store changed";
            break;
        }
        if (FolderEntries(folder) != std::vector<std::string>{"default.dat"}) {
            ++nStrayFiles;
            ADD_FAILURE() << "kill " << nKill << ": files beside the store";
        }
        // Every recovery copy is a whole generation of this child's; new files of a save
        // that was killed are left to the next start.
        std::uint32_t nHighest = nReported;
        for (const std::string& strName :
             fs::exists(recovery) ? FolderEntries(recovery) : std::vector<std::string>{}) {
            const fs::path path = recovery / strName;
            if (strName.rfind("default.dat.tmp-", 0) == 0) {
                ++nLeftovers;
                continue;
            }
            if (strName.rfind("default.dat.recovery-", 0) != 0) {
                ++nStrayFiles;
                ADD_FAILURE() << "kill " << nKill << ": stray file " << strName;
                continue;
            }
            ++nCopies;
            CPasswordFile copy(CPasswordFile::EAccess::ReadOnly);
            copy.m_strPath = path.string();
            const bool bLoaded = copy.LoadExisting();
            const long long nGen = static_cast<long long>(copy.m_data.m_tCreated) - 1700000000;
            if (!bLoaded || nGen < nNext || nGen > static_cast<long long>(nReported) + 1 ||
                ReadFile(path) != KillSaveBytes(static_cast<std::uint32_t>(nGen))) {
                ++nBadCopies;
                ADD_FAILURE() << "kill " << nKill << " (seed " << nSeed << "): " << strName
                              << " is no whole generation between " << nNext << " and "
                              << nReported + 1;
            } else {
                nHighest = std::max(nHighest, static_cast<std::uint32_t>(nGen));
            }
            if (ModeOf(path) != 0600) {
                ++nBadModes;
                ADD_FAILURE() << strName << " has mode " << std::oct << ModeOf(path);
            }
            fs::remove(path); // checked; the next copies start from the plain name again
        }
        nNext = nHighest + 1;
    }
    // What killed saves left in the data folder is cleared by the next start.
    const SChildResult cleared = RunInChild(
        [&] {
            CPasswordFile file;
            file.m_strPath = store.string();
            file.SetRecoveryFolder(recovery.string());
            return file.Load() ? 0 : 1;
        },
        true);
    EXPECT_EQ(cleared.m_nCode, 0);
    if (fs::exists(recovery)) {
        for (const std::string& strName : FolderEntries(recovery)) {
            EXPECT_NE(strName.rfind("default.dat.tmp-", 0), 0u) << strName << " stayed";
        }
        EXPECT_EQ(ModeOf(recovery), 0700u);
    }
    ::chmod(folder.c_str(), 0700);
    std::cout << "kills: " << nKills << ", seed: " << nSeed << ", saves completed: " << nSaves
              << ", recovery copies checked: " << nCopies << "\n"
              << "torn stores: " << nTorn << ", torn recovery copies: " << nBadCopies
              << ", stray files: " << nStrayFiles << ", failed children: " << nChildFailed
              << ", wrong modes: " << nBadModes << ", new files left by kills: " << nLeftovers
              << std::endl;
    EXPECT_EQ(nTorn, 0u);
    EXPECT_EQ(nBadCopies, 0u);
}
