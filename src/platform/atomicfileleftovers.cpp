/*
 * Clears away the new files that a killed save left beside its target. One pass over the target's
 * folder narrows the entries by name, then by type and owner, then by lock, and unlinks those that
 * pass. A failure skips the entry or returns 0, so the caller gets a count and no reason.
 */
#include "platform/atomicfile.h"

#include "platform/atomicfileparts.h"
#include "platform/filecalls.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace atomicfileparts;

int CAtomicFile::RemoveLeftovers(const std::string& strTarget) {
    std::string strPath;
    if (!ResolveLinks(strTarget, strPath)) {
        return 0;
    }
    DIR* pDir = ::opendir(DirectoryOf(strPath).c_str());
    if (pDir == nullptr) {
        return 0;
    }
    const int dirFd = ::dirfd(pDir);
    // For a target /a/store the prefix is "store.tmp-": store.tmp-Ab3xY9 matches, store.tmp-Ab3 is
    // too short.
    const std::string strPrefix = BaseNameOf(strPath) + kTempMarker;
    int nRemoved = 0;
    while (const dirent* pEntry = ::readdir(pDir)) {
        const std::string strName = pEntry->d_name;
        if (!IsLeftoverName(strName, strPrefix)) {
            continue;
        }
        // Only a regular file of this user; a link is never followed, nor removed.
        struct stat st {};
        if (::fstatat(dirFd, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        // The name may have changed hands since fstatat: O_NONBLOCK keeps a FIFO from blocking the
        // open, and the device and inode are compared again below.
        const int fd = ::openat(dirFd, strName.c_str(),
                                O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        // A writer that is still running holds its lock; that file is no leftover.
        if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dirFd, strName.c_str(), 0) == 0) {
            ++nRemoved;
        }
        ::close(fd);
    }
    ::closedir(pDir);
    return nRemoved;
}
