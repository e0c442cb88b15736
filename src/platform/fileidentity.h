#pragma once

// Which file a path named when it was read or written: its device, inode, size and
// modification time (in nanoseconds). A file that another program has written since,
// or put in its place, has another identity; the caller then keeps that file as a
// conflict copy beside it before writing its own, so nothing is overwritten unseen.
#include <ctime>
#include <string>
#include <sys/types.h>

struct stat;

class CFileIdentity {
public:
    CFileIdentity() = default; // no file

    // The file open on fd; no file when fstat fails.
    static CFileIdentity OfFd(int fd);
    // The file at the path, links followed; no file when there is none.
    static CFileIdentity OfPath(const std::string& strPath);

    bool Exists() const { return m_bExists; }
    bool operator==(const CFileIdentity&) const = default;

    // "<file>.conflict-YYYYMMDD-HHMMSS" in local time, with "-<n>" added for n > 0.
    static std::string ConflictPath(const std::string& strFile, std::time_t when, int nNumber);
    // Creates a new, empty conflict copy of strFile beside it, mode 0600, never replacing
    // anything: the first of ConflictPath's names (number 0, 1, 2, ...) that is free. Returns
    // the descriptor, open for writing, and the name in strCopy; -1 with errno set when no
    // name could be created. Goes through CFileCalls.
    static int CreateConflictCopy(const std::string& strFile, std::time_t when,
                                  std::string& strCopy);

private:
    static CFileIdentity FromStat(const struct stat& st);

    bool m_bExists = false;
    dev_t m_nDevice = 0;
    ino_t m_nInode = 0;
    off_t m_nSize = 0;
    long long m_nModifiedNs = 0;
};
