/*
 * Asks for one key and keeps it in m_strKey, which each edit wipes and refills from the box. OK is
 * enabled only while that text is not empty, and OnOK reads the box once more before it closes the
 * dialog.
 */
#include "app/dialogcurrentkey.h"

#include "app/keybox.h"
#include "app/secrettext.h"
#include "framework/dataexchange.h"
#include "res/resourceids.h"

#include <QLineEdit>

CDialogCurrentKey::CDialogCurrentKey(QWidget* pParent) : CDialogBase(IDD_CURRENTKEY, pParent) {
    OnEditChange(IDC_MASTERKEY, [this] { OnChangeKey(); });
}

// Wipes both the member and the edit's text, so a caller must take m_strKey before the dialog is
// destroyed.
CDialogCurrentKey::~CDialogCurrentKey() {
    WipeSecret(m_strKey);
    WipeLineEdit(GetItem<QLineEdit>(IDC_MASTERKEY));
}

bool CDialogCurrentKey::OnInitDialog() {
    CDialogBase::OnInitDialog();
    CKeyBox::AttachAll(*this, {IDC_MASTERKEY});
    EnableItem(IDOK, !m_strKey.isEmpty());
    return true;
}

void CDialogCurrentKey::DoDataExchange(CDataExchange& dx) {
    CDialogBase::DoDataExchange(dx);
    DDX_Text(dx, IDC_MASTERKEY, m_strKey);
}

void CDialogCurrentKey::OnChangeKey() {
    // The member's old text is its own once the edit has changed: it goes first.
    WipeSecret(m_strKey);
    UpdateData(true);
    EnableItem(IDOK, !m_strKey.isEmpty());
}

void CDialogCurrentKey::OnOK() {
    UpdateData(true);
    if (!m_strKey.isEmpty()) {
        EndDialog(IDOK);
    }
}
