#include "mainwnd/windowjournal.h"

#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "platform/atomicfile.h"
#include "res/resourceids.h"
#include "store/passwordfile.h"
#include "store/storearchive.h"

#include <cstdio>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::vector<std::uint8_t> StoreBytesOf(CPasswordData& data) {
    std::vector<std::uint8_t> bytes;
    CStoreArchive ar(bytes);
    data.Serialize(ar);
    ar.Close();
    return bytes;
}

QString PathText(const std::string& strPath) {
    return QString::fromStdString(strPath);
}

} // namespace

CWindowJournal::CWindowJournal(CPasswordFile& file, std::function<bool()> canWrite)
    : m_file(file), m_canWrite(std::move(canWrite)) {}

CWindowJournal::~CWindowJournal() {
    m_pTimer.reset();
    StopWorker();
}

void CWindowJournal::OfferAtStart(QWidget* pParent) {
    if (m_file.m_strPath.empty()) {
        return;
    }
    if (m_strFolder.empty()) {
        m_strFolder = CPasswordFile::GetDefaultRecoveryFolder();
    }
    if (m_strFolder.empty()) {
        return; // no home folder: no journal
    }
    m_strPath = CSessionJournal::PathFor(m_file.m_strPath, m_strFolder);
    CAtomicFile::RemoveLeftovers(m_strPath); // a write that a kill cut short
    m_base = CSessionJournal::SBase::OfFile(m_file.m_strPath);
    m_bBaseTaken = true;

    CSessionJournal::SContent content;
    const CSessionJournal::ERead eRead =
        CSessionJournal::Read(m_strPath, m_file.GetSealKey(), content);
    const std::time_t now = static_cast<std::time_t>(Clock().WallClockMs() / 1000);
    switch (eRead) {
    case CSessionJournal::ERead::Missing:
        return;
    case CSessionJournal::ERead::Damaged: {
        // Kept for whoever can make something of it; the run's journal starts afresh.
        const std::string strAside = CSessionJournal::SetAside(m_strPath, "damaged", now);
        AfxMessageBox(LoadString(IDS_JOURNAL_DAMAGED)
                          .arg(PathText(strAside.empty() ? m_strPath : strAside),
                               QString::fromStdString(content.m_strDetail)),
                      MB_OK | MB_ICONWARNING, pParent);
        return;
    }
    case CSessionJournal::ERead::NeedsKey:
    case CSessionJournal::ERead::WrongKey: {
        const std::string strAside = CSessionJournal::SetAside(m_strPath, "unopened", now);
        AfxMessageBox(LoadString(IDS_JOURNAL_OTHER_KEY)
                          .arg(PathText(strAside.empty() ? m_strPath : strAside)),
                      MB_OK | MB_ICONWARNING, pParent);
        return;
    }
    case CSessionJournal::ERead::Ok:
        break;
    }
    // The store holds the journal's data set already (the exit saved it, then the run was
    // killed before the journal went): nothing to offer.
    if (StoreBytesOf(content.m_data) == StoreBytesOf(m_file.m_data)) {
        CSessionJournal::Remove(m_strPath);
        return;
    }
    const auto keepAsCopy = [&](int nSaid) {
        std::string strError;
        const std::string strCopy = CSessionJournal::WriteRecoveryCopy(
            content, m_strFolder, m_file.m_strPath, now, strError);
        if (strCopy.empty()) {
            const std::string strAside = CSessionJournal::SetAside(m_strPath, "kept", now);
            AfxMessageBox(LoadString(IDS_JOURNAL_NOT_KEPT)
                              .arg(PathText(strAside.empty() ? m_strPath : strAside),
                                   QString::fromStdString(strError)),
                          MB_OK | MB_ICONWARNING, pParent);
            return;
        }
        CSessionJournal::Remove(m_strPath);
        AfxMessageBox(LoadString(nSaid).arg(PathText(strCopy)), MB_OK | MB_ICONINFORMATION,
                      pParent);
    };
    const bool bSameStore =
        content.m_base == m_base && CSessionJournal::CanonicalStorePath(content.m_strStorePath) ==
                                        CSessionJournal::CanonicalStorePath(m_file.m_strPath);
    if (!bSameStore) {
        // Another writer saved the store after the journal's session began: both are kept.
        keepAsCopy(IDS_JOURNAL_STORE_CHANGED);
        return;
    }
    if (AfxMessageBox(LoadString(IDS_JOURNAL_OFFER), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1,
                      pParent) == IDNO) {
        keepAsCopy(IDS_JOURNAL_KEPT);
        return;
    }
    // Restored: the run goes on from the journal's data set, and the journal stays until the
    // exit has saved it (its base is still the store on disk).
    m_file.m_data = std::move(content.m_data);
}

void CWindowJournal::Start() {
    if (m_strPath.empty()) {
        if (m_strFolder.empty()) {
            m_strFolder = CPasswordFile::GetDefaultRecoveryFolder();
        }
        if (m_strFolder.empty() || m_file.m_strPath.empty()) {
            return;
        }
        m_strPath = CSessionJournal::PathFor(m_file.m_strPath, m_strFolder);
    }
    if (!m_bBaseTaken) {
        // Not offered (the store was not read): a journal left for this store is kept aside
        // rather than replaced by this run's.
        CAtomicFile::RemoveLeftovers(m_strPath);
        if (::access(m_strPath.c_str(), F_OK) == 0) {
            CSessionJournal::SetAside(m_strPath, "kept",
                                      static_cast<std::time_t>(Clock().WallClockMs() / 1000));
        }
        m_base = CSessionJournal::SBase::OfFile(m_file.m_strPath);
        m_bBaseTaken = true;
    }
    // What the store (or the journal restored) holds already needs no writing.
    m_nHandedRevision = m_file.m_data.GetRevision();
    m_nSeenRevision = m_nHandedRevision;
    m_pHandedKey = m_file.GetSealKey();
    m_bHandedSealed = m_file.IsSealed();
    m_bStarted = true;
    m_pTimer = Clock().CreateTimer(ETimerMode::Repeating, [this] { Tick(); });
    m_pTimer->Start(kTickMs);
}

bool CWindowJournal::HasUnwrittenState() const {
    return m_file.m_data.GetRevision() != m_nHandedRevision ||
           m_file.GetSealKey() != m_pHandedKey || m_file.IsSealed() != m_bHandedSealed;
}

void CWindowJournal::Tick() {
    if (!m_bStarted || (m_canWrite && !m_canWrite())) {
        return;
    }
    const std::uint64_t nRevision = m_file.m_data.GetRevision();
    if (!HasUnwrittenState()) {
        m_nWaitingSinceMs = -1;
        m_nSeenRevision = nRevision;
        return;
    }
    const qint64 nNow = Clock().MonotonicMs();
    const bool bSettled = m_nWaitingSinceMs >= 0 && nRevision == m_nSeenRevision;
    if (m_nWaitingSinceMs < 0) {
        m_nWaitingSinceMs = nNow;
    }
    m_nSeenRevision = nRevision;
    if (!bSettled && nNow - m_nWaitingSinceMs < kMaxDelayMs) {
        return; // more changes may follow at once: one write for them all
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bWriting || m_pPending) {
            return; // written after the write in progress
        }
    }
    HandOff();
    m_nWaitingSinceMs = -1;
}

void CWindowJournal::HandOff() {
    // The one piece of work on the window's thread: the changes since the last hand-off, or
    // where those are not known a copy of the data set's compact records; nothing is
    // serialised, sealed or written here.
    auto pJob = std::make_unique<SJob>();
    // Asked every time: the data set's log of changes then begins again from here.
    const bool bChangesKnown = m_file.m_data.TakeChangesSince(m_nHandedRevision, pJob->m_changes);
    if (m_pMirror != nullptr && bChangesKnown) {
        pJob->m_pData = m_pMirror;
        pJob->m_bChangesOnly = true;
        ++m_nChangeCopies;
    } else {
        pJob->m_pData = std::make_shared<CPasswordData>(m_file.m_data);
        m_pMirror = pJob->m_pData;
        ++m_nWholeCopies;
    }
    pJob->m_pWrite = std::make_unique<CSessionJournal::CWrite>(
        m_strPath, m_base, CSessionJournal::CanonicalStorePath(m_file.m_strPath), pJob->m_pData,
        m_file.GetSealKey());
    m_nHandedRevision = m_file.m_data.GetRevision();
    m_pHandedKey = m_file.GetSealKey();
    m_bHandedSealed = m_file.IsSealed();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pPending = std::move(pJob);
    }
    if (!m_worker.joinable()) {
        try {
            m_worker = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had: written here, once, and no mirror is kept.
            std::unique_ptr<SJob> pNow;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                pNow = std::move(m_pPending);
            }
            if (pNow->m_bChangesOnly) {
                pNow->m_pData->ApplyChanges(std::move(pNow->m_changes));
            }
            const bool bOk = pNow->m_pWrite->Run();
            m_pMirror.reset();
            std::lock_guard<std::mutex> lock(m_mutex);
            ++(bOk ? m_nWrites : m_nFailures);
            return;
        }
    }
    m_changed.notify_all();
}

void CWindowJournal::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bStop || m_pPending != nullptr; });
        if (m_bStop) {
            return;
        }
        std::unique_ptr<SJob> pJob = std::move(m_pPending);
        m_bWriting = true;
        lock.unlock();
        if (pJob->m_bChangesOnly) {
            pJob->m_pData->ApplyChanges(std::move(pJob->m_changes));
        }
        const bool bOk = pJob->m_pWrite->Run();
        if (!bOk) {
            std::fprintf(stderr, "quillet: the session journal was not written: %s\n",
                         pJob->m_pWrite->GetError().c_str());
        }
        pJob.reset();
        lock.lock();
        m_bWriting = false;
        ++(bOk ? m_nWrites : m_nFailures);
        m_changed.notify_all();
    }
}

void CWindowJournal::WriteBeforeTheKeyGoes() {
    if (!m_bStarted || (m_canWrite && !m_canWrite())) {
        return;
    }
    WaitIdle();
    if (HasUnwrittenState()) {
        HandOff();
        m_nWaitingSinceMs = -1;
        WaitIdle();
    }
}

void CWindowJournal::OnLocked() {
    WaitIdle();
    m_pMirror.reset();
}

void CWindowJournal::WaitIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_bWriting && m_pPending == nullptr; });
}

void CWindowJournal::StopWorker() {
    if (!m_worker.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
        m_pPending.reset();
    }
    m_changed.notify_all();
    m_worker.join(); // a write in progress ends first, renamed into place or removed
}

void CWindowJournal::OnRunEnd(bool bSaved) {
    if (!m_bStarted) {
        return;
    }
    if (bSaved) {
        m_bStarted = false;
        m_pTimer.reset();
        StopWorker();
        CSessionJournal::Remove(m_strPath);
        return;
    }
    // Not saved: the journal is all there is of the session's last changes, written now
    // (the process may end at once). At a session's end the run may still go on, and so
    // does the journal.
    WaitIdle();
    if (HasUnwrittenState() && (!m_canWrite || m_canWrite())) {
        CSessionJournal::CWrite write(m_strPath, m_base,
                                      CSessionJournal::CanonicalStorePath(m_file.m_strPath),
                                      m_file.m_data, m_file.GetSealKey());
        m_nHandedRevision = m_file.m_data.GetRevision();
        m_pHandedKey = m_file.GetSealKey();
        m_bHandedSealed = m_file.IsSealed();
        const bool bOk = write.Run();
        if (!bOk) {
            std::fprintf(stderr, "quillet: the session journal was not written: %s\n",
                         write.GetError().c_str());
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ++(bOk ? m_nWrites : m_nFailures);
    }
}

int CWindowJournal::GetWriteCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nWrites;
}

int CWindowJournal::GetFailureCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nFailures;
}
