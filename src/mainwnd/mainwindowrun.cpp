#include "mainwnd/mainwindowrun.h"

#include "mainwnd/maindialog.h"

int RunMainWindow(CAppSetting& setting, const std::string& strStorePath) {
    CMainDialog dlg(setting);
    if (!strStorePath.empty()) {
        dlg.SetStorePath(strStorePath);
    }
    return dlg.DoModal();
}
