// Locking the main window and ending the run: the steps of each, in order, for every path.

#include "mainwnd/windowsession.h"

#include "framework/messagebox.h"
#include "framework/modalruns.h"
#include "framework/resourcetypes.h"
#include "framework/services.h"
#include "mainwnd/maindialog.h"
#include "mainwnd/storefailuretext.h"
#include "res/resourceids.h"

#include <QApplication>
#include <QFile>
#include <cstdio>

namespace {

// What the session keeps of standard error is the only place left to say something when
// nobody may be asked.
void PrintError(const QString& strText) {
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                 strText.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The item's place in the tree, its groups' names from the top down, as the key check
// names an item.
QString ItemPath(const CPasswordData& data, const CPasswordItem& item) {
    QStringList names{QString::fromStdU16String(item.m_strName)};
    // Bounded by the number of groups, in case a damaged chain of parents loops.
    for (int nID = item.m_nGroupID, nSteps = 0; nID > 0 && nSteps <= 1000; ++nSteps) {
        const CPasswordGroup group = data.FindGroup(nID);
        if (group.m_nID != nID) {
            break;
        }
        names.prepend(QString::fromStdU16String(group.m_strName));
        nID = group.m_nParentID;
    }
    return names.join(QStringLiteral(" / "));
}

} // namespace

CWindowSession::~CWindowSession() {
    if (m_bEndingRuns) {
        ReleaseModalRunsInside(&m_window);
    }
    if (m_bTerminating) {
        ReleaseModalRunsInside(&m_window);
    }
}

bool CWindowSession::EndRunsInside(std::function<void()> then) {
    if (!m_window.IsInModalRun()) {
        return false; // outside its run every run is another's (the host's)
    }
    if (QWidget* pPopup = QApplication::activePopupWidget()) {
        pPopup->close();
    }
    if (CancelModalRunsInside(&m_window) == 0 && !m_bEndingRuns) {
        return false;
    }
    if (then) {
        m_afterRuns.push_back(std::move(then));
    }
    if (m_bEndingRuns) {
        return true; // already waiting for them
    }
    m_bEndingRuns = true;
    HoldModalRunsInside(&m_window);
    AfterModalRunsInside(&m_window, &m_window, [this] {
        m_bEndingRuns = false;
        ReleaseModalRunsInside(&m_window);
        const std::vector<std::function<void()>> afterRuns = std::move(m_afterRuns);
        m_afterRuns.clear();
        for (const auto& after : afterRuns) {
            after();
        }
    });
    return true;
}

ELockResult CWindowSession::LockWindow(EWait wait, EKeyOnLock key) {
    const ELockResult result = Lock(wait, key);
    for (const auto& listener : m_lockListeners) {
        listener(wait, result);
    }
    return result;
}

EEndResult CWindowSession::EndRun(EEndRun how) {
    const EEndResult result = End(how);
    for (const auto& listener : m_endListeners) {
        listener(how, result);
    }
    return result;
}

ELockResult CWindowSession::Lock(EWait wait, EKeyOnLock key) {
    if (!m_window.HasTrayIcon()) {
        return ELockResult::NowhereToHide;
    }
    if (!CommitShownPanel(wait)) {
        return ELockResult::Refused; // the panel reported the refused value; stay shown
    }
    if (wait == EWait::MustNotWait) {
        // Nobody was there to go on with an edit: the record is as the commit left it (or
        // as last committed), and the return shows it so, in view mode.
        m_window.ReturnToViewMode();
    }
    if (key == EKeyOnLock::Forget) {
        ForgetSecrets();
    }
    m_window.RememberPlace();
    m_window.hide();
    m_window.ClearClipboard(); // a value copied before the lock does not outlive it
    return ELockResult::Locked;
}

EEndResult CWindowSession::End(EEndRun how) {
    const bool bFromOutside = how == EEndRun::SessionEnd || how == EEndRun::Terminate;
    if (how == EEndRun::Terminate) {
        if (m_bTerminating) {
            return EEndResult::Ended; // a further signal while the first one ends the run
        }
        m_bTerminating = true;
        // Until the window is gone, nothing it would still ask (the start-up's code goes on
        // after its cancelled question) may open.
        HoldModalRunsInside(&m_window);
    }
    const EWait wait = bFromOutside ? EWait::MustNotWait : EWait::MayAsk;
    bool bSaved = false;
    if (bFromOutside) {
        // Quillet's own questions and dialogs end as cancelled, and so does an update check
        // that waits for its server, without a message: the session is not going to wait for
        // an answer, the server's or the user's. Also before the tree is filled: the
        // start-up's questions end the same way.
        EndRunsInside(nullptr);
        HttpClient().Cancel();
    }
    // Nothing can have changed before the key was set and the tree filled.
    if (m_window.m_bStarted) {
        if (how == EEndRun::TrayExit) {
            CommitShownPanelOrKeep();
        } else if (!CommitShownPanel(wait)) {
            return EEndResult::Stayed;
        }
        if (!SaveAndReport(wait, bSaved)) {
            return EEndResult::Stayed;
        }
    }
    // The run ends: a value copied in it does not stay on the clipboard.
    m_window.ClearClipboard();
    if (how == EEndRun::SessionEnd) {
        // The window stays: the session ends the process once everyone has saved.
        return bSaved ? EEndResult::Ended : EEndResult::EndedWithoutSaving;
    }
    // The window's run ends once the runs inside it, cancelled above, have unwound; the
    // host's run around it then ends too.
    m_window.EndDialog(IDOK);
    return bSaved ? EEndResult::Ended : EEndResult::EndedWithoutSaving;
}

bool CWindowSession::CommitShownPanel(EWait wait) {
    // A hidden window wrote its panel back when it was hidden, and may have forgotten the
    // key since: committing again would re-encipher protected values with an empty key.
    if (!m_window.isVisible()) {
        return true;
    }
    m_window.UpdateData(true);
    if (m_window.m_bLock != 0) {
        return true; // view mode: nothing typed
    }
    if (wait == EWait::MayAsk) {
        return m_window.CommitSelection();
    }
    // A refused value leaves the record as it was last committed, without a message.
    m_window.WritePanelBack(false);
    return true;
}

void CWindowSession::CommitShownPanelOrKeep() {
    if (!m_window.isVisible()) {
        return; // written back when it was hidden
    }
    m_window.UpdateData(true);
    if (m_window.m_bLock != 0 || m_window.WritePanelBack(false)) {
        return;
    }
    const CPTreeNode* pNode = m_window.GetSelectedNode();
    const CPasswordData& data = m_window.m_PasswordFile.m_data;
    const CPasswordItem item = data.FindItem(pNode ? CPTree::GetItemData(pNode) : 0);
    AfxMessageBox(LoadString(IDS_EXIT_KEPT_COMMITTED).arg(ItemPath(data, item)),
                  MB_OK | MB_ICONWARNING, &m_window);
}

void CWindowSession::ForgetSecrets() {
    // The key, every panel value deciphered with it, and a sealed store as a whole (sealed
    // into memory; its data set, key, tree and panel wiped until the key is typed again).
    m_window.ForgetMasterKey();
    // Anything else that holds a secret of this run is wiped here as well.
}

bool CWindowSession::SaveAndReport(EWait wait, bool& bSaved) {
    CPasswordFile& file = m_window.m_PasswordFile;
    bSaved = file.Save();
    const QString strNotes = StoreSaveNotes(file);
    if (wait == EWait::MustNotWait) {
        if (!strNotes.isEmpty()) {
            PrintError(strNotes);
        }
        if (!bSaved) {
            // A failed folder sync comes after the new store is in place; every other
            // failure leaves the old store as it was.
            PrintError(LoadString(IDS_STORE_SAVE_FAILED_SHORT)
                           .arg(QFile::decodeName(QByteArray::fromStdString(file.m_strPath))) +
                       QLatin1Char('\n') + m_window.StoreFailureReason());
        }
        return true;
    }
    if (!strNotes.isEmpty()) {
        AfxMessageBox(strNotes, MB_OK | MB_ICONWARNING, &m_window);
    }
    if (bSaved) {
        return true;
    }
    const QString strText = LoadString(IDS_STORE_SAVE_FAILED)
                                .arg(QFile::decodeName(QByteArray::fromStdString(file.m_strPath)),
                                     m_window.StoreFailureReason());
    // No is the default: one Enter must not throw the session's changes away.
    return AfxMessageBox(strText, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, &m_window) == IDYES;
}
