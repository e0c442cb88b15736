#pragma once

// Which file a path named when it was read or written: its device, inode, size and
// modification time (in nanoseconds). A writer that replaces the file (a rename over it)
// changes the inode; one that rewrites it in place changes the size or the time. A file
// that another program has written since, or put in its place, has another identity; the
// caller then keeps that file as a conflict copy beside it (CAtomicFile::CreateConflictCopy)
// before writing its own, so nothing is overwritten unseen.
#include <sys/types.h>

#include <string>

struct stat;

class CFileIdentity {
public:
    CFileIdentity() = default; // no file

    // The file open on fd; no file when fstat fails.
    static CFileIdentity OfFd(int fd);
    // The file at the path, links followed; no file (errno set) when it cannot be reached.
    static CFileIdentity OfPath(const std::string& strPath);
    // The file that st describes.
    static CFileIdentity OfStat(const struct stat& st);

    bool Exists() const { return m_bExists; }
    bool operator==(const CFileIdentity&) const = default;

private:
    bool m_bExists = false;
    dev_t m_nDevice = 0;
    ino_t m_nInode = 0;
    off_t m_nSize = 0;
    long long m_nModifiedNs = 0;
};
