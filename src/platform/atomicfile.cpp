#include "platform/atomicfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The new file is the target's name, this marker and six characters of mkostemp.
constexpr char kTempMarker[] = ".tmp-";
constexpr std::size_t kTempRandomChars = 6;
// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

std::string DirectoryOf(const std::string& strPath) {
    const std::size_t nSlash = strPath.find_last_of('/');
    if (nSlash == std::string::npos) {
        return ".";
    }
    if (nSlash == 0) {
        return "/";
    }
    return strPath.substr(0, nSlash);
}

std::string BaseNameOf(const std::string& strPath) {
    const std::size_t nSlash = strPath.find_last_of('/');
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

bool IsLeftoverName(const std::string& strName, const std::string& strPrefix) {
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

} // namespace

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

bool CAtomicFile::Open(const std::string& strTarget) {
    Abort();
    m_strError.clear();
    m_eFailedStep = EStep::None;
    m_nErrno = 0;
    m_bInPlace = false;
    m_bNoReplace = false;
    m_strTarget = strTarget;

    // A link is followed: its target is replaced in the target's folder, the link stays.
    std::string strPath;
    if (!ResolveLinks(strTarget, strPath)) {
        return Fail(EStep::Resolve, "cannot follow the link", errno);
    }
    m_strTarget = strPath;

    // The new file keeps the mode of the file it replaces; a new file is private to its
    // owner.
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
    }

    if (OpenTemp(strPath, bExists, st)) {
        return true;
    }
    // The folder takes no new file, but the file itself may be written: write it in
    // place rather than lose the changes. Not atomic: a failure part-way leaves it
    // damaged.
    if (m_eFailedStep == EStep::Create && bExists) {
        const int nErr = m_nErrno;
        const std::string strError = m_strError;
        if (OpenInPlace(st.st_dev, st.st_ino)) {
            m_eFailedStep = EStep::None;
            m_nErrno = 0;
            m_strError.clear();
            return true;
        }
        m_eFailedStep = EStep::Create;
        m_nErrno = nErr;
        m_strError = strError;
    }
    return false;
}

bool CAtomicFile::Create(const std::string& strTarget) {
    Abort();
    m_strError.clear();
    m_eFailedStep = EStep::None;
    m_nErrno = 0;
    m_bInPlace = false;
    m_bNoReplace = false;
    m_strTarget = strTarget;
    struct stat st {};
    if (::lstat(strTarget.c_str(), &st) == 0) {
        return Fail(EStep::Exists, "it already exists", EEXIST);
    }
    if (errno != ENOENT) {
        return Fail(EStep::Create, "cannot reach the file", errno);
    }
    if (!OpenTemp(strTarget, false, st)) {
        return false;
    }
    m_bNoReplace = true;
    return true;
}

// The new file beside strPath, locked, with the mode (and for root the owner) of the
// file it replaces, or 0600.
bool CAtomicFile::OpenTemp(const std::string& strPath, bool bExists, const struct stat& st) {
    std::string strTemplate = strPath + kTempMarker + std::string(kTempRandomChars, 'X');
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // created 0600
    if (fd < 0) {
        return Fail(EStep::Create, "cannot create a new file beside it", errno);
    }
    m_fd = fd;
    m_strTemp = name.data();
    // Held until Commit or Abort: another instance that clears leftovers at its start
    // sees that this new file is being written and leaves it alone.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    if (bExists && ::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0)) {
        // Root saving a user's file must not hand it over to root.
        if (::fchown(m_fd, st.st_uid, st.st_gid) != 0) {
            return Fail(EStep::SetAttributes, "cannot set the file's owner", errno);
        }
    }
    const mode_t mode =
        bExists ? st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID) : S_IRUSR | S_IWUSR;
    if (mode != (S_IRUSR | S_IWUSR) && ::fchmod(m_fd, mode) != 0) {
        return Fail(EStep::SetAttributes, "cannot set the file mode", errno);
    }
    return true;
}

bool CAtomicFile::OpenInPlace(dev_t dev, ino_t ino) {
    const int fd =
        ::open(m_strTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    // Still the file that was checked, not something put in its place meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != dev || st.st_ino != ino) {
        ::close(fd);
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
    if (m_bInPlace) {
        // The content was written over the old one from its start; cut what is left of
        // the old content only now, so that a store cut off before this point still has
        // its new levels complete (bytes after them are ignored on reading).
        const off_t nEnd = ::lseek(m_fd, 0, SEEK_CUR);
        if (nEnd < 0 || ::ftruncate(m_fd, nEnd) != 0) {
            return Fail(EStep::Flush, "cannot cut the file to its new length", errno);
        }
    }
    if (::fsync(m_fd) != 0) {
        return Fail(EStep::Flush, "fsync failed", errno);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        return Fail(EStep::Flush, "close failed", errno);
    }
    if (m_bInPlace) {
        return true;
    }
    if (m_bNoReplace) {
        if (!PlaceWithoutReplacing()) {
            return false;
        }
    } else if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        return Fail(EStep::Replace, "cannot replace the file", errno);
    }
    m_strTemp.clear();
    // The rename is durable only once the directory entry is on disk.
    const int dirFd = ::open(DirectoryOf(m_strTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return Fail(EStep::SyncFolder, "cannot open the folder to sync it", errno);
    }
    const int nSync = ::fsync(dirFd);
    const int nErr = errno;
    ::close(dirFd);
    if (nSync != 0 && nErr != EINVAL) { // EINVAL: the file system cannot sync folders
        return Fail(EStep::SyncFolder, "folder fsync failed", nErr);
    }
    return true;
}

// Gives the written file the target's name unless something has taken that name since
// Create: a rename that refuses to replace, where the file system has one, otherwise a
// hard link (which fails on an existing name just as well) and the removal of the new
// file's own name.
bool CAtomicFile::PlaceWithoutReplacing() {
    if (::renameat2(AT_FDCWD, m_strTemp.c_str(), AT_FDCWD, m_strTarget.c_str(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    int nErr = errno;
    if (nErr == EINVAL || nErr == ENOSYS || nErr == ENOTSUP) {
        if (::link(m_strTemp.c_str(), m_strTarget.c_str()) == 0) {
            ::unlink(m_strTemp.c_str());
            return true;
        }
        nErr = errno;
    }
    if (nErr == EEXIST) {
        return Fail(EStep::Exists, "it already exists", nErr);
    }
    return Fail(EStep::Replace, "cannot give the new file its name", nErr);
}

void CAtomicFile::Abort() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_strTemp.empty()) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
}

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
