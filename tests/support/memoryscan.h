#pragma once

// Looking for a secret in the whole memory of this process, as someone who can read it
// would: every readable region of /proc/self/maps, read through /proc/self/mem.
//
// The secrets a test looks for must not sit in its own memory while it looks, so each is
// held masked (every byte exclusive-or kMask) and unmasked only byte by byte in the
// comparison. Read-only mappings of files (code, constants) are left out: nothing the
// program computes can be in them. Regions larger than kMaxRegion are left out too: under
// AddressSanitizer its shadow memory spans terabytes of reserved, never-written pages.

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace memoryscan {

constexpr std::uint8_t kMask = 0xA5;
constexpr std::uint64_t kMaxRegion = std::uint64_t(4) << 30;

// A text of ASCII letters and digits, held masked (each UTF-16 unit exclusive-or 0xA5A5).
struct SSecret {
    std::vector<char16_t> masked;

    // nLength random characters of the alphabet.
    static SSecret Random(std::size_t nLength, const char* pszAlphabet) {
        std::random_device random;
        const std::size_t nCount = std::strlen(pszAlphabet);
        SSecret secret;
        for (std::size_t i = 0; i < nLength; ++i) {
            const char16_t ch = static_cast<char16_t>(pszAlphabet[random() % nCount]);
            secret.masked.push_back(static_cast<char16_t>(ch ^ 0xA5A5));
        }
        return secret;
    }
    std::size_t Size() const { return masked.size(); }
    char16_t At(std::size_t i) const { return static_cast<char16_t>(masked[i] ^ 0xA5A5); }

    // The text in a new QString of its own (the caller hands it on and lets go of it).
    QString ToQString() const {
        QString str(static_cast<qsizetype>(Size()), Qt::Uninitialized);
        for (std::size_t i = 0; i < Size(); ++i) {
            str[static_cast<qsizetype>(i)] = QChar(At(i));
        }
        return str;
    }
    std::u16string ToU16() const {
        std::u16string str(Size(), u'\0');
        for (std::size_t i = 0; i < Size(); ++i) {
            str[i] = At(i);
        }
        return str;
    }
    bool Equals(const QString& str) const {
        if (static_cast<std::size_t>(str.size()) != Size()) {
            return false;
        }
        for (std::size_t i = 0; i < Size(); ++i) {
            if (str[static_cast<qsizetype>(i)].unicode() != At(i)) {
                return false;
            }
        }
        return true;
    }
};

// Bytes to look for, masked, with a name for the report.
struct SNeedle {
    std::string strWhat;
    std::vector<std::uint8_t> masked;

    static SNeedle Utf16(std::string strWhat, const SSecret& secret) {
        SNeedle needle{std::move(strWhat), {}};
        for (std::size_t i = 0; i < secret.Size(); ++i) {
            const char16_t m = secret.masked[i]; // the unit's bytes, each masked already
            needle.masked.push_back(static_cast<std::uint8_t>(m & 0xFF));
            needle.masked.push_back(static_cast<std::uint8_t>(m >> 8));
        }
        return needle;
    }
    // The ASCII text as UTF-8 (and Latin-1, the same bytes).
    static SNeedle Utf8(std::string strWhat, const SSecret& secret) {
        SNeedle needle{std::move(strWhat), {}};
        for (std::size_t i = 0; i < secret.Size(); ++i) {
            needle.masked.push_back(static_cast<std::uint8_t>(secret.masked[i] & 0xFF));
        }
        return needle;
    }
};

struct SFound {
    std::string strWhat;
    std::uint64_t nAddress;
    std::string strRegion;
};

inline bool MatchesAt(const std::uint8_t* p, const SNeedle& needle) {
    for (std::size_t j = 1; j < needle.masked.size(); ++j) {
        if (p[j] != static_cast<std::uint8_t>(needle.masked[j] ^ kMask)) {
            return false;
        }
    }
    return true;
}

// Every place in the readable memory of this process where one of the needles lies.
inline std::vector<SFound> ScanProcessMemory(const std::vector<SNeedle>& needles,
                                             std::uint64_t* pnBytesRead = nullptr) {
    std::vector<SFound> found;
    std::size_t nLongest = 1;
    for (const SNeedle& needle : needles) {
        nLongest = std::max(nLongest, needle.masked.size());
    }
    // The maps are read whole first: the scan's own allocations must not change them
    // under the reading.
    std::vector<std::string> lines;
    {
        std::ifstream maps("/proc/self/maps");
        for (std::string strLine; std::getline(maps, strLine);) {
            lines.push_back(strLine);
        }
    }
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {{"/proc/self/mem cannot be opened", 0, {}}};
    }
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    std::vector<std::uint8_t> buffer(kChunk + nLongest);
    std::uint64_t nRead = 0;
    for (const std::string& strLine : lines) {
        std::istringstream in(strLine);
        std::string strRange, strPerms, strOffset, strDev, strInode, strPath;
        in >> strRange >> strPerms >> strOffset >> strDev >> strInode;
        std::getline(in >> std::ws, strPath);
        const std::size_t nDash = strRange.find('-');
        const std::uint64_t nStart = std::stoull(strRange.substr(0, nDash), nullptr, 16);
        const std::uint64_t nEnd = std::stoull(strRange.substr(nDash + 1), nullptr, 16);
        const bool bFile = !strPath.empty() && strPath[0] == '/';
        if (strPerms[0] != 'r' || (bFile && strPerms[1] != 'w') || strPath == "[vvar]" ||
            strPath == "[vsyscall]" || strPath.rfind("/dev/", 0) == 0 ||
            nEnd - nStart > kMaxRegion) {
            continue;
        }
        for (std::uint64_t nAt = nStart; nAt < nEnd; nAt += kChunk) {
            const std::size_t nWant = static_cast<std::size_t>(
                std::min<std::uint64_t>(kChunk + nLongest - 1, nEnd - nAt));
            const ssize_t nGot = ::pread(fd, buffer.data(), nWant, static_cast<off_t>(nAt));
            if (nGot <= 0) {
                break; // a region that cannot be read (a guard page) holds nothing to find
            }
            nRead += static_cast<std::uint64_t>(nGot);
            const std::size_t nSize = static_cast<std::size_t>(nGot);
            for (const SNeedle& needle : needles) {
                const std::size_t nLen = needle.masked.size();
                if (nSize < nLen) {
                    continue;
                }
                const std::uint8_t b0 = static_cast<std::uint8_t>(needle.masked[0] ^ kMask);
                // Matches starting in this chunk only; those in the overlap are the next's.
                const std::uint8_t* p = buffer.data();
                const std::uint8_t* pEnd = p + std::min(nSize - nLen + 1, kChunk);
                while (p < pEnd) {
                    p = static_cast<const std::uint8_t*>(std::memchr(p, b0, std::size_t(pEnd - p)));
                    if (p == nullptr) {
                        break;
                    }
                    if (MatchesAt(p, needle)) {
                        found.push_back({needle.strWhat, nAt + std::uint64_t(p - buffer.data()),
                                         strPath.empty() ? strLine : strPath});
                    }
                    ++p;
                }
            }
        }
    }
    ::close(fd);
    // The buffer held copies of what was found: it does not outlive the scan.
    explicit_bzero(buffer.data(), buffer.size());
    if (pnBytesRead) {
        *pnBytesRead = nRead;
    }
    return found;
}

inline std::string Describe(const std::vector<SFound>& found) {
    std::ostringstream out;
    for (const SFound& f : found) {
        out << f.strWhat << " at 0x" << std::hex << f.nAddress << std::dec << " in " << f.strRegion
            << "\n";
    }
    return out.str();
}

} // namespace memoryscan
