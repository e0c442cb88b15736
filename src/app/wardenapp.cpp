#include "app/wardenapp.h"

#include "app/settingstext.h"
#include "app/wardendlg.h"
#include "framework/messagebox.h"
#include "platform/installlayout.h"
#include "platform/userfolders.h"
#include "res/resourceids.h"

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

namespace {

void ReportOnStandardError(QString strText) {
    strText.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                 strText.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

CWardenApp::CWardenApp(MainWindowRunner runMainWindow)
    : m_runMainWindow(std::move(runMainWindow)) {}

std::string CWardenApp::GetSettingsPath() {
    // An installed program keeps its settings in the user's configuration folder.
    const std::string strInstalled = CInstallLayout::OfThisProcess().GetSettingsPath();
    if (!strInstalled.empty()) {
        return strInstalled;
    }
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec) {
        // The current folder has gone away; the name alone still means "the current
        // folder" for as long as the process does not change it.
        return "Quillet.ini";
    }
    return (dir / "Quillet.ini").string();
}

int CWardenApp::Run() {
    m_bHostRan = false;
    m_nMainResult = 0;
    const CSingleInstance::EResult lock = m_instance.Acquire(m_strInstanceName);
    if (lock == CSingleInstance::Failed) {
        return 0;
    }
    // The question comes before any window of ours, and the running instance's main window
    // may be always on top (its own settings, not known here): above all, or it is hidden.
    if (lock == CSingleInstance::AlreadyRunning &&
        AfxMessageBox(LoadString(IDS_ALREADY_RUNNING), MB_OKCANCEL | MB_TOPMOST) != IDOK) {
        return 0;
    }

    try {
        m_setting.m_strPath = GetSettingsPath();
    } catch (const std::bad_alloc&) {
        AfxMessageBox(LoadString(IDS_OUT_OF_MEMORY), MB_OK);
        return 0;
    }
    // The folder of an installed program's settings is made on its first run; without it
    // the settings are not written, as in a current folder that may not be written.
    if (const std::size_t nSlash = m_setting.m_strPath.find_last_of('/');
        nSlash != std::string::npos && nSlash > 0) {
        MakeFolders(m_setting.m_strPath.substr(0, nSlash));
    }
    // No window is open yet: what the settings file's reading and writing have to say goes
    // to standard error, one line each.
    if (!m_setting.Load()) {
        ReportOnStandardError(SettingsNotReadText(m_setting));
    }
    // Creates the file with every key on the first run. A file that was not read has been
    // reported above, with the words that it is not written.
    if (!m_setting.Save() && m_setting.GetSaveFailure() != CAppSetting::ESaveFailure::NotLoaded) {
        ReportOnStandardError(SettingsSaveFailedText(m_setting));
    }
    if (!m_setting.GetConflictCopy().empty()) {
        ReportOnStandardError(SettingsConflictText(m_setting));
    }

    CWardenDlg dlg(m_setting, m_runMainWindow);
    dlg.m_strStorePath = m_strStorePath;
    m_bHostRan = true;
    dlg.DoModal();
    m_nMainResult = dlg.m_nMainResult;
    // A store that could not be read ended the run: a failure, for whoever started us.
    return m_nMainResult == IDABORT ? kExitStoreRefused : 0;
}
