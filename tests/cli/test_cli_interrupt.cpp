// Every command that writes a file, interrupted while it writes: the new file beside the
// output holds names and unprotected values in the clear (after unseal, the whole store).
// It is private while it is written, a caught signal removes it, and the next run for
// that output removes what a SIGKILL left.
#include "../support/childprocess.h"
#include "../support/filemode.h"
#include "cli/cliutil.h"
#include "clitesthelpers.h"
#include "platform/filecalls.h"
#include "seal/sealparams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Long descriptions, so that writing the store takes long enough to be caught part-way.
CPasswordData BigStore() {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    const int nGroup = AddGroup(data, u"Web");
    const std::u16string strDescription(2000, u'd');
    for (int i = 0; i < 12000; ++i) {
        AddItem(data, nGroup, u"item", [&](CPasswordItem& item) {
            item.m_strDescription = strDescription;
            item.m_strAddress = u"https://example.jp/";
            item.m_fields[0].m_strValue = u"clear value";
        });
    }
    return data;
}

// quillet-cli with args, standard input from strStdin (a file; /dev/null when empty),
// standard output to /dev/null, and the three signals as a shell that is not ignoring them
// would give them.
pid_t Spawn(const std::vector<std::string>& args, const std::string& strStdin = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
            signal(nSignal, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int fd = open("/dev/null", O_RDWR);
        const int fdIn = strStdin.empty() ? fd : open(strStdin.c_str(), O_RDONLY);
        dup2(fdIn, 0);
        dup2(fd, 1);
        ExecCli(args);
    }
    return pid;
}

// BigStore sealed under strKey with the cheapest limits a reader takes.
bool SaveSealedBigStore(const std::string& strPath, const std::u16string& strKey) {
    CPasswordFile file;
    file.m_strPath = strPath;
    file.m_data = BigStore();
    return file.EnableSealing(strKey, CSealParams::WithNewSalt(1, CSealParams::kMinMemLimit)) &&
           file.Save();
}

bool IsTempOf(const std::string& strName, const std::string& strOutput) {
    return strName.rfind(strOutput + ".tmp-", 0) == 0;
}

std::vector<std::string> TempFilesOf(const fs::path& dir, const std::string& strOutput) {
    std::vector<std::string> names;
    for (const std::string& strName : FolderEntries(dir)) {
        if (IsTempOf(strName, strOutput)) {
            names.push_back(strName);
        }
    }
    return names;
}

// Runs quillet-cli and stops it (SIGSTOP) as soon as something is written into the new file
// beside strOutput in dir. The stopped child's pid and the new file's name, or pid -1
// when the command ended before it was caught.
pid_t RunAndStopMidWrite(const std::vector<std::string>& args, const std::string& strStdin,
                         const fs::path& dir, const std::string& strOutput, std::string& strTemp) {
    const int nNotify = inotify_init1(IN_CLOEXEC);
    EXPECT_GE(nNotify, 0);
    EXPECT_GE(inotify_add_watch(nNotify, dir.c_str(), IN_MODIFY), 0);
    const pid_t pid = Spawn(args, strStdin);
    pid_t nStopped = -1;
    alignas(inotify_event) char buf[8192];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (nStopped < 0 && std::chrono::steady_clock::now() < until) {
        pollfd p{nNotify, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            const ssize_t n = read(nNotify, buf, sizeof(buf));
            for (ssize_t nAt = 0; nAt < n;) {
                const auto* pEvent = reinterpret_cast<const inotify_event*>(buf + nAt);
                if (pEvent->len > 0 && IsTempOf(pEvent->name, strOutput)) {
                    kill(pid, SIGSTOP);
                    strTemp = pEvent->name;
                    nStopped = pid;
                    break;
                }
                nAt += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
            }
        }
        int nStatus = 0;
        if (nStopped < 0 && waitpid(pid, &nStatus, WNOHANG) == pid) {
            break; // done before it could be caught
        }
    }
    close(nNotify);
    if (nStopped < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    int nStatus = 0;
    waitpid(pid, &nStatus, WUNTRACED);
    if (!WIFSTOPPED(nStatus)) {
        return -1; // it ended between the write and the stop
    }
    return pid;
}

std::size_t SizeOf(const std::string& strPath) {
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

const char* SignalName(int nSignal) {
    switch (nSignal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "SIGKILL";
    }
}

} // namespace

// Each command, caught with something written into its new file: the file is private
// (0600) even where it replaces a file of mode 0644; SIGINT, SIGTERM and SIGHUP remove it
// and still end the program by that signal; what SIGKILL leaves, the next run for that
// output removes. The output itself stays as it was, and a store keeps no new backup.
TEST(CliInterrupt, NewFileIsPrivateAndRemoved) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "big.dat", BigStore()));
    ASSERT_TRUE(SaveSealedBigStore(dir / "sealed.dat", u"Sealing-Key1"));
    ASSERT_EQ(RunCommand(RunExport, {dir / "big.dat", dir / "big.json"}).m_nStatus, kExitOk);
    WriteText(dir / "old", "the old file");
    // One key per line; a command that reads fewer leaves the rest.
    WriteText(dir / "seal-keys", "Current-Key1\nSealing-Key2\nSealing-Key2\n");
    WriteText(dir / "unseal-key", "Sealing-Key1\n");
    WriteText(dir / "passwd-keys", "Sealing-Key1\nChanged-Key2\nChanged-Key2\n");
    struct SCase {
        const char* pszName;
        std::vector<std::string> args;
        std::string strOutput; // its name in dir
        std::string strBefore; // what is at the output before (mode 0644), empty for nothing
        std::string strStdin;
        bool bStore; // the output is a store, which keeps a backup when it is replaced
    } cases[] = {
        {"export json",
         {"export", dir / "big.dat", dir / "out.json"},
         "out.json",
         dir / "old",
         "",
         false},
        {"export dat",
         {"export", "--format", "dat", dir / "big.dat", dir / "out.dat"},
         "out.dat",
         dir / "old",
         "",
         false},
        {"import json", {"import", dir / "big.json", dir / "new.dat"}, "new.dat", "", "", false},
        {"seal", {"seal", dir / "seal.dat"}, "seal.dat", dir / "big.dat", dir / "seal-keys", true},
        {"unseal",
         {"unseal", dir / "unseal.dat"},
         "unseal.dat",
         dir / "sealed.dat",
         dir / "unseal-key",
         true},
        {"passwd",
         {"passwd", dir / "passwd.dat"},
         "passwd.dat",
         dir / "sealed.dat",
         dir / "passwd-keys",
         true},
    };
    for (const SCase& c : cases) {
        const std::string strBefore = c.strBefore.empty() ? std::string() : ReadText(c.strBefore);
        const std::string strOutput = dir / c.strOutput;
        const std::string strBackup = strOutput + ".bak";
        for (int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            SCOPED_TRACE(std::string(c.pszName) + ", " + SignalName(nSignal));
            std::string strTemp;
            pid_t pid = -1;
            for (int nTry = 0; nTry < 5 && pid < 0; ++nTry) {
                // Again for each try: a run that was not caught has written its output.
                fs::remove(strOutput);
                fs::remove(strBackup);
                if (!c.strBefore.empty()) {
                    WriteText(strOutput, strBefore);
                    ASSERT_EQ(::chmod(strOutput.c_str(), 0644), 0);
                }
                pid = RunAndStopMidWrite(c.args, c.strStdin, dir.Path(), c.strOutput, strTemp);
            }
            ASSERT_GT(pid, 0) << "never caught while writing";
            const std::string strTempPath = dir / strTemp;
            EXPECT_GT(SizeOf(strTempPath), 0u);
            EXPECT_EQ(ModeOf(strTempPath), 0600u);

            kill(pid, nSignal);
            kill(pid, SIGCONT);
            int nStatus = 0;
            ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(nStatus)) << "exited with " << WEXITSTATUS(nStatus);
            EXPECT_EQ(WTERMSIG(nStatus), nSignal);
            if (!c.strBefore.empty()) {
                EXPECT_TRUE(ReadText(strOutput) == strBefore);
                EXPECT_EQ(ModeOf(strOutput), 0644u);
            } else {
                EXPECT_FALSE(fs::exists(strOutput));
            }
            EXPECT_FALSE(fs::exists(strBackup));
            if (nSignal != SIGKILL) {
                EXPECT_EQ(TempFilesOf(dir.Path(), c.strOutput), std::vector<std::string>{});
                continue;
            }
            // A SIGKILL cannot be caught: its file stays, private, until the next run for
            // that output.
            EXPECT_EQ(TempFilesOf(dir.Path(), c.strOutput), std::vector<std::string>{strTemp});
            EXPECT_EQ(ModeOf(strTempPath), 0600u);
            const pid_t again = Spawn(c.args, c.strStdin);
            ASSERT_EQ(waitpid(again, &nStatus, 0), again);
            ASSERT_TRUE(WIFEXITED(nStatus));
            EXPECT_EQ(WEXITSTATUS(nStatus), kExitOk);
            EXPECT_EQ(TempFilesOf(dir.Path(), c.strOutput), std::vector<std::string>{});
            EXPECT_GT(SizeOf(strOutput), 1000000u);
            // A file it replaces keeps its mode, once complete; a new one is private, and
            // so is a store's backup.
            EXPECT_EQ(ModeOf(strOutput), c.strBefore.empty() ? 0600u : 0644u);
            if (c.bStore) {
                // A change of key (seal, passwd) keeps no file that opens with the old key:
                // its backup is a copy of the new store.
                const bool bKeyChanged = c.args[0] == "seal" || c.args[0] == "passwd";
                EXPECT_TRUE(ReadText(strBackup) == (bKeyChanged ? ReadText(strOutput) : strBefore));
                EXPECT_EQ(ModeOf(strBackup), 0600u);
            }
            fs::remove(strOutput);
            fs::remove(strBackup);
        }
    }
}

// A new file that a writer still holds is no leftover: a run for the same output leaves
// it alone, and the leftovers of other outputs too.
TEST(CliInterrupt, OnlyTheOutputsOwnLeftoversAreRemoved) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", CPasswordData()));
    WriteText(dir / "out.json.tmp-abc123", "left by a killed export");
    WriteText(dir / "other.json.tmp-abc123", "another output's");
    WriteText(dir / "out.json.tmp-abc12", "not named as a new file is named");
    const int fdHeld = open((dir / "out.json.tmp-held00").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fdHeld, 0);
    ASSERT_EQ(flock(fdHeld, LOCK_EX), 0);
    fs::create_symlink(dir / "s.dat", dir / "out.json.tmp-link00");

    ASSERT_EQ(RunCommand(RunExport, {dir / "s.dat", dir / "out.json"}).m_nStatus, kExitOk);
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"other.json.tmp-abc123", "out.json", "out.json.tmp-abc12",
                                        "out.json.tmp-held00", "out.json.tmp-link00", "s.dat"}));
    close(fdHeld);

    WriteText(dir / "new.dat.tmp-Zz09aB", "left by a killed import");
    ASSERT_EQ(RunCommand(RunImport, {dir / "out.json", dir / "new.dat"}).m_nStatus, kExitOk);
    EXPECT_FALSE(fs::exists(dir / "new.dat.tmp-Zz09aB"));
    EXPECT_TRUE(fs::exists(dir / "other.json.tmp-abc123"));
}

namespace {

// The calls of the file layer, each passed on, and SIGTERM raised at the nth of them
// (before it is made): a signal that arrives at that moment of a save.
class CSignalAtCall : public CFileCalls {
public:
    explicit CSignalAtCall(int nAt) : m_nLeft(nAt), m_pOld(CFileCalls::Install(this)) {}
    ~CSignalAtCall() override { CFileCalls::Install(m_pOld); }
    CSignalAtCall(const CSignalAtCall&) = delete;
    CSignalAtCall& operator=(const CSignalAtCall&) = delete;

    int Open(const char* p, int n, mode_t m) override { return Tick(), CFileCalls::Open(p, n, m); }
    int MakeTemp(char* p, int n) override { return Tick(), CFileCalls::MakeTemp(p, n); }
    ssize_t Write(int fd, const void* p, std::size_t n) override {
        return Tick(), CFileCalls::Write(fd, p, n);
    }
    int Fchmod(int fd, mode_t m) override { return Tick(), CFileCalls::Fchmod(fd, m); }
    int Chmod(const char* p, mode_t m) override { return Tick(), CFileCalls::Chmod(p, m); }
    int Fsync(int fd) override { return Tick(), CFileCalls::Fsync(fd); }
    int Close(int fd) override { return Tick(), CFileCalls::Close(fd); }
    int Rename(const char* a, const char* b) override { return Tick(), CFileCalls::Rename(a, b); }
    int Link(const char* a, const char* b) override { return Tick(), CFileCalls::Link(a, b); }
    int Unlink(const char* p) override { return Tick(), CFileCalls::Unlink(p); }

private:
    void Tick() {
        if (--m_nLeft == 0) {
            ::raise(SIGTERM);
        }
    }

    int m_nLeft;
    CFileCalls* m_pOld;
};

} // namespace

// The save of seal, unseal and passwd makes more than its new file on the way: a private
// copy of the old store for its backup (a store not of mode 0600), second names of the
// old store and of the old backup. A SIGTERM at any call of the save leaves none of them:
// only the store, old or new, and a backup that is the old store or the one before.
TEST(CliInterrupt, SignalAtAnyMomentOfAStoreSaveLeavesNoOtherName) {
    for (const mode_t nMode : {mode_t{0600}, mode_t{0644}}) {
        CTempDir dir("quillet-cli");
        const std::string strStore = dir / "s.dat";
        CPasswordData before = AwkwardNamesStore();
        ASSERT_TRUE(SaveStore(strStore, before));
        ASSERT_EQ(::chmod(strStore.c_str(), nMode), 0);
        const std::string strOld = ReadText(strStore);
        WriteText(strStore + ".bak", "the backup before");
        const std::set<std::string> olds{strOld, "the backup before"};
        bool bEnded = false;
        for (int nAt = 1; !bEnded && nAt < 200; ++nAt) {
            SCOPED_TRACE("mode " + std::to_string(nMode) + ", SIGTERM at call " +
                         std::to_string(nAt));
            const SChildResult result = RunInChild(
                [&] {
                    CPasswordFile file;
                    file.m_strPath = strStore;
                    if (!file.LoadExisting()) {
                        return 1;
                    }
                    file.m_data.m_nHeaderValue += 1;
                    std::ostringstream err;
                    CSignalAtCall calls(nAt);
                    return SaveStoreOrReport(file, "test", err) ? 0 : 2;
                },
                false);
            if (result.m_bExited) {
                ASSERT_EQ(result.m_nCode, 0);
                bEnded = true; // the save made fewer calls: it ran to its end
            } else {
                EXPECT_EQ(result.m_nCode, SIGTERM);
            }
            EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"s.dat", "s.dat.bak"}));
            // Whole, old or new (a signal after the rename ends a save that has replaced it).
            CPasswordFile now;
            now.m_strPath = strStore;
            ASSERT_TRUE(now.LoadExisting());
            EXPECT_TRUE(ReadText(strStore) == strOld ||
                        now.m_data.m_nHeaderValue == before.m_nHeaderValue + 1);
            EXPECT_EQ(olds.count(ReadText(strStore + ".bak")), 1u);
            // The next run starts from the old store again (the backup may be a second
            // name of the store: each is made anew).
            fs::remove(strStore);
            fs::remove(strStore + ".bak");
            WriteText(strStore, strOld);
            ASSERT_EQ(::chmod(strStore.c_str(), nMode), 0);
            WriteText(strStore + ".bak", "the backup before");
        }
        EXPECT_TRUE(bEnded);
    }
}
