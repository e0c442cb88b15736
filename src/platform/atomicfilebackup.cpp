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

bool CAtomicFile::BackupFailed(int nErr) {
    m_bBackupFailed = true;
    m_nBackupErrno = nErr;
    RestoreBackup();
    return false;
}

bool CAtomicFile::KeepBackup() {
    CFileCalls& calls = CFileCalls::Get();
    const std::string strBackup = BackupPathOf(m_strTarget);
    // A second name shares the old target's mode: a target that is not private gets a
    // private copy as its backup instead, so that the backup is 0600 at every moment.
    // A copy of the new content is always a copy: the new file is renamed over the target.
    const bool bLink = !m_bBackupOfNew && (m_old.st_mode & 07777) == kBackupMode;
    struct stat st {};
    if (::lstat(strBackup.c_str(), &st) == 0) {
        if (bLink && st.st_dev == m_old.st_dev && st.st_ino == m_old.st_ino) {
            // Already a second name of the target (a save killed after it made the backup,
            // before it replaced the target): the backup is in place.
            return true;
        }
        // Kept under a second name until the target is replaced, to be put back if the
        // replace fails.
        m_strOldBackup = LinkToNewName(strBackup, m_strTarget);
        if (m_strOldBackup.empty()) {
            return BackupFailed(errno);
        }
    } else if (errno != ENOENT) {
        return BackupFailed(errno);
    }
    const std::string strNew = bLink            ? LinkToNewName(m_strTarget, m_strTarget)
                               : m_bBackupOfNew ? CopyToNewName(m_strTemp)
                                                : CopyToNewName(m_strTarget);
    if (strNew.empty()) {
        return BackupFailed(errno);
    }
    if (calls.Rename(strNew.c_str(), strBackup.c_str()) != 0) {
        const int nErr = errno;
        calls.Unlink(strNew.c_str());
        return BackupFailed(nErr);
    }
    m_bBackupReplaced = true;
    return true;
}

std::string CAtomicFile::CopyToNewName(const std::string& strFrom) {
    CFileCalls& calls = CFileCalls::Get();
    const int fdFrom =
        ::open(strFrom.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fdFrom < 0) {
        return {};
    }
    struct stat from {};
    if (::fstat(fdFrom, &from) != 0 || !S_ISREG(from.st_mode)) {
        ::close(fdFrom);
        errno = EINVAL; // something else was put in the target's place meanwhile
        return {};
    }
    std::string strTemplate = m_strTarget + kTempMarker + std::string(kTempRandomChars, 'X');
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    const int fd = calls.MakeTemp(name.data(), O_CLOEXEC); // created 0600
    if (fd < 0) {
        const int nErr = errno;
        ::close(fdFrom);
        errno = nErr;
        return {};
    }
    // Held while it is written, as the new file is, against another instance's clean-up.
    ::flock(fd, LOCK_EX | LOCK_NB);
    bool bOk = true;
    if (::geteuid() == 0 && (m_old.st_uid != 0 || m_old.st_gid != 0)) {
        bOk = ::fchown(fd, m_old.st_uid, m_old.st_gid) == 0;
    }
    ::fcntl(fdFrom, F_SETFL, ::fcntl(fdFrom, F_GETFL) & ~O_NONBLOCK);
    bOk = bOk && CopyContent(fdFrom, fd) && calls.Fsync(fd) == 0;
    int nErr = errno;
    if (calls.Close(fd) != 0 && bOk) {
        bOk = false;
        nErr = errno;
    }
    ::close(fdFrom);
    if (!bOk) {
        calls.Unlink(name.data());
        errno = nErr;
        return {};
    }
    return name.data();
}

bool CAtomicFile::CopyContent(int fdFrom, int fdTo) {
    std::vector<char> buf(65536);
    for (;;) {
        const ssize_t nRead = ::read(fdFrom, buf.data(), buf.size());
        if (nRead < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (nRead == 0) {
            return true;
        }
        if (!WriteAll(fdTo, buf.data(), static_cast<std::size_t>(nRead))) {
            return false;
        }
    }
}

bool CAtomicFile::WriteAll(int fd, const void* p, std::size_t nSize) {
    const char* pBytes = static_cast<const char*>(p);
    std::size_t nDone = 0;
    while (nDone < nSize) {
        const ssize_t n = CFileCalls::Get().Write(fd, pBytes + nDone, nSize - nDone);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO; // would otherwise be asked again for ever
            }
            return false;
        }
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

void CAtomicFile::RestoreBackup() {
    CFileCalls& calls = CFileCalls::Get();
    if (m_bBackupReplaced) {
        m_bBackupReplaced = false;
        const std::string strBackup = BackupPathOf(m_strTarget);
        // The backup names the unchanged target now: give it its old file back, or
        // remove that second name when there was no backup before. Should the rename
        // fail, the backup stays a copy of the target, which is no newer than it.
        if (m_strOldBackup.empty()) {
            calls.Unlink(strBackup.c_str());
            return;
        }
        if (calls.Rename(m_strOldBackup.c_str(), strBackup.c_str()) == 0) {
            m_strOldBackup.clear();
            return;
        }
    }
    if (!m_strOldBackup.empty()) {
        calls.Unlink(m_strOldBackup.c_str());
        m_strOldBackup.clear();
    }
}
