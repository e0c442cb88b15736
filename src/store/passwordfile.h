#pragma once

#include "store/passworddata.h"
#include "store/storefailure.h"

#include <string>

class CAtomicFile;

// The store file of a run: its path and its data set. Load reads it (or creates an
// empty one when none exists); Save replaces it atomically. A store that failed to
// load is never written over.
class CPasswordFile {
public:
    enum class EAccess {
        ReadWrite, // the store of a run: loaded, changed and saved
        // Listed or exported only: also takes a store with more groups than an editable
        // store may hold (more than 1000); never created nor saved.
        ReadOnly,
    };

    CPasswordFile() = default;
    explicit CPasswordFile(EAccess eAccess);

    // The store of the running program (CInstallLayout): default.dat beside the
    // executable of a build-folder run, in the user's data folder for an installed one.
    // Empty when it cannot be named.
    static std::string GetDefaultStorePath();

    // Makes the store's folder, with the missing folders above it, private to the user
    // (0700): an installed program's folder does not exist before its first run. False
    // with GetLastFailure() (CannotCreate) when it cannot be made; an empty path is left
    // to Load to report.
    bool MakeFolder();

    // Reads the store into m_data; when no file exists, creates the empty store
    // file. False with GetLastFailure() otherwise; a file that exists but failed to
    // load (damaged or unreadable) marks the store so that Save refuses. Removes first
    // the new files that a killed save left beside the store. Read-only: LoadExisting.
    bool Load();
    // Reads an existing store only: a missing file is a failure, nothing is created.
    bool LoadExisting();
    // Writes m_data to a new file beside the store and renames it over the store (a
    // link's target, in the target's folder); where no new file can be created there,
    // writes the store in place. The store it replaces is kept as "<store>.bak" (beside
    // the link's target, mode 0600) unless SetKeepBackup(false); writing in place keeps
    // none. False with GetLastFailure() when the write failed (the old file and its
    // backup are then as they were, unless it was written in place), when the store may
    // not be written, or when the store failed to load (then the load's reason stays).
    // CannotSyncFolder is the one failure after the store was replaced: the new content
    // and the backup are in place, but whether they reached the disk is unknown.
    bool Save();
    // Writes m_data as a new store at m_strPath, which must not exist (nor be a link):
    // the file appears there complete or not at all, and a file that appeared there
    // meanwhile is left as it is (CannotCreate with the system's "File exists").
    bool SaveNew();
    // Whether Save keeps the replaced store as "<store>.bak" (on by default; a file that
    // is only exported to has no use for one).
    void SetKeepBackup(bool bKeep) { m_bKeepBackup = bKeep; }

    const CStoreFailure& GetLastFailure() const { return m_lastFailure; }
    bool IsLoadFailed() const { return m_bLoadFailed; }
    EAccess GetAccess() const { return m_eAccess; }

    std::string m_strPath;
    CPasswordData m_data;

private:
    bool LoadImpl(bool bCreateMissing);
    bool CreateEmpty();
    // Clears the last failure; false, with the reason, when this store may not be written.
    bool BeginWrite();
    bool WriteThrough(CAtomicFile& file);
    bool Fail(CStoreFailure::EKind eKind, std::string strSystemError, std::string strDetail = {});
    bool FailStep(const CAtomicFile& file);

    CStoreFailure m_lastFailure;
    bool m_bLoadFailed = false;
    bool m_bKeepBackup = true;
    EAccess m_eAccess = EAccess::ReadWrite;
};
