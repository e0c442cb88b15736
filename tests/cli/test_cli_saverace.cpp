// Two `quillet-cli passwd` runs on one store at the same moment, as two terminals or two
// scripts start them: every run that says it changed the key (exit status 0) has its
// store in a file afterwards, the store itself or the conflict copy the later run kept.
// A run that started after the other one's save finds the store under the other key and
// refuses, changing nothing, which is no loss: it says so.
//
// QUILLET_RACE_COUNT sets the rounds (a few by default, each a pair of real processes).
#include "../support/storebuilders.h"
#include "../support/tempdir.h"
#include "clitesthelpers.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Web/Mail with its password protected under strKey, in a class that tells a wrong key.
CPasswordData StoreUnder(const std::u16string& strKey) {
    CCipherKey key;
    EXPECT_EQ(key.SetMasterKey(strKey), -1);
    CPasswordData data;
    data.m_tCreated = 1700000000;
    AddItem(data, AddGroup(data, u"Web"), u"Mail", [&](CPasswordItem& item) {
        item.m_fields[1].m_strLabel = u"pw";
        item.m_fields[1].m_bProtected = 1;
        item.m_fields[1].m_strType = u"(ULN)";
        EXPECT_TRUE(EncodeProtectedValue(key, u"(ULN)", u"Secret42", item.m_fields[1].m_strValue));
    });
    return data;
}

std::string StoreBytesUnder(const fs::path& dir, const std::u16string& strKey) {
    const std::string strPath = dir / "expected.dat";
    EXPECT_TRUE(SaveStore(strPath, StoreUnder(strKey)));
    std::string strBytes = ReadText(strPath);
    fs::remove(strPath);
    return strBytes;
}

// Starts `quillet-cli passwd strStore` with strStdin, held until the write end of go is
// closed.
pid_t StartPasswd(const std::string& strStore, const std::string& strStdin, const int go[2]) {
    int in[2];
    if (::pipe(in) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(go[1]);
        // The keys fit in the pipe's buffer: written before the command starts.
        if (::write(in[1], strStdin.data(), strStdin.size()) !=
            static_cast<ssize_t>(strStdin.size())) {
            ::_exit(126);
        }
        ::close(in[1]);
        ::dup2(in[0], STDIN_FILENO);
        ::close(in[0]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        char c;
        while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::close(go[0]);
        ExecCli({"passwd", strStore});
    }
    ::close(in[0]);
    ::close(in[1]);
    return pid;
}

} // namespace

TEST(CliSaveRace, TwoPasswdRunsAtOnceLoseNeitherChange) {
    const char* psz = std::getenv("QUILLET_RACE_COUNT");
    const unsigned long nRounds =
        psz != nullptr && *psz != '\0' ? std::strtoul(psz, nullptr, 10) : 8;
    CTempDir dir("quillet-cli-race");
    const std::string strBase = StoreBytesUnder(dir.Path(), u"Race-Key0");
    const std::u16string keys16[2] = {u"Race-KeyA", u"Race-KeyB"};
    const std::string keys[2] = {"Race-KeyA", "Race-KeyB"};
    const std::string expected[2] = {StoreBytesUnder(dir.Path(), keys16[0]),
                                     StoreBytesUnder(dir.Path(), keys16[1])};
    unsigned long nLost = 0, nChanged = 0, nRefused = 0;
    for (unsigned long nRound = 0; nRound < nRounds; ++nRound) {
        const fs::path folder = dir.Path() / std::to_string(nRound);
        fs::create_directory(folder);
        const std::string strStore = folder / "default.dat";
        WriteText(strStore, strBase);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t pids[2];
        for (int n = 0; n < 2; ++n) {
            pids[n] = StartPasswd(strStore, "Race-Key0\n" + keys[n] + "\n", go);
            ASSERT_GT(pids[n], 0);
        }
        ::close(go[0]);
        ::close(go[1]); // both start now
        int nStatus[2] = {};
        for (int n = 0; n < 2; ++n) {
            ASSERT_EQ(::waitpid(pids[n], &nStatus[n], 0), pids[n]);
            ASSERT_TRUE(WIFEXITED(nStatus[n]));
        }
        std::vector<std::string> files;
        for (const std::string& strName : FolderEntries(folder)) {
            if (strName == "default.dat" || strName.rfind("default.dat.conflict-", 0) == 0) {
                files.push_back(ReadText(folder / strName));
            }
        }
        for (int n = 0; n < 2; ++n) {
            const int nCode = WEXITSTATUS(nStatus[n]);
            ASSERT_TRUE(nCode == 0 || nCode == 1) << "exit status " << nCode;
            if (nCode != 0) {
                ++nRefused;
                continue;
            }
            ++nChanged;
            if (std::find(files.begin(), files.end(), expected[n]) == files.end()) {
                ++nLost;
            }
        }
        fs::remove_all(folder);
    }
    std::cout << "[ RACE     ] " << nRounds << " rounds of two passwd runs: " << nChanged
              << " changed the key, " << nRefused << " refused, " << nLost << " lost\n";
    EXPECT_EQ(nLost, 0u);
}
