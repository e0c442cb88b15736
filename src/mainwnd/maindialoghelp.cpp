// The main window's Help menu: the help page, the About box and the update check.

#include "mainwnd/maindialog.h"

#include "app/appsetting.h"
#include "framework/services.h"
#include "res/resourceids.h"
#include "update/aboutdialog.h"
#include "update/dialogcheckupdate.h"
#include "update/website.h"

namespace {

CWebSite SiteOf(const CAppSetting& settings) {
    return CWebSite(QString::fromStdString(settings.m_strHost));
}

} // namespace

void CMainDialog::OnHelp() {
    LaunchHelp(HELP_CONTEXT_MAIN); // reports a failure itself
}

void CMainDialog::OnAbout() {
    CAboutDialog dlg(SiteOf(m_settings), this);
    dlg.DoModal();
}

void CMainDialog::OnCheckUpdate() {
    CDialogCheckUpdate dlg(SiteOf(m_settings), this);
    dlg.DoModal();
}
