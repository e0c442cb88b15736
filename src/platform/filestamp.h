#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

struct stat;

// What tells one version of a file from another without reading it: its device, inode,
// size and modification time (to the nanosecond). A writer that replaces the file (a
// rename over it) changes the inode; one that rewrites it in place changes the size or the
// time. Invalid when the file could not be reached.
class CFileStamp {
public:
    CFileStamp() = default;
    explicit CFileStamp(const struct stat& st);

    // The file at strPath, links followed; invalid (errno set) when it cannot be reached.
    static CFileStamp OfPath(const std::string& strPath);
    static CFileStamp OfFd(int fd);

    bool IsValid() const { return m_bValid; }

    bool operator==(const CFileStamp& other) const;
    bool operator!=(const CFileStamp& other) const { return !(*this == other); }

private:
    bool m_bValid = false;
    dev_t m_nDevice = 0;
    ino_t m_nInode = 0;
    off_t m_nSize = 0;
    std::int64_t m_nSeconds = 0;
    long m_nNanoseconds = 0;
};
