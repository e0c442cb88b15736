#include "update/dialogcheckupdate.h"

#include "framework/messagebox.h"
#include "framework/modalruns.h"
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
    SUpdateOutcome outcome;
    {
        // The wait is a run of its own inside the dialog's, so that a lock or an end of the
        // run ends the request at once instead of waiting for the server or its time-out.
        const CModalRun wait(this, [] { HttpClient().Cancel(); });
        if (wait.IsCancelled()) {
            EndDialog(IDCANCEL);
            return true;
        }
        outcome = check.Run();
        if (wait.IsCancelled()) {
            outcome.bCancelled = true;
        }
    }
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
