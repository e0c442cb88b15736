#include "app/wardenapp.h"

#include "app/wardendlg.h"
#include "framework/messagebox.h"
#include "res/resourceids.h"

#include <filesystem>
#include <new>
#include <system_error>

std::string CWardenApp::GetSettingsPath() {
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
    m_setting.Load();
    m_setting.Save(); // creates the file with every key on the first run

    CWardenDlg dlg(m_setting);
    dlg.m_strStorePath = m_strStorePath;
    m_bHostRan = true;
    dlg.DoModal();
    m_nMainResult = dlg.m_nMainResult;
    return 0;
}
