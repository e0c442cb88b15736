// Kills during save: a child saves a changing store again and again and is killed with
// SIGKILL at random moments. After each kill the store must be one whole generation (the
// last one the child reported or the one after it, byte for byte), its backup the one
// before it or the same, and nothing else of ours may be left beside them that the next
// start would not clear away.
//
// ctest runs a short campaign; scripts/kill-campaign runs a long one through
// QUILLET_KILL_COUNT (and QUILLET_KILL_SEED to repeat one).

#include "killsave/killsavestore.h"
#include "storetesthelpers.h"

#include "platform/atomicfile.h"
#include "store/passwordfile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

unsigned long EnvNumber(const char* pszName, unsigned long nDefault) {
    const char* psz = std::getenv(pszName);
    return psz != nullptr && *psz != '\0' ? std::strtoul(psz, nullptr, 10) : nDefault;
}

// Starts the child; its pid, with the read end of its report pipe in fdReport.
pid_t StartChild(const fs::path& store, std::uint32_t nFirst, int& fdReport) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 3); // without O_CLOEXEC: the child keeps it
        const std::string strFirst = std::to_string(nFirst);
        ::execl(QUILLET_KILLSAVE_CHILD, QUILLET_KILLSAVE_CHILD, store.c_str(), strFirst.c_str(),
                "3", static_cast<char*>(nullptr));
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

// Which of the candidate generations the bytes are; -1 when none.
long long WhichGeneration(const Bytes& bytes, std::initializer_list<std::uint32_t> candidates) {
    for (const std::uint32_t nGen : candidates) {
        if (bytes == KillSaveBytes(nGen)) {
            return nGen;
        }
    }
    return -1;
}

} // namespace

TEST(KillDuringSave, StoreIsAlwaysOneWholeGenerationAndItsBackupNoNewer) {
    const unsigned long nKills = EnvNumber("QUILLET_KILL_COUNT", 50);
    const unsigned long nSeed = EnvNumber(
        "QUILLET_KILL_SEED",
        static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::mt19937_64 random(nSeed);
    CTempDir dir("quillet-kill");
    const fs::path store = dir.Path() / "default.dat";
    const fs::path backup = dir.Path() / "default.dat.bak";

    // Generation 0 is in place before the first child starts.
    {
        CPasswordFile first;
        first.m_strPath = store.string();
        first.m_data = KillSaveGeneration(0);
        ASSERT_TRUE(first.Save());
    }
    std::uint32_t nCommitted = 0; // the store's generation as last checked
    unsigned long nTorn = 0, nBadBackup = 0, nStrayFiles = 0, nChildFailed = 0;
    unsigned long nNewer = 0, nBackupSame = 0, nLeftovers = 0, nSaves = 0;
    // Kills land at random moments over the first few saves of a child (a save takes some
    // 5 to 50 ms here, mostly its fsyncs).
    std::uniform_int_distribution<int> delayUs(0, 100000);

    for (unsigned long nKill = 0; nKill < nKills; ++nKill) {
        int fdReport = -1;
        const pid_t pid = StartChild(store, nCommitted + 1, fdReport);
        ASSERT_GT(pid, 0);
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        ::kill(pid, SIGKILL);
        int nStatus = 0;
        while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
        }
        const std::vector<std::uint32_t> reports = ReadReports(fdReport);
        ::close(fdReport);
        nSaves += reports.size();
        if (!WIFSIGNALED(nStatus)) {
            ++nChildFailed; // it ended by itself: a save failed
            ADD_FAILURE() << "the child ended with status " << WEXITSTATUS(nStatus);
            break;
        }
        // Saved: the last reported generation, or the one after it (killed after its save
        // returned, before its report).
        const std::uint32_t nReported = reports.empty() ? nCommitted : reports.back();
        const Bytes bytes = ReadFile(store);
        const long long nGen = WhichGeneration(bytes, {nReported, nReported + 1});
        CPasswordFile check(CPasswordFile::EAccess::ReadOnly);
        check.m_strPath = store.string();
        if (nGen < 0 || !check.LoadExisting()) {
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
        const long long nBackup = WhichGeneration(ReadFile(backup), {nStore - 1, nStore});
        if (nStore > 0 && nBackup < 0) {
            ++nBadBackup;
            ADD_FAILURE() << "kill " << nKill << " (seed " << nSeed
                          << "): the backup is neither generation " << nStore - 1 << " nor "
                          << nStore;
        }
        nBackupSame += nBackup == nStore ? 1 : 0;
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
              << ", stray files: " << nStrayFiles << ", failed children: " << nChildFailed << "\n"
              << "killed after a save but before its report: " << nNewer
              << ", backup equal to the store: " << nBackupSame
              << ", leftovers cleared: " << nLeftovers << std::endl;
    EXPECT_EQ(nTorn, 0u);
}
