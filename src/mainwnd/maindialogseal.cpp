// The sealed store in the main window: opening it with the start-up dialog's key, checking a
// typed key against the key it is sealed under, turning sealing on and off, and changing
// the master key (the values' re-enciphering is the core's; the window asks and reports).

#include "mainwnd/maindialog.h"

#include "app/dialogcurrentkey.h"
#include "app/dialognewkey.h"
#include "app/secrettext.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "framework/waitcursor.h"
#include "mainwnd/storefailuretext.h"
#include "platform/securewipe.h"
#include "protect/rekey.h"
#include "res/resourceids.h"

#include <string>

namespace {

// The least length of the key of a sealed store: the file can be attacked offline, and a
// short key falls to guessing whatever the derivation costs.
constexpr int kSealedKeyMinLength = 8;

} // namespace

CMainDialog::ESealedOpen CMainDialog::OpenSealedStore(const QString& strKey) {
    std::u16string str = strKey.toStdU16String();
    CPasswordFile::EOpen eOpen;
    {
        const CWaitCursor wait;
        eOpen = m_PasswordFile.OpenSealed(str);
    }
    SecureWipe(str);
    switch (eOpen) {
    case CPasswordFile::EOpen::Opened:
        return ESealedOpen::Opened;
    case CPasswordFile::EOpen::WrongKey:
        AfxMessageBox(LoadString(IDS_SEAL_WRONG_KEY), MB_OK | MB_ICONWARNING, this);
        return ESealedOpen::AskAgain;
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
    CDialogNewKey dlg(LoadString(IDS_NEWKEY_FOR_SEALING), kSealedKeyMinLength, this);
    for (;;) {
        if (dlg.DoModal() != IDOK) {
            return false;
        }
        // The key seals the store and deciphers its values at the next start: it must be
        // the one the values are written with.
        // The window keeps no key text: the key bytes tell whether the values decipher
        // under the typed key as under the one in force.
        CCipherKey typed;
        const bool bInForce =
            SetMasterKeyFromText(typed, dlg.m_strKey) == -1 && typed.HasSameKeyBytes(m_CipherKey);
        if (bInForce) {
            break;
        }
        AfxMessageBox(LoadString(IDS_SEAL_NOT_KEY_IN_FORCE), MB_OK | MB_ICONWARNING, this);
        WipeSecret(dlg.m_strKey);
        WipeSecret(dlg.m_strConfirm);
    }
    std::u16string str = dlg.m_strKey.toStdU16String();
    bool bEnabled = false;
    {
        const CWaitCursor wait;
        bEnabled = m_PasswordFile.EnableSealing(str, NewSealParams());
    }
    SecureWipe(str);
    if (!bEnabled) {
        AfxMessageBox(LoadString(IDS_SEAL_KEY_NOT_MADE).arg(LoadString(IDS_OUT_OF_MEMORY)),
                      MB_OK | MB_ICONWARNING, this);
        return false;
    }
    AfxMessageBox(LoadString(IDS_SEAL_ON_DONE), MB_OK | MB_ICONINFORMATION, this);
    return true;
}

bool CMainDialog::TurnSealingOff() {
    // No is the default: one Enter must not leave the store readable by anyone.
    if (AfxMessageBox(LoadString(IDS_SEAL_OFF_CONFIRM), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                      this) != IDYES) {
        return false;
    }
    m_PasswordFile.DisableSealing();
    AfxMessageBox(LoadString(IDS_SEAL_OFF_DONE), MB_OK | MB_ICONINFORMATION, this);
    return true;
}

bool CMainDialog::AskCurrentKey(CCipherKey& current) {
    CDialogCurrentKey dlg(this);
    for (;;) {
        if (dlg.DoModal() != IDOK) {
            return false;
        }
        if (SetMasterKeyFromText(current, dlg.m_strKey) != -1) {
            AfxMessageBox(LoadString(IDS_BAD_MASTERKEY), MB_OK, this);
            continue;
        }
        // A plain store cannot tell the key; its values' alphabets can hint at another. Going
        // on with such a key, the change names the value it cannot take along.
        if (AcceptTypedKey(current, dlg.m_strKey)) {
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
    SetMasterKeyFromText(next, dlgNew.m_strKey); // the dialog took only allowed characters
    const SRekeyResult rekey = RekeyProtectedValues(current, next, m_PasswordFile.m_data);
    if (!rekey.m_bDone) {
        AfxMessageBox(
            LoadString(IDS_REKEY_REFUSED).arg(QString::fromStdU16String(rekey.m_strRefusedPath)),
            MB_OK | MB_ICONWARNING, this);
        return;
    }
    if (bSealed) {
        // A new salt and the key derived from the new master key, sealed at the next save.
        std::u16string str = dlgNew.m_strKey.toStdU16String();
        bool bEnabled = false;
        {
            const CWaitCursor wait;
            bEnabled = m_PasswordFile.EnableSealing(str, NewSealParams());
        }
        SecureWipe(str);
        if (!bEnabled) {
            // Back under the current key: every value fits the new one, so this cannot fail.
            RekeyProtectedValues(next, current, m_PasswordFile.m_data);
            AfxMessageBox(LoadString(IDS_SEAL_KEY_NOT_MADE).arg(LoadString(IDS_OUT_OF_MEMORY)),
                          MB_OK | MB_ICONWARNING, this);
            return;
        }
    }
    m_CipherKey = next;
    ShowSelection(true); // deciphered with the new key
    QString strDone = LoadString(IDS_REKEY_DONE).arg(QString::number(rekey.m_nValues));
    if (bSealed) {
        strDone += LoadString(IDS_REKEY_DONE_SEALED);
    }
    AfxMessageBox(strDone, MB_OK | MB_ICONINFORMATION, this);
}
