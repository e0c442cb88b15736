#pragma once

#include "store/passworddata.h"
#include "store/storefailure.h"

#include "platform/atomicfile.h"
#include "platform/fileidentity.h"
#include "seal/sealparams.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CAtomicFile;
class CLockedSnapshot;
class CSealKey;

// The store file of a run: its path and its data set. Load reads it (or creates an
// empty one when none exists); Save replaces it atomically. A store that failed to
// load is never written over, and a store that another writer replaced since the load
// is kept as a conflict copy before it is.
class CPasswordFile {
public:
    enum class EAccess {
        ReadWrite, // the store of a run: loaded, changed and saved
        // Listed or exported only: also takes a store with more groups than an editable
        // store may hold (more than 1000); never created nor saved.
        ReadOnly,
    };

    // Whether Save can replace the store, as found by the last load.
    enum class ESavable {
        Yes,
        NotWritable, // the user may not write the file (or its file system is read-only)
        // The file may be written but its folder takes no new file: a replacement cannot
        // be made there, and Save writes a recovery copy instead (SetRecoveryFolder).
        FolderRefusesNewFiles,
    };

    // What opening a sealed store with a master key came to.
    enum class EOpen {
        Opened,   // m_data holds the store; IsSealed()
        WrongKey, // the first chunk does not authenticate: ask again (nothing changed)
        Failed,   // damaged, unreadable, or no memory for the key: GetLastFailure()
    };

    CPasswordFile();
    explicit CPasswordFile(EAccess eAccess);
    ~CPasswordFile();
    CPasswordFile(CPasswordFile&&) noexcept;
    CPasswordFile& operator=(CPasswordFile&&) noexcept;

    // The store of the running program (CInstallLayout): default.dat beside the
    // executable of a build-folder run, in the user's data folder for an installed one.
    // Empty when it cannot be named.
    static std::string GetDefaultStorePath();
    // The user's data folder for Quillet ($XDG_DATA_HOME/quillet), where the recovery
    // copies of a store that cannot be replaced go. Empty without a home folder.
    static std::string GetDefaultRecoveryFolder();

    // Makes the store's folder, with the missing folders above it, private to the user
    // (0700): an installed program's folder does not exist before its first run. False
    // with GetLastFailure() (CannotCreate) when it cannot be made; an empty path is left
    // to Load to report.
    bool MakeFolder();

    // Reads the store into m_data; when no file exists, creates the empty store
    // file. False with GetLastFailure() otherwise; a file that exists but failed to
    // load (damaged or unreadable) marks the store so that Save refuses. Removes first
    // the new files that a killed save left beside the store (and in the recovery
    // folder). Notes which file was read (for Save's conflict check) and whether it can
    // be saved (GetSavable). Read-only: LoadExisting.
    bool Load();
    // Reads an existing store only: a missing file is a failure, nothing is created.
    bool LoadExisting();

    // ---- Sealed stores (the plain store's bytes encrypted as a whole; seal/) ----
    // A store whose file begins with the sealed magic is not read by Load/LoadExisting:
    // they return false with IsKeyNeeded() (GetLastFailure(): CannotOpen, "the master key
    // is needed"), and Save refuses until OpenSealed has opened it. A new Load forgets any
    // key held.
    bool IsKeyNeeded() const { return m_bKeyNeeded; }
    // Opens the sealed store that Load found, with the master key: derives the key with the
    // file's salt and limits and reads the store. WrongKey may be answered again without
    // limit; Failed (a damaged file, with the offset of the failing chunk or header field,
    // or a read failure) marks the store so that Save refuses, as any failed load.
    EOpen OpenSealed(std::u16string_view strMasterKey);
    // The same with a key derived already (a key held for this store, tests, fuzzing): the
    // key's own salt and limits are those the next save writes.
    EOpen OpenSealed(std::unique_ptr<CSealKey> pKey);
    // Whether Save seals: the store was opened sealed or sealing was turned on.
    bool IsSealed() const { return m_pSealKey != nullptr || m_pLocked != nullptr; }
    // Turns sealing on, or changes the key of a sealed store: a new salt (params, by
    // default the written limits with a fresh salt) and the key derived from the master
    // key, held until the store is closed. Takes effect at the next save. False (nothing
    // changed) when the key cannot be derived (the limits' memory cannot be had, or they
    // are out of the readable range).
    bool EnableSealing(std::u16string_view strMasterKey,
                       const CSealParams& params = CSealParams::WithNewSalt());
    // Saves plain from the next save on; the held key is wiped.
    void DisableSealing();
    // The master key was changed (the protected values re-enciphered): the next save keeps
    // as "<store>.bak" a copy of what it writes, not the store under the old key. Turning
    // sealing on or changing the sealed key (EnableSealing) does the same by itself, and so
    // does a save that seals over a file that is not sealed.
    void NoteKeyChanged() { m_bBackupOfNew = true; }
    // The limits and salt a key derived again is given (CSealParams::WithNewSalt() by
    // default: the written limits). A sealed store opened with its master key whose limits
    // are below these is derived again with them at the open, so that the next save is
    // strong (WasKeyStrengthened).
    void SetNewSealParams(std::function<CSealParams()> params) {
        m_newSealParams = std::move(params);
    }
    // Whether the last OpenSealed derived the key again with stronger limits.
    bool WasKeyStrengthened() const { return m_bKeyStrengthened; }
    // The limits and salt the last OpenSealed found in the file.
    const CSealParams& GetFoundSealParams() const { return m_foundSealParams; }
    // Whether the typed master key is the sealed store's: derived with its salt and limits
    // and compared in constant time with the key held. False for a store that is not sealed.
    bool CheckSealKey(std::u16string_view strMasterKey) const;
    // The key held (null when not sealed, and while locked).
    const CSealKey* GetSealKey() const { return m_pSealKey.get(); }

    // ---- A sealed store while its window is locked (passwordfilelocked.cpp) ----
    // Seals m_data into memory under the held key (lockedsnapshot.h), then wipes m_data and
    // the key: until UnlockSealed nothing of the store is readable, and a Save writes the
    // store as it was at the lock. False, nothing changed, when the store is not sealed or
    // the snapshot cannot be made.
    bool LockSealed();
    bool IsLockedSealed() const { return m_pLocked != nullptr; }
    // Derives the key from the typed master key with the store's salt and limits and reads
    // m_data back. WrongKey or Failed (no memory for the key): still locked, nothing changed.
    EOpen UnlockSealed(std::u16string_view strMasterKey);
    // Writes m_data to a new file beside the store and renames it over the store (a
    // link's target, in the target's folder); the store is never written in place, so it
    // is always the whole old or the whole new one. The store it replaces is kept as
    // "<store>.bak" (beside the link's target, mode 0600) unless SetKeepBackup(false);
    // when it cannot be, the store is saved all the same and GetBackupFailure() says why.
    // When the file at the store's path is no longer the one loaded (another writer
    // replaced or rewrote it), it is first kept as "<store>.conflict-YYYYMMDD-HHMMSS"
    // (GetConflictCopyPath; the save is refused when it cannot be kept). When the
    // store's folder takes no new file and a recovery folder is set, the store is left
    // as it is and m_data goes to a recovery copy there instead (GetRecoveryCopyPath;
    // none when the store already holds exactly these bytes).
    // False with GetLastFailure() when the write failed (the old file and its backup are
    // then as they were), when the store may not be written, or when the store failed to
    // load (then the load's reason stays), or when another writer held the store's folder
    // lock for the whole wait (StoreBusy; SetLockWait). The lock (CAtomicFile's folder
    // lock) is held from before the store is looked at until its replacement ends, so two
    // writers' check and replacement never interleave.
    // True when the store (or the recovery copy) holds m_data; a folder that could not be
    // synced after the replacement leaves it so, with GetDurabilityFailure() saying why.
    bool Save();
    // Writes m_data as a new store at m_strPath, which must not exist (nor be a link):
    // the file appears there complete or not at all, and a file that appeared there
    // meanwhile is left as it is (CannotCreate with the system's "File exists").
    bool SaveNew();
    // After a Save or SaveNew that returned true: the file was replaced (or made) but its
    // folder could not be synced (CannotSyncFolder), so the new file may not be on disk
    // yet; no failure when it was synced.
    const CStoreFailure& GetDurabilityFailure() const { return m_durabilityFailure; }
    // How long Save waits for another writer's save to end, in milliseconds (0: one try;
    // -1: no lock at all, for the test that counts what the lock prevents).
    void SetLockWait(int nWaitMs) { m_nLockWaitMs = nWaitMs; }
    int GetLockWait() const { return m_nLockWaitMs; }

    // Whether Save keeps the replaced store as "<store>.bak" (on by default; a file that
    // is only exported to has no use for one).
    void SetKeepBackup(bool bKeep) { m_bKeepBackup = bKeep; }

    // Where Save puts a recovery copy when the store's folder takes no new file; empty
    // (the default): such a save fails.
    void SetRecoveryFolder(const std::string& strFolder) { m_strRecoveryFolder = strFolder; }
    const std::string& GetRecoveryFolder() const { return m_strRecoveryFolder; }
    // The time that names conflict and recovery copies (tests fix it); the clock's by
    // default.
    void SetClock(std::function<std::time_t()> now) { m_now = std::move(now); }

    ESavable GetSavable() const { return m_eSavable; }
    // The system's reason when GetSavable() is not Yes.
    int GetSavableErrno() const { return m_nSavableErrno; }

    // What the last Save did besides replacing the store; empty when it did not.
    const std::string& GetConflictCopyPath() const { return m_strConflictCopy; }
    const std::string& GetRecoveryCopyPath() const { return m_strRecoveryCopy; }
    // The backup that was not kept (its path, and why: NotRegularFile when something
    // else holds its name, otherwise CannotCreate with the system's text); no failure
    // when it was kept or not asked for.
    const CStoreFailure& GetBackupFailure() const { return m_backupFailure; }
    const std::string& GetBackupPath() const { return m_strBackupPath; }

    // The backup beside the store (its links followed) when a regular file is there, as
    // something to restore a damaged store from; empty otherwise.
    std::string FindBackup() const;
    // The file the store's path names, its links followed; the path itself when they
    // cannot be followed.
    std::string GetTargetPath() const;

    const CStoreFailure& GetLastFailure() const { return m_lastFailure; }
    bool IsLoadFailed() const { return m_bLoadFailed; }
    EAccess GetAccess() const { return m_eAccess; }

    std::string m_strPath;
    CPasswordData m_data;

private:
    // How often Load reads again when an empty file at the store's path changes while it
    // is replaced.
    static constexpr int kEmptyFileTries = 3;
    bool LoadImpl(bool bCreateMissing, int nTries);
    bool ReplaceEmptyFile(const CFileIdentity& empty, int nTries);
    void NoteDurability(const CAtomicFile& file);
    EOpen OpenSealedImpl(std::u16string_view strMasterKey, std::unique_ptr<CSealKey> pKey);
    bool CreateEmpty();
    void CheckSavable();
    // Clears the last failure; false, with the reason, when this store may not be written.
    bool BeginWrite();
    bool WriteThrough(CAtomicFile& file);
    bool WriteData(CAtomicFile& file);
    // What a save does with the file it replaces: a sealed store's backup is never a file
    // that is not sealed, nor one under a key changed since.
    CAtomicFile::EPrevious PreviousOnSave() const;
    // Copies another writer's store into a conflict copy; sealed when this store is and
    // that file is not.
    bool CopyConflictContent(int fdFrom, std::uint64_t nSize, int fdTo) const;
    CSealParams NewSealParams() const;
    // Whether the backup is sealed with these salt and limits and its first chunk opens
    // under the key.
    bool BackupOpensUnder(const CSealKey& key, const CSealParams& params) const;
    bool KeepConflictCopy(const std::string& strTarget);
    bool SaveRecoveryCopy(const CAtomicFile& refused);
    void NoteBackup(const CAtomicFile& file);
    std::time_t Now() const;
    bool Fail(CStoreFailure::EKind eKind, std::string strSystemError, std::string strDetail = {});
    bool FailStep(const CAtomicFile& file);

    CStoreFailure m_lastFailure;
    CFileIdentity m_loaded;        // the store file as the last load or save left it
    bool m_bLoadedNothing = false; // Load found no store and could not create one
    ESavable m_eSavable = ESavable::Yes;
    int m_nSavableErrno = 0;
    std::string m_strRecoveryFolder;
    std::function<std::time_t()> m_now;
    std::string m_strConflictCopy;
    std::string m_strRecoveryCopy;
    CStoreFailure m_backupFailure;
    CStoreFailure m_durabilityFailure;
    std::string m_strBackupPath;
    int m_nLockWaitMs = CAtomicFile::kFolderLockWaitMs;
    bool m_bLoadFailed = false;
    bool m_bKeepBackup = true;
    bool m_bKeyNeeded = false;            // Load found a sealed store: OpenSealed
    std::unique_ptr<CSealKey> m_pSealKey; // non-null: saves seal under it
    bool m_bBackupOfNew = false;          // the next save's backup is a copy of the new store
    bool m_bKeyStrengthened = false;
    CSealParams m_foundSealParams;
    bool m_bSavedSinceOpen = false; // a save replaced the store the last open read
    std::function<CSealParams()> m_newSealParams;
    // Non-null while locked: m_data and the key are wiped, the store is held sealed here.
    std::unique_ptr<CLockedSnapshot> m_pLocked;
    EAccess m_eAccess = EAccess::ReadWrite;
};
