#include "app/dialogsuperpassword.h"

#include "app/keybox.h"
#include "app/secrettext.h"
#include "framework/dataexchange.h"
#include "framework/messagebox.h"
#include "framework/waitcursor.h"
#include "res/resourceids.h"

#include <QLabel>
#include <QLineEdit>
#include <utility>

CDialogSuperPassword::CDialogSuperPassword(QWidget* pParent)
    : CDialogBase(IDD_SUPERPASSWORD, pParent) {
    OnEditChange(IDC_MASTERKEY, [this] { OnChangeKey(); });
}

CDialogSuperPassword::~CDialogSuperPassword() {
    WipeSecret(m_strKey);
    WipeLineEdit(GetItem<QLineEdit>(IDC_MASTERKEY));
}

bool CDialogSuperPassword::OnInitDialog() {
    CDialogBase::OnInitDialog();
    CKeyBox::AttachAll(*this, {IDC_MASTERKEY});
    // Run again after a refused key, the prompt shows that key; OK waits for a change.
    EnableItem(IDOK, false);
    return true;
}

void CDialogSuperPassword::DoDataExchange(CDataExchange& dx) {
    CDialogBase::DoDataExchange(dx);
    DDX_Text(dx, IDC_MASTERKEY, m_strKey);
}

void CDialogSuperPassword::OnChangeKey() {
    // The member's old text is its own once the edit has changed: it goes first.
    WipeSecret(m_strKey);
    UpdateData(true);
    EnableItem(IDOK, !m_strKey.isEmpty());
}

void CDialogSuperPassword::OnOK() {
    UpdateData(true);
    if (m_strKey.isEmpty()) {
        return; // Enter with an empty key: the caller relies on a non-empty one
    }
    RunSlowCheck();
    EndDialog(IDOK);
}

void CDialogSuperPassword::SetSlowCheck(const QString& strBusyText,
                                        std::function<bool(const QString&)> check) {
    m_strBusyText = strBusyText;
    m_slowCheck = std::move(check);
}

void CDialogSuperPassword::RunSlowCheck() {
    m_bKeyChecked = false;
    if (!m_slowCheck) {
        return;
    }
    // The prompt's one text line says what happens; the dialog is on the screen already,
    // so a repaint shows it at once, with no event handled meanwhile (a second OK, a lock).
    QLabel* pPrompt = findChild<QLabel*>(QStringLiteral("ctrl_static"));
    const QString strPrompt = pPrompt != nullptr ? pPrompt->text() : QString();
    const CWaitCursor wait;
    EnableItem(IDOK, false);
    if (pPrompt != nullptr) {
        pPrompt->setText(m_strBusyText);
    }
    repaint();
    m_bKeyChecked = m_slowCheck(m_strKey);
    if (pPrompt != nullptr) {
        pPrompt->setText(strPrompt);
    }
}

void CDialogSuperPassword::OnCancel() {
    // Esc and the window manager's close do nothing: the prompt stays until OK.
}
