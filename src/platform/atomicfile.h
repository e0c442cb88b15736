#pragma once

#include "platform/fileidentity.h"

#include <cstddef>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// Replaces a file durably: the new content goes to a new file beside the target,
// which is flushed, fsync'd and renamed over the target; then the directory is
// synced. Until Commit() the target is untouched; a failed or abandoned write
// removes the new file.
//
// A symbolic link is followed: the file it names (through any chain of links) is
// replaced in its own folder, and the link stays. A target that exists must be a
// regular file the user may write; the new file takes its mode without the set-user-id
// and set-group-id bits and, for root, its owner and group. A target that does not
// exist yet is created with mode 0600.
//
// When no new file can be created beside an existing target (a folder the user may
// not write, holding a file the user may write), the target itself is written in
// place instead, unless the caller refuses that (EInPlace::Refused): a failure or a
// kill part-way then leaves it damaged.
//
// On request the replaced file is kept as "<target>.bak" (mode 0600 at every moment),
// beside the target with its links followed: a second name of the old file (a private
// copy of it when its mode is not 0600, since a second name shares the mode) is renamed
// over the backup, and only then is the new file renamed over the target. A kill at any
// point leaves a target and a backup no newer than it. The backup is a convenience: when
// it cannot be kept the target is replaced all the same, the backup stays as it was, and
// HasBackupFailed() says why.
//
// Writers of one file that check, before they replace it, that it is still the file
// they read (the store) ask for the folder's lock (SetFolderLock): an exclusive flock on
// the folder the target lies in (its links followed), taken at Open and held until
// Commit or Abort ends, so that no other such writer replaces the file between one
// writer's check and its rename. No file is made for it: the lock is on the folder itself,
// which exists before the target does and is never replaced.
//
// Every call that writes, syncs, renames, removes or locks goes through CFileCalls.
class CAtomicFile {
public:
    // What becomes of the file that a commit replaces.
    enum class EPrevious {
        Discard,
        KeepAsBackup, // renamed to "<target>.bak"
        // "<target>.bak" becomes a private copy of the new content and the replaced file
        // is not kept: for a replaced file that must not outlive the save (one under a key
        // that was changed, or not sealed as the new one is).
        NewAsBackup,
    };
    // Whether a target whose folder takes no new file may be written in place.
    enum class EInPlace {
        Allowed,
        Refused, // the target is only ever replaced whole
    };

    // The step that failed, for callers that word the reason themselves.
    enum class EStep {
        None,
        Resolve,        // the target's path (or a link on it) cannot be followed
        NotRegularFile, // the target exists and is not a regular file
        NotWritable,    // the target exists and the user may not write it
        Create,         // no new file beside the target (and no writing in place)
        SetAttributes,  // the new file cannot take the target's mode or owner
        Flush,          // truncating, fsync or close of the written file failed
        Replace,        // the rename over the target failed
        SyncFolder,     // the target was replaced but its folder cannot be synced
        Exists,         // Create: something already is at the target's path
        // Kinds added later keep the values above unchanged.
        Locked, // another writer held the folder's lock for the whole wait
    };

    // How long Open waits for the folder's lock by default, in milliseconds: far longer
    // than a save holds it, short enough that a writer that hangs is reported.
    static constexpr int kFolderLockWaitMs = 10000;

    CAtomicFile() = default;
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // From the next Open on: take the folder's lock first, waiting at most nWaitMs for it
    // (0: one try), and fail with Locked when it stays held. -1 (the default): no lock.
    // Where the folder cannot be opened or its file system cannot lock (NFS, for one), the
    // file is written without the lock rather than not at all.
    void SetFolderLock(int nWaitMs) { m_nLockWaitMs = nWaitMs; }
    // Whether the folder's lock is held now.
    bool HoldsFolderLock() const { return m_fdLock >= 0; }

    // Creates the new file beside strTarget (or opens the target for writing in
    // place). False with GetError() on failure.
    bool Open(const std::string& strTarget, EPrevious ePrevious = EPrevious::Discard,
              EInPlace eInPlace = EInPlace::Allowed);
    // For a file that must not exist yet: creates the new file beside strTarget, and
    // Commit puts it at strTarget only if nothing has appeared there meanwhile, so an
    // existing file is never replaced and nothing half-written is ever at strTarget.
    // Links are not followed: a link at strTarget, even a dangling one, is something
    // already there (Exists). Never writes in place and keeps no backup.
    bool Create(const std::string& strTarget);
    // For a file of its own beside others of its kind (a copy named by the time it was
    // made): Commit gives the written file the first free name of strTarget, strTarget-1,
    // strTarget-2, ..., never replacing anything. The new file is named after strTempBase
    // (so that RemoveLeftovers(strTempBase) clears what a kill left), private (0600) and,
    // for root, owned as pOwnerOf says (null: root's own).
    bool CreateNumbered(const std::string& strTarget, const std::string& strTempBase,
                        const struct stat* pOwnerOf = nullptr);
    // For a copy of strFile (its links followed already) that another program wrote, kept
    // before it is replaced: CreateNumbered under the names ConflictPath(strFile, when, n),
    // the new file named after strFile.
    bool CreateConflictCopy(const std::string& strFile, std::time_t when,
                            const struct stat* pOwnerOf = nullptr);
    // "<file>.conflict-<TimeStamp(when)>", with "-<n>" added for n > 0.
    static std::string ConflictPath(const std::string& strFile, std::time_t when, int nNumber = 0);
    // "YYYYMMDD-HHMMSS" in local time: the time in the names of copies made at `when`.
    static std::string TimeStamp(std::time_t when);
    // The descriptor to write the content to (valid after a successful Open), at
    // offset 0.
    int GetFd() const { return m_fd; }
    // Syncs the new file, keeps the old target as the backup when asked to, renames the
    // new file over the target and syncs the directory; in place: cuts the target to what
    // was written and syncs it. True when the new content is at the target. A failure to
    // sync the folder comes after the target was replaced: Commit is then true but
    // IsDurable() false (GetFailedStep() SyncFolder, with the system's reason): the new
    // content is in place, only whether its name has reached the disk is unknown.
    bool Commit();
    // After a Commit that returned true: the replacement is on disk (false: the folder
    // could not be synced, and a power cut may still bring the old file back).
    bool IsDurable() const { return m_bDurable; }
    // Removes the new file and leaves the target as it was (in place: only closes).
    void Abort();

    // True when Open fell back to writing the target in place.
    bool IsInPlace() const { return m_bInPlace; }
    // The file that is written: the target with its links followed (after the Commit of
    // CreateNumbered, the name the file got).
    const std::string& GetTargetPath() const { return m_strTarget; }
    // The written file as Commit left it, to tell it later from a file put in its place.
    const CFileIdentity& GetWrittenIdentity() const { return m_written; }
    // After Commit: the backup was asked for but not kept (the target was replaced all
    // the same). GetBackupErrno() is the system's reason, 0 when something other than a
    // regular file (a folder) holds the backup's name.
    bool HasBackupFailed() const { return m_bBackupFailed; }
    int GetBackupErrno() const { return m_nBackupErrno; }
    // The backup of a target (its links followed already): "<target>.bak".
    static std::string BackupPathOf(const std::string& strResolvedTarget);

    // An English line for the command-line tool.
    const std::string& GetError() const { return m_strError; }
    EStep GetFailedStep() const { return m_eFailedStep; }
    // The system's error number of the failure, 0 when there is none.
    int GetErrno() const { return m_nErrno; }

    // Follows the symbolic links at strPath (a chain of them, relative links resolved
    // against the folder of the link) to the path of the file they name, which need not
    // exist. False with errno set (ELOOP for a loop) when they cannot be followed.
    static bool ResolveLinks(const std::string& strPath, std::string& strResolved);
    // Removes the new files that a killed process left beside strTarget: regular files
    // of this user named as Open names them, that no running writer holds. Links and
    // anything else are left alone. Returns how many were removed.
    static int RemoveLeftovers(const std::string& strTarget);
    // Copies the rest of fdFrom to fdTo (writes through CFileCalls). False with errno set.
    static bool CopyContent(int fdFrom, int fdTo);
    // Writes all nSize bytes at p to fd through CFileCalls, again after an interruption or
    // a short write. False with errno set (EIO for a write that writes nothing).
    static bool WriteAll(int fd, const void* p, std::size_t nSize);

private:
    bool Fail(EStep eStep, const char* pszWhat, int nErr);
    // Takes the folder's lock for m_strTarget as SetFolderLock asked (atomicfilelock.cpp).
    bool LockFolder();
    void UnlockFolder();
    bool OpenInPlace(dev_t dev, ino_t ino);
    void ResetState(const std::string& strTarget);
    bool OpenTemp(const std::string& strPath, const struct stat* pOld, mode_t mode);
    int RenameWithoutReplacing(const std::string& strTo);
    bool PlaceWithoutReplacing();
    bool PlaceNumbered();
    // Gives the old target a second name (or a private copy) and renames that over the
    // backup, having linked the old backup to a name of its own first (m_strOldBackup).
    // False when the backup could not be kept; the backup is then as it was.
    bool KeepBackup();
    bool BackupFailed(int nErr);
    // A private copy of strFrom (the old target, or the new file) under a new name beside
    // the target; empty on failure.
    std::string CopyToNewName(const std::string& strFrom);
    // After a failed replace: the backup as it was before KeepBackup.
    void RestoreBackup();

    int m_fd = -1;
    int m_nLockWaitMs = -1;
    int m_fdLock = -1; // the folder, locked
    bool m_bDurable = true;
    bool m_bInPlace = false;
    bool m_bNoReplace = false;   // made by Create or CreateNumbered
    bool m_bNumbered = false;    // made by CreateNumbered
    bool m_bKeepBackup = false;  // the target exists and the caller asked for a backup
    bool m_bBackupOfNew = false; // EPrevious::NewAsBackup
    bool m_bBackupFailed = false;
    int m_nBackupErrno = 0;
    struct stat m_old {};           // the replaced target as Open found it
    bool m_bBackupReplaced = false; // the backup now names the old target
    std::string m_strOldBackup;     // a second name of the backup that KeepBackup replaced
    std::string m_strTarget;
    std::string m_strTemp;
    std::string m_strError;
    CFileIdentity m_written;
    EStep m_eFailedStep = EStep::None;
    int m_nErrno = 0;
};
