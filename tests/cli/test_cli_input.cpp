// What quillet-cli reads: IN of import and the master key line. Each is bounded by what it
// can justify, IN must be a regular file (or standard input as '-'), and the key is read
// from the descriptor itself, so that no stdio buffer keeps it for the rest of the run.
#include "cli/csvreader.h"
#include "cli/masterkeyinput.h"
#include "clitesthelpers.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "seal/sealparams.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct SRealRun {
    bool m_bEnded = false; // within the deadline
    int m_nStatus = -1;    // the exit status, or 128 + the signal that ended it
    std::string m_strErr;
};

// quillet-cli run for real with standard input from strStdin (or from a pipe the test
// writes pPipeText into), standard output discarded and standard error kept, stopped when
// it has not ended after 20 s. Its address space
// is capped (except under a sanitizer, which reserves far more), so that a reader without
// a bound fails here instead of filling the machine's memory.
SRealRun RunWithDeadline(const std::vector<std::string>& args, const std::string& strStdin,
                         const CTempDir& dir, const std::string* pPipeText = nullptr) {
    const std::string strErrFile = dir / "stderr.txt";
    int fdPipe[2] = {-1, -1};
    if (pPipeText != nullptr && pipe(fdPipe) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (!kSanitized) {
            const rlimit limit{std::size_t{2} << 30, std::size_t{2} << 30};
            setrlimit(RLIMIT_AS, &limit);
        }
        int fdIn = -1;
        if (pPipeText != nullptr) {
            close(fdPipe[1]);
            fdIn = fdPipe[0];
        } else if ((fdIn = open(strStdin.c_str(), O_RDONLY | O_NONBLOCK)) >= 0) {
            fcntl(fdIn, F_SETFL, fcntl(fdIn, F_GETFL) & ~O_NONBLOCK);
        }
        const int fdOut = open("/dev/null", O_WRONLY);
        const int fdErr = open(strErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fdIn, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        ExecCli(args);
    }
    if (pPipeText != nullptr) {
        close(fdPipe[0]);
        for (std::size_t nAt = 0; nAt < pPipeText->size();) {
            const ssize_t n = write(fdPipe[1], pPipeText->data() + nAt, pPipeText->size() - nAt);
            if (n <= 0) {
                break;
            }
            nAt += static_cast<std::size_t>(n);
        }
        close(fdPipe[1]);
    }
    SRealRun run;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int nStatus = 0;
    while (waitpid(pid, &nStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &nStatus, 0);
            run.m_strErr = ReadText(strErrFile);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.m_bEnded = true;
    run.m_nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    run.m_strErr = ReadText(strErrFile);
    return run;
}

// A file of nSize bytes that takes no room on the disk.
void MakeSparseFile(const std::string& strPath, off_t nSize) {
    const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, nSize), 0);
    close(fd);
}

const char kCsvHeader[] = "name,url,username,password\n";

} // namespace

// IN is a regular file, or standard input for '-': a FIFO would wait for a writer that may
// never come, a device may never end, and a folder is no text.
TEST(CliInput, ImportReadsRegularFilesOnly) {
    CTempDir dir("quillet-cli");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    const struct {
        const char* pszName;
        std::vector<std::string> args;
        std::string strStdin;
        std::string strErr;
    } cases[] = {
        {"a FIFO", {"import", dir / "fifo", dir / "a.dat"}, "/dev/null", "not a regular file"},
        {"a device", {"import", "/dev/zero", dir / "b.dat"}, "/dev/null", "not a regular file"},
        {"a folder", {"import", dir / "folder", dir / "c.dat"}, "/dev/null", "not a regular file"},
        {"a device as CSV",
         {"import", "--format", "csv", "/dev/zero", dir / "d.dat"},
         "/dev/null",
         "not a regular file"},
        {"a device on standard input",
         {"import", "-", dir / "e.dat"},
         "/dev/zero",
         "standard input: not a file, a pipe or a terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SRealRun run = RunWithDeadline(c.args, c.strStdin, dir);
        ASSERT_TRUE(run.m_bEnded) << "still reading after 20 s";
        EXPECT_EQ(run.m_nStatus, kExitFailure);
        EXPECT_NE(run.m_strErr.find(c.strErr), std::string::npos) << run.m_strErr;
        EXPECT_EQ(std::count(run.m_strErr.begin(), run.m_strErr.end(), '\n'), 1) << run.m_strErr;
    }
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"fifo", "folder", "stderr.txt"}));
}

// A file larger than its format can justify is refused by its size, before it is read.
TEST(CliInput, ImportRefusesAFileLargerThanItsFormatTakes) {
    CTempDir dir("quillet-cli");
    MakeSparseFile(dir / "big.json", (off_t{1} << 30) + 1);
    MakeSparseFile(dir / "big.csv", (off_t{64} << 20) + 1);
    const struct {
        const char* pszName;
        std::vector<std::string> args;
        std::string strErr;
    } cases[] = {
        {"JSON over 1 GiB",
         {"import", dir / "big.json", dir / "a.dat"},
         "big.json: larger than 1024 MiB"},
        {"CSV over 64 MiB",
         {"import", "--format", "csv", dir / "big.csv", dir / "b.dat"},
         "big.csv: larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SRealRun run = RunWithDeadline(c.args, "/dev/null", dir);
        ASSERT_TRUE(run.m_bEnded);
        EXPECT_EQ(run.m_nStatus, kExitFailure);
        EXPECT_NE(run.m_strErr.find(c.strErr), std::string::npos) << run.m_strErr;
    }
    EXPECT_FALSE(fs::exists(dir / "a.dat"));
    EXPECT_FALSE(fs::exists(dir / "b.dat"));
}

// '-' reads standard input through its descriptor: a pipe, or a file put there.
TEST(CliInput, ImportTakesAFileOrAPipeOnStandardInput) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", AwkwardNamesStore()));
    ASSERT_EQ(RunCommand(RunExport, {dir / "s.dat", dir / "s.json"}).m_nStatus, kExitOk);
    const std::string strJson = ReadText(dir / "s.json");
    const SRealRun fromFile = RunWithDeadline({"import", "-", dir / "a.dat"}, dir / "s.json", dir);
    EXPECT_EQ(fromFile.m_nStatus, kExitOk) << fromFile.m_strErr;
    const SRealRun fromPipe = RunWithDeadline({"import", "-", dir / "b.dat"}, "", dir, &strJson);
    EXPECT_EQ(fromPipe.m_nStatus, kExitOk) << fromPipe.m_strErr;
    EXPECT_TRUE(ReadText(dir / "a.dat") == ReadText(dir / "s.dat"));
    EXPECT_TRUE(ReadText(dir / "b.dat") == ReadText(dir / "s.dat"));
}

// A CSV record may be as long as the bound, its line end not counted; one byte more, in
// any field or across quoted line breaks, refuses the file at the record's first line.
TEST(CliInput, CsvRecordIsBoundedInLength) {
    const std::string strPrefix = "n,https://x.example/,user,";
    const std::size_t nFill = kMaxCsvRecordBytes - strPrefix.size();
    const struct {
        const char* pszName;
        std::string strRecord;
        bool bTaken;
    } cases[] = {
        {"at the bound", strPrefix + std::string(nFill, 'p') + "\n", true},
        {"at the bound, CRLF", strPrefix + std::string(nFill, 'p') + "\r\n", true},
        {"at the bound, no line end", strPrefix + std::string(nFill, 'p'), true},
        {"one byte over", strPrefix + std::string(nFill + 1, 'p') + "\n", false},
        {"one byte over, quoted over lines",
         strPrefix + "\"" + std::string(nFill / 2, 'p') + "\n" + std::string(nFill / 2, 'q') +
             "\"\n",
         false},
        {"far over, quote never closed", strPrefix + "\"" + std::string(3 * nFill, 'p'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<SCsvRecord> records;
        std::string strError;
        // A record follows, unless this one ends the text.
        const bool bLast = c.strRecord.back() != '\n';
        const std::string strText = kCsvHeader + c.strRecord + (bLast ? "" : "a,b,c,d\n");
        EXPECT_EQ(ReadCsv(strText, records, strError), c.bTaken) << strError;
        if (c.bTaken) {
            ASSERT_EQ(records.size(), bLast ? 2u : 3u);
            EXPECT_EQ(records[1].m_fields[3].size(), nFill);
            EXPECT_EQ(records.back().m_nLine, bLast ? 2u : 3u);
        } else {
            EXPECT_EQ(strError, "line 2, column 1: the record that starts here is longer than " +
                                    std::to_string(kMaxCsvRecordBytes) + " bytes");
        }
    }
}

// The master key line is at most kMaxMasterKeyLineBytes long; of a longer one no more is
// read than shows it is too long.
TEST(CliInput, MasterKeyLineIsBounded) {
    const std::string strLongest(kMaxMasterKeyLineBytes, 'k');
    const struct {
        const char* pszName;
        std::string strInput;
        bool bTaken;
        std::string strErr;
        std::streamoff nReadTo; // where the stream is left
    } cases[] = {
        {"at the bound", strLongest + "\nnext\n", true, "", kMaxMasterKeyLineBytes + 1},
        {"at the bound, at the end", strLongest, true, "", -1},
        {"one byte over", strLongest + "k\nnext\n", false,
         "quillet-cli test: the master key line is longer than 4096 bytes\n",
         kMaxMasterKeyLineBytes + 1},
        {"endless", std::string(std::size_t{1} << 20, '\0'), false,
         "quillet-cli test: the master key line is longer than 4096 bytes\n",
         kMaxMasterKeyLineBytes + 1},
        {"nothing", "", false, "quillet-cli test: no master key on standard input\n", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::istringstream in(c.strInput);
        std::ostringstream err;
        CCipherKey key;
        EXPECT_EQ(ReadMasterKey(in, err, key, "test"), c.bTaken);
        EXPECT_EQ(err.str(), c.strErr);
        EXPECT_EQ(key.GetMasterKey().size(), c.bTaken ? kMaxMasterKeyLineBytes : 0u);
        in.clear();
        EXPECT_EQ(in.tellg(), c.nReadTo < 0 ? std::streamoff(c.strInput.size()) : c.nReadTo);
    }
}

// The real program, given an endless key line (unseal < /dev/zero), ends at once.
TEST(CliInput, EndlessKeyLineEndsTheCommand) {
    CTempDir dir("quillet-cli");
    CPasswordFile file;
    file.m_strPath = dir / "s.dat";
    ASSERT_TRUE(file.EnableSealing(u"Sealing-Key1",
                                   CSealParams::WithNewSalt(1, CSealParams::kMinMemLimit)));
    ASSERT_TRUE(file.Save());
    for (const char* pszCommand : {"unseal", "ls", "passwd"}) {
        SCOPED_TRACE(pszCommand);
        const SRealRun run = RunWithDeadline({pszCommand, dir / "s.dat"}, "/dev/zero", dir);
        ASSERT_TRUE(run.m_bEnded) << "still reading after 20 s";
        EXPECT_EQ(run.m_nStatus, kExitFailure);
        EXPECT_EQ(run.m_strErr, std::string("quillet-cli ") + pszCommand +
                                    ": the master key line is longer than 4096 bytes\n");
    }
}

namespace {

// Where the bytes of strNeedle are in the readable memory of process pid (the names of the
// mappings that hold them), or why the memory cannot be read.
bool FindInProcessMemory(pid_t pid, const std::string& strNeedle, std::vector<std::string>& found,
                         std::string& strWhy) {
    constexpr unsigned long kMaxScanned = 1ul << 30;
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::string strProc = "/proc/" + std::to_string(pid);
    const int fdMem = open((strProc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (fdMem < 0) {
        strWhy = std::string("cannot open its memory: ") + std::strerror(errno);
        return false;
    }
    std::istringstream maps(ReadText(strProc + "/maps"));
    std::string strLine;
    std::size_t nRead = 0;
    while (std::getline(maps, strLine)) {
        unsigned long nFrom = 0, nTo = 0;
        char perms[5] = {};
        if (std::sscanf(strLine.c_str(), "%lx-%lx %4s", &nFrom, &nTo, perms) != 3 ||
            perms[0] != 'r' || strLine.find("[vvar") != std::string::npos ||
            strLine.find("[vsyscall]") != std::string::npos) {
            continue;
        }
        // Only a sanitizer's shadow memory is larger (terabytes, mostly never touched): it
        // holds no data of the program's.
        if (nTo - nFrom > kMaxScanned) {
            continue;
        }
        // In pieces that overlap by the needle's length, so that none is missed at an edge.
        std::string strPiece(kPiece + strNeedle.size(), '\0');
        for (unsigned long nAt = nFrom; nAt < nTo; nAt += kPiece) {
            const std::size_t nWant = std::min<std::size_t>(strPiece.size(), nTo - nAt);
            const ssize_t n = pread(fdMem, strPiece.data(), nWant, static_cast<off_t>(nAt));
            if (n <= 0) {
                break;
            }
            nRead += static_cast<std::size_t>(n);
            if (std::string_view(strPiece.data(), static_cast<std::size_t>(n)).find(strNeedle) !=
                std::string_view::npos) {
                found.push_back(strLine);
                break;
            }
        }
    }
    close(fdMem);
    if (nRead == 0) {
        strWhy = "none of its memory could be read";
        return false;
    }
    return true;
}

// The system call the process waits in and its first argument, from /proc/<pid>/syscall.
bool IsWaitingToReadStandardInput(pid_t pid) {
    unsigned long nCall = 0, nFd = 1;
    const std::string strCall = ReadText("/proc/" + std::to_string(pid) + "/syscall");
    return std::sscanf(strCall.c_str(), "%lu %lx", &nCall, &nFd) == 2 && nCall == 0 && nFd == 0;
}

} // namespace

// The real program reads the master key from its descriptor into memory it wipes: stdio's
// buffer of stdin would keep the key line for the rest of the run. passwd is caught after
// it has read the current key, waiting for the new one: the current key is held as the
// key in effect (UTF-16), but its UTF-8 line is nowhere in the process's memory. Then it
// takes the next line, which reading the first left on the descriptor.
TEST(CliInput, MasterKeyLineIsNotKeptInTheProcess) {
    CTempDir dir("quillet-cli");
    const std::string strKey = "Unbuffered-Key-7d3f9a";
    const std::string strNewKey = "Second-Key-8e4c2b";
    CCipherKey key;
    ASSERT_EQ(key.SetMasterKey(u"Unbuffered-Key-7d3f9a"), -1);
    CPasswordData data;
    AddItem(data, AddGroup(data, u"Web"), u"Mail", [&](CPasswordItem& item) {
        item.m_fields[1].m_bProtected = 1;
        item.m_fields[1].m_strType = u"(ULN)";
        ASSERT_TRUE(EncodeProtectedValue(key, u"(ULN)", u"Secret42", item.m_fields[1].m_strValue));
    });
    ASSERT_TRUE(SaveStore(dir / "s.dat", data));

    int fdPipe[2];
    ASSERT_EQ(pipe2(fdPipe, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fdPipe[0], 0);
        const int fdNull = open("/dev/null", O_WRONLY);
        dup2(fdNull, 1);
        dup2(fdNull, 2);
        // The program makes itself undumpable (no core file may hold a key), which keeps
        // its memory from other processes of the same user: not from the owner of a user
        // namespace it runs in, nor from root.
        if (geteuid() != 0) {
            unshare(CLONE_NEWUSER);
        }
        ExecCli({"passwd", dir / "s.dat"});
    }
    close(fdPipe[0]);
    const std::string strFirst = strKey + "\n";
    ASSERT_EQ(write(fdPipe[1], strFirst.data(), strFirst.size()),
              static_cast<ssize_t>(strFirst.size()));
    bool bWaiting = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bWaiting && std::chrono::steady_clock::now() < until) {
        int nUnread = -1;
        bWaiting = ioctl(fdPipe[1], FIONREAD, &nUnread) == 0 && nUnread == 0 &&
                   IsWaitingToReadStandardInput(pid);
        if (!bWaiting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::vector<std::string> found;
    std::string strWhy;
    const bool bScanned = bWaiting && FindInProcessMemory(pid, strKey, found, strWhy);
    const std::string strSecond = strNewKey + "\n";
    const bool bWritten = write(fdPipe[1], strSecond.data(), strSecond.size()) ==
                          static_cast<ssize_t>(strSecond.size());
    close(fdPipe[1]);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(bWaiting) << "never waited for the second key";
    if (!bScanned) {
        GTEST_SKIP() << "the process's memory cannot be read here: " << strWhy;
    }
    EXPECT_EQ(found, std::vector<std::string>{}) << "the key's line is in these mappings";
    ASSERT_TRUE(bWritten);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), kExitOk);
    CPasswordFile file;
    file.m_strPath = dir / "s.dat";
    ASSERT_TRUE(file.LoadExisting());
    CCipherKey newKey;
    ASSERT_EQ(newKey.SetMasterKey(u"Second-Key-8e4c2b"), -1);
    const CPasswordItem item = file.m_data.GetItems()[0].ToItem();
    EXPECT_EQ(DecodeProtectedValue(newKey, u"(ULN)", item.m_fields[1].m_strValue), u"Secret42");
}
