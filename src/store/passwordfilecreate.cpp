#include "store/passwordfile.h"

#include "platform/atomicfile.h"

#include <cerrno>
#include <cstring>

// The store of a first start: made as every store is written, and put in the place of an
// empty file that an earlier first start left.

bool CPasswordFile::CreateEmpty() {
    // A dangling link names the file to create (a store kept elsewhere, not yet there).
    std::string strPath;
    if (!CAtomicFile::ResolveLinks(m_strPath, strPath)) {
        return Fail(CStoreFailure::EKind::CannotCreate, std::strerror(errno));
    }
    // As every store is written: a new file beside it, synced, then given the store's name
    // unless a file appeared there meanwhile (never replaced), and the folder synced. A
    // kill at any moment leaves no store or the whole empty one.
    CAtomicFile file;
    if (!file.Create(strPath)) {
        return FailStep(file);
    }
    if (!WriteThrough(file)) {
        return false;
    }
    m_loaded = file.GetWrittenIdentity();
    CheckSavable();
    return true;
}

bool CPasswordFile::ReplaceEmptyFile(const CFileIdentity& empty, int nTries) {
    CAtomicFile file;
    file.SetFolderLock(m_nLockWaitMs);
    if (!file.Open(m_strPath, CAtomicFile::EPrevious::Discard, CAtomicFile::EInPlace::Refused)) {
        // Taken as a store that could not be created: a file found there at the save is
        // another writer's.
        m_bLoadedNothing = true;
        return FailStep(file);
    }
    // Under the folder's lock: still that empty file, not a store another writer put there
    // since, which is read instead.
    if (CFileIdentity::OfPath(file.GetTargetPath()) != empty) {
        file.Abort();
        if (nTries <= 1) {
            m_bLoadFailed = true;
            return Fail(CStoreFailure::EKind::CannotOpen, {}, "the file keeps changing");
        }
        return LoadImpl(true, nTries - 1);
    }
    if (!WriteThrough(file)) {
        m_bLoadedNothing = true;
        return false;
    }
    m_loaded = file.GetWrittenIdentity();
    CheckSavable();
    return true;
}
