// The sealed store in the main window: opening it with the start-up dialog's key, checking a
// typed key against the key it is sealed under, turning sealing on and off, and changing
// the master key (the values' re-enciphering is the core's; the window asks and reports).

#include "mainwnd/maindialog.h"

#include "app/appsetting.h"
#include "app/dialogcurrentkey.h"
#include "app/dialognewkey.h"
#include "app/keychartext.h"
#include "app/secrettext.h"
#include "framework/busynote.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "framework/waitcursor.h"
#include "mainwnd/storefailuretext.h"
#include "platform/securewipe.h"
#include "protect/rekey.h"
#include "res/resourceids.h"
#include "seal/sealkey.h"

#include <QFile>
#include <filesystem>

#include <string>

namespace {

// The least length of the key of a sealed store: the file can be attacked offline, and a
// short key falls to guessing whatever the derivation costs.
constexpr int kSealedKeyMinLength = 8;

// Re-enciphers every protected value from the current key to the typed new one (next);
// a value that does not decipher whole under the current key is named and nothing changes.
bool RekeyOrSay(const CCipherKey& current, const QString& strNewKey, CCipherKey& next,
                CPasswordData& data, int& nValues, QWidget* pParent) {
    SetMasterKeyFromText(next, strNewKey); // the dialog took only allowed characters
    const SRekeyResult rekey = RekeyProtectedValues(current, next, data);
    if (!rekey.m_bDone) {
        AfxMessageBox(
            LoadString(IDS_REKEY_REFUSED).arg(QString::fromStdU16String(rekey.m_strRefusedPath)),
            MB_OK | MB_ICONWARNING, pParent);
        return false;
    }
    nValues = rekey.m_nValues;
    return true;
}

// Seals the store under the typed new key with a new salt, from its next save on. Without
// memory for the derivation the values go back under the current key (every value fits
// the new one, so that cannot fail) and the user is told.
bool SealUnderNewKeyOrSay(CPasswordFile& file, const QString& strNewKey, const CSealParams& params,
                          const CCipherKey& current, const CCipherKey& next, QWidget* pParent) {
    std::u16string str = strNewKey.toStdU16String();
    bool bEnabled = false;
    {
        const CWaitCursor wait;
        bEnabled = file.EnableSealing(str, params);
    }
    SecureWipe(str);
    if (!bEnabled) {
        RekeyProtectedValues(next, current, file.m_data);
        AfxMessageBox(LoadString(IDS_SEAL_KEY_NOT_MADE).arg(LoadString(IDS_OUT_OF_MEMORY)),
                      MB_OK | MB_ICONWARNING, pParent);
    }
    return bEnabled;
}

} // namespace

CMainDialog::ESealedOpen CMainDialog::OpenSealedStore(const QString& strKey) {
    std::u16string str = strKey.toStdU16String();
    CPasswordFile::EOpen eOpen;
    // A file whose limits are below these is derived again with them at the open.
    m_PasswordFile.SetNewSealParams([this] { return NewSealParams(); });
    {
        // The start-up dialog is gone and the window not shown yet: without a note the
        // screen would be empty for the derivation.
        const CBusyNote busy(this, LoadString(IDS_KEY_BEING_CHECKED));
        eOpen = m_PasswordFile.OpenSealed(str);
    }
    SecureWipe(str);
    switch (eOpen) {
    case CPasswordFile::EOpen::Opened:
        return ESealedOpen::Opened;
    case CPasswordFile::EOpen::WrongKey: {
        // The key cannot be told from a damaged start of the file: the way out is said
        // where a backup can take the store's place.
        QString strText = LoadString(IDS_SEAL_WRONG_KEY);
        if (const std::string strBackup = m_PasswordFile.FindBackup(); !strBackup.empty()) {
            strText += LoadString(IDS_SEAL_WRONG_KEY_BACKUP)
                           .arg(QFile::decodeName(QByteArray::fromStdString(strBackup)));
        }
        AfxMessageBox(strText, MB_OK | MB_ICONWARNING, this);
        return ESealedOpen::AskAgain;
    }
    case CPasswordFile::EOpen::Failed:
        break;
    }
    if (m_PasswordFile.IsLoadFailed()) {
        return ESealedOpen::Failed; // damaged or unreadable: reported as any failed load
    }
    // No memory for the derivation: the file may be fine, and the key may be typed again.
    AfxMessageBox(LoadString(IDS_SEAL_KEY_NOT_MADE).arg(StoreFailureReason()),
                  MB_OK | MB_ICONWARNING, this);
    return ESealedOpen::AskAgain;
}

bool CMainDialog::IsSealedStoreKey(const QString& strKey) const {
    std::u16string str = strKey.toStdU16String();
    bool bMatches = false;
    {
        const CWaitCursor wait;
        bMatches = m_PasswordFile.CheckSealKey(str);
    }
    SecureWipe(str);
    return bMatches;
}

CSealParams CMainDialog::NewSealParams() const {
    return m_newSealParams ? m_newSealParams() : CSealParams::WithNewSalt();
}

bool CMainDialog::TurnSealingOn() {
    // The values are re-enciphered under the new key: what the panel holds goes in first.
    UpdateData(true);
    if (m_bLock == 0 && !CommitSelection()) {
        return false;
    }
    // Given up (not cut short by a lock or the run's end, which ask nothing more): the
    // ticked box must not seem to have taken.
    const auto notOn = [this] {
        if (!IsEnded() && isVisible() && !m_bGuardLocking) {
            AfxMessageBox(LoadString(IDS_SEAL_NOT_TURNED_ON), MB_OK | MB_ICONINFORMATION, this);
        }
        return false;
    };
    CCipherKey current;
    if (!AskCurrentKey(current)) {
        return notOn();
    }
    // Sealing takes a new key: the plain file gives the current one away (its values come
    // out of the file alone in about a second, and with them a filter on the key that
    // leaves a handful of guesses to derive), so a key any plain copy was written under
    // would seal nothing.
    CDialogNewKey dlg(LoadString(IDS_NEWKEY_FOR_SEALING_NEW), kSealedKeyMinLength, this);
    for (;;) {
        if (dlg.DoModal() != IDOK) {
            return notOn();
        }
        // Compared on the key bytes, which are what a plain copy gives away: a text that
        // differs but gives the same bytes would seal nothing either.
        CCipherKey typed;
        const bool bSame =
            SetMasterKeyFromText(typed, dlg.m_strKey) == -1 && typed.HasSameKeyBytes(current);
        if (!bSame) {
            break;
        }
        AfxMessageBox(LoadString(IDS_SEAL_NEW_KEY_SAME), MB_OK | MB_ICONWARNING, this);
        WipeSecret(dlg.m_strKey);
        WipeSecret(dlg.m_strConfirm);
    }
    CCipherKey next;
    int nValues = 0;
    if (!RekeyOrSay(current, dlg.m_strKey, next, m_PasswordFile.m_data, nValues, this) ||
        !SealUnderNewKeyOrSay(m_PasswordFile, dlg.m_strKey, NewSealParams(), current, next, this)) {
        return notOn();
    }
    m_CipherKey = next;
    ShowSelection(true); // deciphered with the new key
    RememberSealing(true);
    AfxMessageBox(LoadString(IDS_SEAL_ON_CHANGED).arg(QString::number(nValues)),
                  MB_OK | MB_ICONINFORMATION, this);
    return true;
}

bool CMainDialog::TurnSealingOff() {
    // No is the default: one Enter must not leave the store readable by anyone.
    if (AfxMessageBox(LoadString(IDS_SEAL_OFF_CONFIRM), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                      this) != IDYES) {
        return false;
    }
    m_PasswordFile.DisableSealing();
    RememberSealing(false); // the user's choice: a plain file is expected from now on
    AfxMessageBox(LoadString(IDS_SEAL_OFF_DONE), MB_OK | MB_ICONINFORMATION, this);
    return true;
}

std::string CMainDialog::SealedStoreName() const {
    std::string strPath = m_PasswordFile.GetTargetPath();
    if (!strPath.empty() && strPath[0] != '/') {
        std::error_code ec;
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (!ec) {
            strPath = (cwd / strPath).lexically_normal().string();
        }
    }
    return strPath;
}

void CMainDialog::RememberSealing(bool bSealed) {
    const std::string strStore = SealedStoreName();
    if (strStore.empty() || m_settings.IsSealedStore(strStore) == bSealed) {
        return;
    }
    m_settings.SetSealedStore(strStore, bSealed);
    SaveSettings();
}

bool CMainDialog::ConfirmPlainWhereSealed() {
    if (!m_settings.IsSealedStore(SealedStoreName()) || m_PasswordFile.IsKeyNeeded()) {
        return true;
    }
    QString strBackup;
    if (const std::string strFound = m_PasswordFile.FindBackup(); !strFound.empty()) {
        QFile backup(QFile::decodeName(QByteArray::fromStdString(strFound)));
        if (backup.open(QIODevice::ReadOnly) && backup.read(8) == "QUILSEAL") {
            strBackup = LoadString(IDS_SEAL_PLAIN_BACKUP).arg(backup.fileName());
        }
    }
    const QString strStore = QFile::decodeName(QByteArray::fromStdString(SealedStoreName()));
    // No is the default: a file put in the store's place is not opened on one Enter.
    const int nAnswer = AfxMessageBox(LoadString(IDS_SEAL_PLAIN_IN_PLACE).arg(strStore, strBackup),
                                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, this);
    m_bPlainWhereSealed = nAnswer == IDYES;
    return m_bPlainWhereSealed;
}

void CMainDialog::AskToSealAgain() {
    if (!m_bPlainWhereSealed) {
        return;
    }
    m_bPlainWhereSealed = false;
    // Saved plain only when the user says so; every other way seals it again.
    while (!m_PasswordFile.IsSealed()) {
        if (AfxMessageBox(LoadString(IDS_SEAL_PLAIN_RESEAL), MB_YESNO | MB_ICONQUESTION, this) !=
            IDYES) {
            RememberSealing(false);
            return;
        }
        TurnSealingOn();
    }
}

void CMainDialog::ReportOpenedSealed() {
    RememberSealing(true);
    if (!m_PasswordFile.WasKeyStrengthened()) {
        return;
    }
    // Said once: the next save writes the strong limits, and the next open finds them.
    const CSealParams& found = m_PasswordFile.GetFoundSealParams();
    const CSealParams& now = m_PasswordFile.GetSealKey()->GetParams();
    AfxMessageBox(
        LoadString(IDS_SEAL_STRENGTHENED)
            .arg(QString::number(found.m_nOpsLimit), QString::number(found.m_nMemLimit / 1024),
                 QString::number(now.m_nOpsLimit), QString::number(now.m_nMemLimit / 1024)),
        MB_OK | MB_ICONINFORMATION, this);
}

QString CMainDialog::SealedDamageNote() const {
    if (!m_settings.IsSealedStore(SealedStoreName()) || m_PasswordFile.IsKeyNeeded()) {
        return {};
    }
    QFile store(QFile::decodeName(QByteArray::fromStdString(m_PasswordFile.GetTargetPath())));
    if (store.open(QIODevice::ReadOnly) && store.read(8) == "QUILSEAL") {
        return {}; // the magic is there: the reason says what else is damaged
    }
    return LoadString(IDS_SEAL_MAGIC_DAMAGED);
}

bool CMainDialog::AskCurrentKey(CCipherKey& current) {
    CDialogCurrentKey dlg(this);
    for (;;) {
        if (dlg.DoModal() != IDOK) {
            return false;
        }
        if (const int nBad = SetMasterKeyFromText(current, dlg.m_strKey); nBad != -1) {
            AfxMessageBox(BadMasterKeyText(dlg.m_strKey, nBad), MB_OK, this);
            continue;
        }
        // The window holds the key in force: a mistyped one is refused here, for the values
        // cannot always tell it (those of every code fit any key), and re-enciphered from it
        // they would be garbage under every key.
        if (!IsSameCipherKey(current, m_CipherKey)) {
            AfxMessageBox(LoadString(IDS_KEY_NOT_IN_FORCE), MB_OK | MB_ICONWARNING, this);
        } else if (m_PasswordFile.IsSealed() || ConfirmKeyForStore(current)) {
            // The key in force opened the sealed store. For a plain one, values that do not
            // fit it say it may not be theirs; going on, the change names the value it cannot
            // take along.
            return true;
        }
        current.Clear();
        WipeSecret(dlg.m_strKey);
    }
}

void CMainDialog::OnChangeMasterKey() {
    // What the panel holds in edit mode goes into the data set first, under the key in
    // force: the change re-enciphers the data set, and the panel shows it again after.
    UpdateData(true);
    if (m_bLock == 0 && !CommitSelection()) {
        return;
    }
    CCipherKey current;
    if (!AskCurrentKey(current)) {
        return;
    }
    const bool bSealed = m_PasswordFile.IsSealed();
    CDialogNewKey dlgNew(LoadString(IDS_NEWKEY_FOR_CHANGE), bSealed ? kSealedKeyMinLength : 1,
                         this);
    if (dlgNew.DoModal() != IDOK) {
        return;
    }
    CCipherKey next;
    int nValues = 0;
    if (!RekeyOrSay(current, dlgNew.m_strKey, next, m_PasswordFile.m_data, nValues, this)) {
        return;
    }
    // A sealed store: a new salt and the key derived from the new master key.
    if (bSealed && !SealUnderNewKeyOrSay(m_PasswordFile, dlgNew.m_strKey, NewSealParams(), current,
                                         next, this)) {
        return;
    }
    m_CipherKey = next;
    m_PasswordFile.NoteKeyChanged(); // the next save keeps no backup under the old key
    ShowSelection(true);             // deciphered with the new key
    QString strDone = LoadString(IDS_REKEY_DONE).arg(QString::number(nValues));
    if (bSealed) {
        strDone += LoadString(IDS_REKEY_DONE_SEALED);
    }
    AfxMessageBox(strDone, MB_OK | MB_ICONINFORMATION, this);
}
