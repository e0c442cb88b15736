#include "app/wardendlg.h"

#include "app/appsetting.h"
#include "framework/messagebox.h"
#include "mainwnd/maindialog.h"
#include "res/resourceids.h"

CWardenDlg::CWardenDlg(CAppSetting& setting, QWidget* pParent)
    : CDialogBase(IDD_WARDEN, pParent), m_setting(setting) {}

bool CWardenDlg::OnInitDialog() {
    CDialogBase::OnInitDialog();
    setWindowIcon(LoadIcon(IDI_APP));
    {
        CMainDialog dlg(m_setting);
        if (!m_strStorePath.empty()) {
            dlg.SetStorePath(m_strStorePath);
        }
        m_nMainResult = dlg.DoModal();
    }
    EndDialog(IDOK);
    return true;
}
