#pragma once

// The main window's side of the session journal (store/sessionjournal.h): at start-up, the
// offer of a journal that a run killed before its save left; during the run, the journal
// written after the data set's changes; at the end, its removal once the store is saved.
//
// The window thread only notices changes (a check of the data set's revision at each tick
// of a clock timer, so that every way the data set changes is seen) and, once they have
// settled, hands them to a thread of the journal's own, which serialises, seals and writes
// the data set. That thread keeps a mirror of the data set: the window's thread gathers only
// what changed since the last hand-off (the groups and the changed items, see
// CPasswordData::TakeChangesSince), and copies the data set whole only where that cannot be
// told (the first hand-off, after a lock, or after more than a few thousand changed items).
// A change made while a write runs is written after it.

#include "framework/services.h"
#include "store/sessionjournal.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CPasswordFile;
class CSealKey;
class QWidget;

class CWindowJournal {
public:
    // bCanWrite: whether the data set may be written now (not while a lock has put the
    // window's secrets away).
    CWindowJournal(CPasswordFile& file, std::function<bool()> canWrite);
    ~CWindowJournal();
    CWindowJournal(const CWindowJournal&) = delete;
    CWindowJournal& operator=(const CWindowJournal&) = delete;

    // Checks for changes this often; a change is written once a check finds the data set
    // as the last one did, or kMaxDelayMs after it was first seen while changes go on.
    static constexpr int kTickMs = 500;
    static constexpr int kMaxDelayMs = 3000;

    // The journal's folder: the user's data folder unless set (before OfferAtStart).
    void SetFolder(const std::string& strFolder) { m_strFolder = strFolder; }
    const std::string& GetPath() const { return m_strPath; }

    // Once the store's data set is read (a sealed store opened with its key): a journal
    // left for this store is said and offered, restoring being the default answer. Restored,
    // its data set replaces the store's (the exit then saves it). Not restored, or the store
    // changed since the journal's session began: the journal's store is kept as a recovery
    // copy in the data folder, and the user is told where. A damaged journal, or a sealed
    // one that the store's key does not open, is renamed aside and reported.
    void OfferAtStart(QWidget* pParent);
    // From the end of the start-up on: the data set's changes are written.
    void Start();
    // The run ended: saved, the journal goes (the store holds everything); not saved, the
    // last changes are written and the journal stays for the next start.
    void OnRunEnd(bool bSaved);

    // The key is about to go (a lock): what was changed and not yet written is written now,
    // while the data set and its key are still at hand, so that a crash during the lock
    // loses nothing either.
    void WriteBeforeTheKeyGoes();
    // The window locked: the mirror goes, so that no copy of the data set outlives the key.
    void OnLocked();

    // Waits until the journal has written what was handed to it (tests, the kill harness).
    void WaitIdle();
    // Hand-offs that copied the data set whole, and those that took only its changes.
    int GetWholeCopyCount() const { return m_nWholeCopies; }
    int GetChangeCopyCount() const { return m_nChangeCopies; }
    // Writes completed and failed so far.
    int GetWriteCount() const;
    int GetFailureCount() const;

private:
    void Tick();
    // Copies the data set and hands it to the writing thread.
    void HandOff();
    void Work();
    void StopWorker();
    bool HasUnwrittenState() const;

    CPasswordFile& m_file;
    std::function<bool()> m_canWrite;
    std::string m_strFolder;
    std::string m_strPath;
    CSessionJournal::SBase m_base;
    bool m_bBaseTaken = false;
    bool m_bStarted = false;
    std::unique_ptr<ITimer> m_pTimer;
    // What the journal holds (or is being written with): the data set's revision and the
    // sealing key (null: plain), as the last hand-off took them.
    std::uint64_t m_nHandedRevision = 0;
    const CSealKey* m_pHandedKey = nullptr;
    bool m_bHandedSealed = false;
    // The state the last tick saw, and since when (monotonic ms) changes wait; -1: none.
    std::uint64_t m_nSeenRevision = 0;
    qint64 m_nWaitingSinceMs = -1;

    // The writing thread and what it shares with the window's (under m_mutex).
    std::thread m_worker;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // One hand-off: the data set to write (the mirror, brought up to date with the changes
    // first, or a whole copy that becomes the mirror) and its write.
    struct SJob {
        std::shared_ptr<CPasswordData> m_pData;
        bool m_bChangesOnly = false;
        CPasswordData::SChanges m_changes;
        std::unique_ptr<CSessionJournal::CWrite> m_pWrite;
    };
    std::shared_ptr<CPasswordData> m_pMirror; // read and changed only by the writing thread
    int m_nWholeCopies = 0;
    int m_nChangeCopies = 0;
    std::unique_ptr<SJob> m_pPending;
    bool m_bWriting = false;
    bool m_bStop = false;
    int m_nWrites = 0;
    int m_nFailures = 0;
};
