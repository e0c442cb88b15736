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

CAtomicFile::~CAtomicFile() {
    Abort();
}

bool CAtomicFile::Fail(EStep eStep, const char* pszWhat, int nErr) {
    Abort();
    m_eFailedStep = eStep;
    m_nErrno = nErr;
    m_strError = pszWhat;
    if (nErr != 0) {
        m_strError += std::string(": ") + std::strerror(nErr);
    }
    return false;
}

bool CAtomicFile::ResolveLinks(const std::string& strPath, std::string& strResolved) {
    std::string strCurrent = strPath;
    for (int i = 0; i <= kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(strCurrent.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return false;
            }
            strResolved = strCurrent; // a file yet to be created, or a dangling link's target
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            strResolved = strCurrent;
            return true;
        }
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t nLength;
        while ((nLength = ::readlink(strCurrent.c_str(), buf.data(), buf.size())) >= 0 &&
               static_cast<std::size_t>(nLength) == buf.size()) {
            buf.resize(buf.size() * 2); // the link grew since lstat
        }
        if (nLength <= 0) {
            if (nLength == 0) {
                errno = ENOENT;
            }
            return false;
        }
        const std::string strLink(buf.data(), static_cast<std::size_t>(nLength));
        strCurrent = strLink[0] == '/' ? strLink : DirectoryOf(strCurrent) + "/" + strLink;
    }
    errno = ELOOP;
    return false;
}

std::string CAtomicFile::BackupPathOf(const std::string& strResolvedTarget) {
    return strResolvedTarget + kBackupSuffix;
}

bool CAtomicFile::Open(const std::string& strTarget, EPrevious ePrevious, EInPlace eInPlace) {
    Abort();
    m_strError.clear();
    m_eFailedStep = EStep::None;
    m_nErrno = 0;
    ResetState(strTarget);

    // A link is followed: its target is replaced in the target's folder, the link stays.
    std::string strPath;
    if (!ResolveLinks(strTarget, strPath)) {
        return Fail(EStep::Resolve, "cannot follow the link", errno);
    }
    m_strTarget = strPath;
    // Before anything of the target is looked at: what Open finds (its mode, its backup)
    // is then what Commit replaces.
    if (m_nLockWaitMs >= 0 && !LockFolder()) {
        return false;
    }

    // Keep the mode of the file being replaced; a new file is private to its owner.
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat st {};
    const bool bExists = ::stat(strPath.c_str(), &st) == 0;
    if (!bExists && errno != ENOENT) {
        return Fail(EStep::Create, "cannot reach the file", errno);
    }
    if (bExists) {
        // Never turn a folder, a device or a pipe into a regular file.
        if (!S_ISREG(st.st_mode)) {
            return Fail(EStep::NotRegularFile, "not a regular file", 0);
        }
        // A file the user made read-only stays as it is, although the folder would let a
        // rename replace it.
        if (::faccessat(AT_FDCWD, strPath.c_str(), W_OK, AT_EACCESS) != 0) {
            return Fail(EStep::NotWritable, "the file may not be written", errno);
        }
        mode = st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
        m_old = st;
        if (ePrevious != EPrevious::Discard) {
            m_bBackupOfNew = ePrevious == EPrevious::NewAsBackup;
            // A folder or a device in the backup's place is not ours to replace: the target
            // is saved without a backup.
            struct stat backup {};
            if (::lstat(BackupPathOf(strPath).c_str(), &backup) == 0 && !S_ISREG(backup.st_mode) &&
                !S_ISLNK(backup.st_mode)) {
                m_bBackupFailed = true;
            } else {
                m_bKeepBackup = true;
            }
        }
    }

    if (OpenTemp(strPath, bExists ? &st : nullptr, mode)) {
        return true;
    }
    // The folder takes no new file, but the file itself may be written: write it in
    // place rather than lose the changes. Not atomic: a failure part-way leaves it
    // damaged. Only a folder that refuses us falls back: a full disk or a failing
    // device would as likely fail the writing in place, and leave the file damaged.
    const bool bRefused =
        m_eFailedStep == EStep::Create && (m_nErrno == EACCES || m_nErrno == EPERM);
    if (eInPlace == EInPlace::Allowed && bExists && bRefused && OpenInPlace(st.st_dev, st.st_ino)) {
        m_eFailedStep = EStep::None;
        m_nErrno = 0;
        m_strError.clear();
        m_bKeepBackup = false; // no new name can be made in that folder either
        m_bBackupFailed = false;
        return true;
    }
    return false;
}

bool CAtomicFile::Create(const std::string& strTarget) {
    Abort();
    ResetState(strTarget);
    struct stat st {};
    if (::lstat(strTarget.c_str(), &st) == 0) {
        return Fail(EStep::Exists, "it already exists", EEXIST);
    }
    if (errno != ENOENT) {
        return Fail(EStep::Create, "cannot reach the file", errno);
    }
    if (!OpenTemp(strTarget, nullptr, S_IRUSR | S_IWUSR)) {
        return false;
    }
    m_bNoReplace = true;
    return true;
}

bool CAtomicFile::CreateNumbered(const std::string& strTarget, const std::string& strTempBase,
                                 const struct stat* pOwnerOf) {
    Abort();
    ResetState(strTarget);
    if (!OpenTemp(strTempBase, pOwnerOf, S_IRUSR | S_IWUSR)) {
        return false;
    }
    // mkostemp's 0600 loses to the umask what it takes away: the copy is private, and
    // exactly so, whatever the umask.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || ((st.st_mode & 07777) != (S_IRUSR | S_IWUSR) &&
                                    CFileCalls::Get().Fchmod(m_fd, S_IRUSR | S_IWUSR) != 0)) {
        return Fail(EStep::SetAttributes, "cannot set the file mode", errno);
    }
    m_bNoReplace = true;
    m_bNumbered = true;
    return true;
}

bool CAtomicFile::CreateConflictCopy(const std::string& strFile, std::time_t when,
                                     const struct stat* pOwnerOf) {
    return CreateNumbered(ConflictPath(strFile, when), strFile, pOwnerOf);
}

std::string CAtomicFile::ConflictPath(const std::string& strFile, std::time_t when, int nNumber) {
    return NumberedName(strFile + ".conflict-" + TimeStamp(when), nNumber);
}

std::string CAtomicFile::TimeStamp(std::time_t when) {
    std::tm tm{};
    char sz[32] = {};
    if (::localtime_r(&when, &tm) == nullptr ||
        std::strftime(sz, sizeof(sz), "%Y%m%d-%H%M%S", &tm) == 0) {
        return "00000000-000000";
    }
    return sz;
}

void CAtomicFile::ResetState(const std::string& strTarget) {
    m_strError.clear();
    m_eFailedStep = EStep::None;
    m_nErrno = 0;
    m_bDurable = true;
    m_bInPlace = false;
    m_bNoReplace = false;
    m_bNumbered = false;
    m_bKeepBackup = false;
    m_bBackupOfNew = false;
    m_bBackupFailed = false;
    m_nBackupErrno = 0;
    m_old = {};
    m_written = CFileIdentity();
    m_bBackupReplaced = false;
    m_strOldBackup.clear();
    m_strTarget = strTarget;
}

// The new file beside strPath, locked, with the given mode and, for root, the owner of
// the file it replaces (pOld, null for a new file).
bool CAtomicFile::OpenTemp(const std::string& strPath, const struct stat* pOld, mode_t mode) {
    std::string strTemplate = strPath + kTempMarker + std::string(kTempRandomChars, 'X');
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    const int fd = CFileCalls::Get().MakeTemp(name.data(), O_CLOEXEC); // created 0600
    if (fd < 0) {
        return Fail(EStep::Create, "cannot create a new file beside it", errno);
    }
    m_fd = fd;
    m_strTemp = name.data();
    // Held until Commit or Abort: another instance that clears leftovers at its start
    // sees that this new file is being written and leaves it alone.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    if (pOld && ::geteuid() == 0 && (pOld->st_uid != 0 || pOld->st_gid != 0)) {
        // Root saving a user's file must not hand it over to root.
        if (::fchown(m_fd, pOld->st_uid, pOld->st_gid) != 0) {
            return Fail(EStep::SetAttributes, "cannot set the file's owner", errno);
        }
    }
    if (mode != (S_IRUSR | S_IWUSR) && CFileCalls::Get().Fchmod(m_fd, mode) != 0) {
        return Fail(EStep::SetAttributes, "cannot set the file mode", errno);
    }
    return true;
}

bool CAtomicFile::OpenInPlace(dev_t dev, ino_t ino) {
    const int fd = CFileCalls::Get().Open(
        m_strTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // Still the file that was checked, not something put in its place meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != dev || st.st_ino != ino) {
        CFileCalls::Get().Close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_bInPlace = true;
    return true;
}

bool CAtomicFile::Commit() {
    if (m_fd < 0) {
        m_eFailedStep = EStep::Flush;
        m_nErrno = EBADF;
        m_strError = "no file is open";
        return false;
    }
    CFileCalls& calls = CFileCalls::Get();
    if (m_bInPlace) {
        // The content was written over the old one from its start; cut what is left of
        // the old content only now, so that a store cut off before this point still has
        // its new levels complete (bytes after them are ignored on reading).
        const off_t nEnd = ::lseek(m_fd, 0, SEEK_CUR);
        if (nEnd < 0 || calls.Truncate(m_fd, nEnd) != 0) {
            return Fail(EStep::Flush, "cannot cut the file to its new length", errno);
        }
    }
    if (calls.Fsync(m_fd) != 0) {
        return Fail(EStep::Flush, "fsync failed", errno);
    }
    m_written = CFileIdentity::OfFd(m_fd);
    const int fd = m_fd;
    m_fd = -1;
    if (calls.Close(fd) != 0) {
        return Fail(EStep::Flush, "close failed", errno);
    }
    if (m_bInPlace) {
        UnlockFolder();
        return true;
    }
    if (m_bNoReplace) {
        if (!(m_bNumbered ? PlaceNumbered() : PlaceWithoutReplacing())) {
            return false;
        }
    } else if (m_bKeepBackup) {
        KeepBackup(); // without a backup the save goes on: HasBackupFailed() tells
    }
    if (!m_bNoReplace && calls.Rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        const int nErr = errno;
        RestoreBackup();
        return Fail(EStep::Replace, "cannot replace the file", nErr);
    }
    m_strTemp.clear();
    m_bBackupReplaced = false;
    if (!m_strOldBackup.empty()) {
        calls.Unlink(m_strOldBackup.c_str()); // the backup before this one
        m_strOldBackup.clear();
    }
    // The rename is durable only once the directory entry is on disk.
    const int dirFd =
        calls.Open(DirectoryOf(m_strTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    int nSync = -1;
    int nErr = errno;
    if (dirFd >= 0) {
        nSync = calls.Fsync(dirFd);
        nErr = errno;
        calls.Close(dirFd);
    }
    UnlockFolder();
    if (nSync != 0 && (dirFd < 0 || nErr != EINVAL)) { // EINVAL: folders cannot be synced
        // Replaced all the same: the new content is what the target holds now.
        m_bDurable = false;
        m_eFailedStep = EStep::SyncFolder;
        m_nErrno = nErr;
        m_strError = dirFd < 0 ? "cannot open the folder to sync it" : "folder fsync failed";
        m_strError += std::string(": ") + std::strerror(nErr);
    }
    return true;
}

// Gives the written file the name strTo unless something has that name: a rename that
// refuses to replace, where the file system has one, otherwise a hard link (which fails on
// an existing name just as well) and the removal of the new file's own name. 0, or the
// system's error (EEXIST: the name is taken); the new file stays on failure.
int CAtomicFile::RenameWithoutReplacing(const std::string& strTo) {
    CFileCalls& calls = CFileCalls::Get();
    if (::renameat2(AT_FDCWD, m_strTemp.c_str(), AT_FDCWD, strTo.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    int nErr = errno;
    if (nErr == EINVAL || nErr == ENOSYS || nErr == ENOTSUP) {
        if (calls.Link(m_strTemp.c_str(), strTo.c_str()) == 0) {
            calls.Unlink(m_strTemp.c_str());
            return 0;
        }
        nErr = errno;
    }
    return nErr;
}

// Create: the target's name, unless something has taken it since.
bool CAtomicFile::PlaceWithoutReplacing() {
    const int nErr = RenameWithoutReplacing(m_strTarget);
    if (nErr == 0) {
        return true;
    }
    if (nErr == EEXIST) {
        return Fail(EStep::Exists, "it already exists", nErr);
    }
    return Fail(EStep::Replace, "cannot give the new file its name", nErr);
}

// CreateNumbered: the first free name of the target's, "-1", "-2"...
bool CAtomicFile::PlaceNumbered() {
    const std::string strBase = m_strTarget;
    for (int n = 0; n < kMaxNumbered; ++n) {
        const std::string strName = NumberedName(strBase, n);
        const int nErr = RenameWithoutReplacing(strName);
        if (nErr == 0) {
            m_strTarget = strName;
            return true;
        }
        if (nErr != EEXIST) {
            return Fail(EStep::Replace, "cannot give the new file its name", nErr);
        }
    }
    return Fail(EStep::Exists, "every name is taken", EEXIST);
}

void CAtomicFile::Abort() {
    CFileCalls& calls = CFileCalls::Get();
    if (m_fd >= 0) {
        calls.Close(m_fd);
        m_fd = -1;
    }
    if (!m_strTemp.empty()) {
        calls.Unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
    RestoreBackup();
    UnlockFolder(); // last: the backup is as it was before another writer may go on
}
