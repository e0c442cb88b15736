#pragma once

// What the files of CAtomicFile share (atomicfile.cpp: opening, committing and aborting;
// atomicfilebackup.cpp: the backup; atomicfileleftovers.cpp: the clean-up of new files a
// killed run left). Not for use outside them.

#include "platform/filecalls.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace atomicfileparts {
// The new file is the target's name, this marker and six characters of mkostemp.
constexpr char kTempMarker[] = ".tmp-";
constexpr std::size_t kTempRandomChars = 6;
// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
constexpr char kBackupSuffix[] = ".bak";
constexpr mode_t kBackupMode = S_IRUSR | S_IWUSR;
// How many numbered names CreateNumbered tries before it gives up.
constexpr int kMaxNumbered = 10000;

inline std::string DirectoryOf(const std::string& strPath) {
    const std::size_t nSlash = strPath.find_last_of('/');
    if (nSlash == std::string::npos) {
        return ".";
    }
    if (nSlash == 0) {
        return "/";
    }
    return strPath.substr(0, nSlash);
}

// strBase, then strBase-1, strBase-2, ...: the names of a numbered file.
inline std::string NumberedName(const std::string& strBase, int nNumber) {
    return nNumber == 0 ? strBase : strBase + "-" + std::to_string(nNumber);
}

inline std::string BaseNameOf(const std::string& strPath) {
    const std::size_t nSlash = strPath.find_last_of('/');
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

inline bool IsLeftoverName(const std::string& strName, const std::string& strPrefix) {
    if (strName.size() != strPrefix.size() + kTempRandomChars ||
        strName.compare(0, strPrefix.size(), strPrefix) != 0) {
        return false;
    }
    for (std::size_t i = strPrefix.size(); i < strName.size(); ++i) {
        const char c = strName[i];
        const bool bAlnum =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!bAlnum) {
            return false;
        }
    }
    return true;
}

// A second name for an existing file, "<strBase>.tmp-" and six letters or digits, as a
// new file of that target is named: a kill leaves it to the next start's clean-up, which
// only removes a name (the file keeps its other one). Empty when no name can be had.
inline std::string LinkToNewName(const std::string& strFrom, const std::string& strBase) {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> s_nCounter{0};
    for (int nTry = 0; nTry < 100; ++nTry) {
        unsigned char bytes[kTempRandomChars] = {};
        if (::getrandom(bytes, sizeof(bytes), GRND_NONBLOCK) !=
            static_cast<ssize_t>(sizeof(bytes))) {
            // The name only has to be free, not secret: a link never replaces anything.
            timespec ts{};
            ::clock_gettime(CLOCK_MONOTONIC, &ts);
            unsigned long nMix = static_cast<unsigned long>(ts.tv_nsec) ^
                                 (static_cast<unsigned long>(::getpid()) << 20) ^ ++s_nCounter;
            for (unsigned char& b : bytes) {
                b = static_cast<unsigned char>(nMix);
                nMix = nMix * 6364136223846793005UL + 1442695040888963407UL;
                b ^= static_cast<unsigned char>(nMix >> 56);
            }
        }
        std::string strName = strBase + kTempMarker;
        for (unsigned char b : bytes) {
            strName += kChars[b % (sizeof(kChars) - 1)];
        }
        if (CFileCalls::Get().Link(strFrom.c_str(), strName.c_str()) == 0) {
            return strName;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

} // namespace atomicfileparts
