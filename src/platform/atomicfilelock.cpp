#include "platform/atomicfile.h"

#include "platform/atomicfileparts.h"
#include "platform/filecalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

using namespace atomicfileparts;

namespace {

long long MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

bool CAtomicFile::LockFolder() {
    UnlockFolder();
    // The folder, not a file of ours in it: nothing new appears beside the store (a folder
    // a sync tool copies), and the folder is there before the store is, and stays when the
    // store is replaced. Opened for reading only, which every writer of the folder may do.
    const int fd =
        ::open(DirectoryOf(m_strTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A folder that cannot be read (write and search rights only) takes the file all
        // the same; a folder that does not exist fails at the new file, with its reason.
        return true;
    }
    CFileCalls& calls = CFileCalls::Get();
    const long long nDeadline = MonotonicMs() + m_nLockWaitMs;
    long long nPauseMs = 1;
    for (;;) {
        if (calls.Flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fdLock = fd;
            return true;
        }
        const int nErr = errno;
        if (nErr == EINTR) {
            continue;
        }
        if (nErr != EWOULDBLOCK) {
            // A file system without locks (NFS refuses a folder's): saving unlocked, as
            // before locks were taken, rather than never.
            ::close(fd);
            return true;
        }
        const long long nLeft = nDeadline - MonotonicMs();
        if (nLeft <= 0) {
            ::close(fd);
            return Fail(EStep::Locked, "another program is writing the file", EWOULDBLOCK);
        }
        // Short pauses first: a save holds the lock for milliseconds.
        const long long nPause = nPauseMs < nLeft ? nPauseMs : nLeft;
        const timespec ts{static_cast<time_t>(nPause / 1000),
                          static_cast<long>(nPause % 1000) * 1000000L};
        ::nanosleep(&ts, nullptr);
        nPauseMs = nPauseMs < 16 ? nPauseMs * 2 : 16;
    }
}

void CAtomicFile::UnlockFolder() {
    if (m_fdLock >= 0) {
        ::close(m_fdLock); // the lock goes with the descriptor
        m_fdLock = -1;
    }
}
