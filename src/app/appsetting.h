#pragma once

// The application's integer settings, each named after its key in the settings file
// Quillet.ini, and the web site's host. One lives in the application object for the whole
// run.
#include "platform/fileidentity.h"
#include "platform/profilefile.h"

#include <string>
#include <vector>

class CAppSetting {
public:
    int TopMost = 0;
    int TaskBar = 0;
    int InitShow = 0; // read and written back, no behaviour
    int HalfTone = 0;
    int Alfa = 0;
    int Shrink = 0; // read and written back, no behaviour
    int Asked = 0;
    int DataType = 0;

    // Section Guards: the clipboard is cleared ClipboardSeconds after a copy, the window
    // locks after IdleMinutes without input, and LockOnSessionLock (nonzero) locks it when
    // the desktop session locks or the machine goes to sleep. 0 turns each off.
    int ClipboardSeconds = 0;
    int IdleMinutes = 0;
    int LockOnSessionLock = 0;

    // The largest values in effect; the file may hold any number, and what acts is the
    // value brought into 0 to the largest (a negative number turns the guard off).
    static constexpr int kMaxClipboardSeconds = 3600;
    static constexpr int kMaxIdleMinutes = 1440;
    int ClipboardSecondsInEffect() const;
    int IdleMinutesInEffect() const;
    bool LockOnSessionLockInEffect() const { return LockOnSessionLock != 0; }

    // Key Host in section Update: the web site's host, with an optional port, for the update
    // check, the product page and the About box's link. Read at start-up as written, empty
    // when absent; never written back (the update code checks it before use).
    std::string m_strHost;

    // Section SealedStores: the stores known to be sealed (keys Store1, Store2, ... holding
    // their paths, links followed), so that a plain file found in such a store's place is
    // reported before it is opened, and never saved plain without the user's choice.
    static constexpr int kMaxSealedStores = 64;
    bool IsSealedStore(const std::string& strPath) const;
    // Remembers the store as sealed, or forgets it; the most recent first, the oldest
    // forgotten beyond kMaxSealedStores.
    void SetSealedStore(const std::string& strPath, bool bSealed);
    const std::vector<std::string>& GetSealedStores() const { return m_sealedStores; }

    // Full path of the settings file, fixed once at start-up.
    std::string m_strPath;

    // Why the last Save wrote nothing.
    enum class ESaveFailure {
        None,
        NotLoaded,    // the file was not read at Load: its path is left alone for the run
        Unreadable,   // the file at the path now cannot be read (GetReadFailure)
        ConflictCopy, // another writer's file could not be kept (GetSaveErrno)
        Write,        // the new file could not be written (GetSaveErrno)
        // The file is there but its folder takes no new file: left as it is, never written in
        // place (GetSaveErrno).
        FolderRefusesNewFiles,
    };

    // Takes the keys' values of other (a copy edited by the settings dialog), keeping
    // this object's path, host and what it knows of the file, so a Save after it still
    // tells another writer's file from its own.
    void CopyValuesFrom(const CAppSetting& other);

    // Reads the keys and the host; a missing file, section or key gives the key's
    // default. False when a file is there but was not read (not a regular file, larger than
    // CProfileFile::kMaxSize, or refused by the system): the defaults are then in effect,
    // and Save never writes over that path during this run.
    bool Load();
    // Writes the keys in their table order, keeping every other line of the file.
    // When the file at the path is no longer the one Load read or the last Save wrote (and
    // holds other bytes), that file is first kept beside it as a conflict copy
    // (GetConflictCopy). False when the file cannot be written (GetSaveFailure).
    bool Save();

    // Why the last Load, or the last Save's reading, did not read the file (None when it did,
    // or there was none), and the system's error number for EReadFailure::System.
    CProfileFile::EReadFailure GetReadFailure() const { return m_eReadFailure; }
    int GetReadErrno() const { return m_nReadErrno; }
    ESaveFailure GetSaveFailure() const { return m_eSaveFailure; }
    int GetSaveErrno() const { return m_nSaveErrno; }
    // The conflict copy the last Save made, empty when it made none.
    const std::string& GetConflictCopy() const { return m_strConflictCopy; }

private:
    // Writes strText, another writer's file as read, to a new conflict copy beside the
    // settings file (its links followed).
    bool KeepConflictCopy(const std::string& strText);

    std::vector<std::string> m_sealedStores;
    int m_nSealedSlots = 0;     // Store<n> keys the file has held: emptied when no longer used
    bool m_bLeaveAlone = false; // Load could not read the file at m_strPath
    CProfileFile::EReadFailure m_eReadFailure = CProfileFile::EReadFailure::None;
    int m_nReadErrno = 0;
    // The file as this run last read or wrote it, and its bytes.
    CFileIdentity m_known;
    std::string m_strKnownText;
    ESaveFailure m_eSaveFailure = ESaveFailure::None;
    int m_nSaveErrno = 0;
    std::string m_strConflictCopy;
};
