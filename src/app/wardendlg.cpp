/*
 * The nested window runs to its end inside OnInitDialog, so m_strStorePath must be set before the
 * dialog starts, and m_nMainResult is ready once it has ended.
 */
#include "app/wardendlg.h"

#include "app/appsetting.h"
#include "framework/messagebox.h"
#include "res/resourceids.h"

#include <utility>

CWardenDlg::CWardenDlg(CAppSetting& setting, MainWindowRunner runMainWindow, QWidget* pParent)
    : CDialogBase(IDD_WARDEN, pParent), m_setting(setting),
      m_runMainWindow(std::move(runMainWindow)) {}

bool CWardenDlg::OnInitDialog() {
    CDialogBase::OnInitDialog();
    setWindowIcon(LoadIcon(IDI_APP));
    m_nMainResult = m_runMainWindow(m_setting, m_strStorePath);
    EndDialog(IDOK);
    return true;
}
