// Locking the main window and ending the run: the steps of each, in order, for every path.

#include "mainwnd/windowsession.h"

#include "framework/messagebox.h"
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

} // namespace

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
    if (key == EKeyOnLock::Forget) {
        ForgetSecrets();
    }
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
    }
    const EWait wait = bFromOutside ? EWait::MustNotWait : EWait::MayAsk;
    bool bSaved = false;
    if (bFromOutside) {
        // An update check that waits for its server ends now, without a message: the
        // session is not going to wait for the server's answer or its time-out.
        HttpClient().Cancel();
    }
    // Nothing can have changed before the key was set and the tree filled.
    if (m_window.m_bStarted) {
        // The notification area's exit saves what the data set holds; edits still in the
        // panel are not committed.
        if (how != EEndRun::TrayExit && !CommitShownPanel(wait)) {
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
    // A termination ends this window and leaves any dialog open above it, whose own loop
    // would otherwise keep the run going.
    QWidget* pModal = how == EEndRun::Terminate ? QApplication::activeModalWidget() : nullptr;
    m_window.EndDialog(IDOK);
    if (pModal && pModal != &m_window) {
        QCoreApplication::exit(0);
    }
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
