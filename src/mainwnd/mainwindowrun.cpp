/*
 * Runs the dialog for one modal session; a refused store outranks whatever result the dialog
 * itself returned.
 */
#include "mainwnd/mainwindowrun.h"

#include "framework/messagebox.h"
#include "mainwnd/maindialog.h"

int RunMainWindow(CAppSetting& setting, const std::string& strStorePath) {
    CMainDialog dlg(setting);
    if (!strStorePath.empty()) {
        dlg.SetStorePath(strStorePath);
    }
    const int nResult = dlg.DoModal();
    return dlg.IsStoreRefused() ? IDABORT : nResult;
}
