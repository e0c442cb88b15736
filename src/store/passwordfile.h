#pragma once

#include "store/passworddata.h"
#include "store/storefailure.h"

#include <string>

// The store file of a run: its path and its data set. Load reads it (or creates an
// empty one when none exists); Save replaces it atomically. A store that failed to
// load is never written over.
class CPasswordFile {
public:
    // The store beside the running executable: <exe folder>/default.dat, or empty
    // when the executable's path is unknown.
    static std::string GetDefaultStorePath();

    // Reads the store into m_data; when no file exists, creates the empty store
    // file. False with GetLastFailure() otherwise; a file that exists but failed to
    // load (damaged or unreadable) marks the store so that Save refuses.
    bool Load();
    // Reads an existing store only: a missing file is a failure, nothing is created.
    bool LoadExisting();
    // Writes m_data to a new file beside the store and renames it over the store.
    // False with GetLastFailure() when the write failed (the old file is then
    // intact) or when the store failed to load (then the load's reason stays).
    bool Save();

    const CStoreFailure& GetLastFailure() const { return m_lastFailure; }
    bool IsLoadFailed() const { return m_bLoadFailed; }

    std::string m_strPath;
    CPasswordData m_data;

private:
    bool LoadImpl(bool bCreateMissing);
    bool CreateEmpty();
    bool Fail(CStoreFailure::EKind eKind, std::string strSystemError, std::string strDetail = {});

    CStoreFailure m_lastFailure;
    bool m_bLoadFailed = false;
};
