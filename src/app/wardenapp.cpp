#include "app/wardenapp.h"

#include "app/wardendlg.h"
#include "framework/messagebox.h"
#include "platform/installlayout.h"
#include "platform/userfolders.h"
#include "res/resourceids.h"

#include <filesystem>
#include <new>
#include <system_error>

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
    if (lock == CSingleInstance::AlreadyRunning &&
        AfxMessageBox(LoadString(IDS_ALREADY_RUNNING), MB_OKCANCEL) != IDOK) {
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
    m_setting.Load();
    m_setting.Save(); // creates the file with every key on the first run

    CWardenDlg dlg(m_setting);
    dlg.m_strStorePath = m_strStorePath;
    m_bHostRan = true;
    dlg.DoModal();
    m_nMainResult = dlg.m_nMainResult;
    return 0;
}
