/*
 * Takes a new key in two edits and ends with OK once both pass the checks. A change in either edit
 * wipes both members, reloads them and sets the OK button by emptiness alone. The full checks wait
 * for OnOK, which tests characters, then length, then equality, and reports only the first
 * failure. The destructor wipes members and edits, so the caller reads m_strKey before that.
 */
#include "app/dialognewkey.h"

#include "app/keybox.h"
#include "app/keychartext.h"
#include "app/secrettext.h"
#include "framework/dataexchange.h"
#include "framework/messagebox.h"
#include "protect/cipherkey.h"
#include "res/resourceids.h"

#include <QLineEdit>
#include <utility>

CDialogNewKey::CDialogNewKey(QString strPrompt, int nMinLength, QWidget* pParent)
    : CDialogBase(IDD_NEWMASTERKEY, pParent), m_strPrompt(std::move(strPrompt)),
      m_nMinLength(nMinLength) {
    OnEditChange(IDC_NEWKEY, [this] { OnChangeKey(); });
    OnEditChange(IDC_NEWKEY_CONFIRM, [this] { OnChangeKey(); });
}

CDialogNewKey::~CDialogNewKey() {
    WipeSecret(m_strKey);
    WipeSecret(m_strConfirm);
    for (const int nId : {IDC_NEWKEY, IDC_NEWKEY_CONFIRM}) {
        WipeLineEdit(GetItem<QLineEdit>(nId));
    }
}

bool CDialogNewKey::OnInitDialog() {
    CDialogBase::OnInitDialog();
    CKeyBox::AttachAll(*this, {IDC_NEWKEY, IDC_NEWKEY_CONFIRM});
    EnableItem(IDOK, !m_strKey.isEmpty() && !m_strConfirm.isEmpty());
    return true;
}

void CDialogNewKey::DoDataExchange(CDataExchange& dx) {
    CDialogBase::DoDataExchange(dx);
    DDX_Text(dx, IDC_NEWKEY_PROMPT, m_strPrompt);
    DDX_Text(dx, IDC_NEWKEY, m_strKey);
    DDX_Text(dx, IDC_NEWKEY_CONFIRM, m_strConfirm);
}

void CDialogNewKey::OnChangeKey() {
    // The members' old texts are their own once an edit has changed: they go first.
    WipeSecret(m_strKey);
    WipeSecret(m_strConfirm);
    UpdateData(true);
    // Equality is not judged here, since the second entry differs from the first until it is fully
    // typed.
    EnableItem(IDOK, !m_strKey.isEmpty() && !m_strConfirm.isEmpty());
}

void CDialogNewKey::OnOK() {
    UpdateData(true);
    if (m_strKey.isEmpty() || m_strConfirm.isEmpty()) {
        return;
    }
    CCipherKey scratch; // only tests the characters
    const int nBad = SetMasterKeyFromText(scratch, m_strKey);
    int nMessage = 0;
    // -1 means no character was refused; another value goes to BadMasterKeyText below.
    if (nBad != -1) {
        nMessage = IDS_BAD_MASTERKEY;
    } else if (m_strKey.size() < m_nMinLength) {
        // With a least length of 8, "abc" against "abd" stops here, and the mismatch goes
        // unreported until the length is right.
        nMessage = IDS_NEWKEY_TOO_SHORT;
    } else if (m_strKey != m_strConfirm) {
        nMessage = IDS_NEWKEY_MISMATCH;
    }
    if (nMessage == 0) {
        EndDialog(IDOK);
        return;
    }
    QString strText = LoadString(nMessage);
    if (nMessage == IDS_NEWKEY_TOO_SHORT) {
        strText = strText.arg(m_nMinLength);
    } else if (nMessage == IDS_BAD_MASTERKEY) {
        strText = BadMasterKeyText(m_strKey, nBad);
    }
    AfxMessageBox(strText, MB_OK | MB_ICONWARNING, this);
}
