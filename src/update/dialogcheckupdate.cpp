#include "update/dialogcheckupdate.h"

#include "framework/messagebox.h"
#include "framework/services.h"
#include "res/resourceids.h"

CDialogCheckUpdate::CDialogCheckUpdate(const CWebSite& site, QWidget* pParent)
    : CDialogBase(IDD_CHECKUPDATE, pParent), m_site(site) {
    OnCommand(IDC_UPDATE_OPEN_SITE, [this] { OnOpenWebSite(); });
}

bool CDialogCheckUpdate::OnInitDialog() {
    CDialogBase::OnInitDialog();
    CUpdateCheck check(m_site);
    check.m_nTimeoutMs = m_nTimeoutMs;
    const SUpdateOutcome outcome = check.Run();
    if (outcome.bCancelled) {
        // The run is ending: the dialog is never shown and nothing waits for the user.
        EndDialog(IDCANCEL);
        return true;
    }
    if (outcome.bReplied) {
        SetDlgItemText(IDC_UPDATE_MESSAGE, outcome.strText);
    } else {
        // The client's failure: reported first; the dialog then keeps its initial text,
        // which says the check did not complete.
        AfxMessageBox(outcome.strError, MB_OK | MB_ICONSTOP, parentWidget());
    }
    // "閉じる" takes the focus, so Enter closes rather than opening the web site.
    GotoDlgCtrl(IDOK);
    return false;
}

void CDialogCheckUpdate::OnOpenWebSite() {
    ShellOpener().Open(m_site.ProductPage().toString()); // a failure is not reported
}
