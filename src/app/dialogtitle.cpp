#include "app/dialogtitle.h"

#include "app/keybox.h"
#include "app/keychartext.h"
#include "app/secrettext.h"
#include "framework/dataexchange.h"
#include "framework/messagebox.h"
#include "framework/services.h"
#include "protect/cipherkey.h"
#include "res/resourceids.h"

#include <QLineEdit>

CDialogTitle::CDialogTitle(QWidget* pParent) : CDialogBase(IDD_TITLE, pParent) {
    OnEditChange(IDC_MASTERKEY, [this] { OnChangeMasterKey(); });
    OnCommand(IDC_TITLE_HELP, [this] { OnHelp(); });
}

CDialogTitle::~CDialogTitle() {
    WipeSecret(m_strMasterKey);
    WipeLineEdit(GetItem<QLineEdit>(IDC_MASTERKEY));
}

bool CDialogTitle::OnInitDialog() {
    setWindowTitle(LoadString(IDS_APP_TITLE));
    m_strVersion = LoadString(IDS_VERSION);
    CDialogBase::OnInitDialog();
    CKeyBox::AttachAll(*this, {IDC_MASTERKEY});
    EnableItem(IDOK, !m_strMasterKey.isEmpty());
    return true;
}

void CDialogTitle::DoDataExchange(CDataExchange& dx) {
    CDialogBase::DoDataExchange(dx);
    DDX_Text(dx, IDC_MASTERKEY, m_strMasterKey);
    DDX_Text(dx, IDC_VERSION, m_strVersion);
}

void CDialogTitle::OnChangeMasterKey() {
    // The member's old text is its own once the edit has changed: it goes first.
    WipeSecret(m_strMasterKey);
    UpdateData(true);
    EnableItem(IDOK, !m_strMasterKey.isEmpty());
}

void CDialogTitle::OnOK() {
    UpdateData(true);
    if (m_strMasterKey.isEmpty()) {
        return;
    }
    // A scratch key only tests the characters; the main window sets the real one.
    CCipherKey scratch;
    const int nBad = SetMasterKeyFromText(scratch, m_strMasterKey);
    if (nBad == -1) {
        EndDialog(IDOK);
        return;
    }
    AfxMessageBox(BadMasterKeyText(m_strMasterKey, nBad), MB_OK, this);
}

void CDialogTitle::OnHelp() {
    LaunchHelp(HELP_CONTEXT_TITLE); // reports a failure itself; the dialog stays
}
