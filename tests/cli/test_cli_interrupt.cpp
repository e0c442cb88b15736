// import and export interrupted while they write: the new file beside the output holds
// names and unprotected values in the clear. It is private while it is written, a caught
// signal removes it, and the next run for that output removes what a SIGKILL left.
#include "../support/filemode.h"
#include "clitesthelpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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

// quillet-cli with args, standard input from /dev/null, and the three signals as a shell
// that is not ignoring them would give them.
pid_t Spawn(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
            signal(nSignal, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int fd = open("/dev/null", O_RDWR);
        dup2(fd, 0);
        dup2(fd, 1);
        ExecCli(args);
    }
    return pid;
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
pid_t RunAndStopMidWrite(const std::vector<std::string>& args, const fs::path& dir,
                         const std::string& strOutput, std::string& strTemp) {
    const int nNotify = inotify_init1(IN_CLOEXEC);
    EXPECT_GE(nNotify, 0);
    EXPECT_GE(inotify_add_watch(nNotify, dir.c_str(), IN_MODIFY), 0);
    const pid_t pid = Spawn(args);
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
// output removes. The output itself stays as it was.
TEST(CliInterrupt, NewFileIsPrivateAndRemoved) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "big.dat", BigStore()));
    ASSERT_EQ(RunCommand(RunExport, {dir / "big.dat", dir / "big.json"}).m_nStatus, kExitOk);
    struct SCase {
        const char* pszName;
        std::vector<std::string> args;
        std::string strOutput; // its name in dir
        bool bReplaces;        // a file of mode 0644 is there before
    } cases[] = {
        {"export json", {"export", dir / "big.dat", dir / "out.json"}, "out.json", true},
        {"export dat",
         {"export", "--format", "dat", dir / "big.dat", dir / "out.dat"},
         "out.dat",
         true},
        {"import json", {"import", dir / "big.json", dir / "new.dat"}, "new.dat", false},
    };
    for (const SCase& c : cases) {
        for (int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            SCOPED_TRACE(std::string(c.pszName) + ", " + SignalName(nSignal));
            const std::string strOutput = dir / c.strOutput;
            std::string strTemp;
            pid_t pid = -1;
            for (int nTry = 0; nTry < 5 && pid < 0; ++nTry) {
                // Again for each try: a run that was not caught has written its output.
                if (c.bReplaces) {
                    WriteText(strOutput, "the old file");
                    ASSERT_EQ(::chmod(strOutput.c_str(), 0644), 0);
                } else {
                    fs::remove(strOutput);
                }
                pid = RunAndStopMidWrite(c.args, dir.Path(), c.strOutput, strTemp);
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
            if (c.bReplaces) {
                EXPECT_EQ(ReadText(strOutput), "the old file");
                EXPECT_EQ(ModeOf(strOutput), 0644u);
            } else {
                EXPECT_FALSE(fs::exists(strOutput));
            }
            if (nSignal != SIGKILL) {
                EXPECT_EQ(TempFilesOf(dir.Path(), c.strOutput), std::vector<std::string>{});
                continue;
            }
            // A SIGKILL cannot be caught: its file stays, private, until the next run for
            // that output.
            EXPECT_EQ(TempFilesOf(dir.Path(), c.strOutput), std::vector<std::string>{strTemp});
            EXPECT_EQ(ModeOf(strTempPath), 0600u);
            const pid_t again = Spawn(c.args);
            ASSERT_EQ(waitpid(again, &nStatus, 0), again);
            ASSERT_TRUE(WIFEXITED(nStatus));
            EXPECT_EQ(WEXITSTATUS(nStatus), kExitOk);
            EXPECT_EQ(TempFilesOf(dir.Path(), c.strOutput), std::vector<std::string>{});
            EXPECT_GT(SizeOf(strOutput), 1000000u);
            // A file it replaces keeps its mode, once complete; a new one is private.
            EXPECT_EQ(ModeOf(strOutput), c.bReplaces ? 0644u : 0600u);
            fs::remove(strOutput);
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
