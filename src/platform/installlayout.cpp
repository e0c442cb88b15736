#include "platform/installlayout.h"

#include "platform/executablepath.h"
#include "platform/userfolders.h"

#include <sys/stat.h>

namespace {

bool IsFolder(const std::string& strPath) {
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The part of a path before its last '/', "/" for a file in the root; empty without one.
std::string ParentOf(const std::string& strPath) {
    const std::size_t nSlash = strPath.find_last_of('/');
    if (nSlash == std::string::npos) {
        return {};
    }
    return nSlash == 0 ? std::string("/") : strPath.substr(0, nSlash);
}

// A folder path followed by a name, without doubling the root's '/'.
std::string Join(const std::string& strFolder, const std::string& strName) {
    return strFolder.back() == '/' ? strFolder + strName : strFolder + "/" + strName;
}

} // namespace

CInstallLayout CInstallLayout::OfThisProcess() {
    return OfExecutable(GetExecutablePath());
}

CInstallLayout CInstallLayout::OfExecutable(const std::string& strExePath) {
    CInstallLayout layout;
    layout.m_strExeFolder = ParentOf(strExePath);
    if (layout.m_strExeFolder.empty()) {
        return layout;
    }
    // Installed: the executable lies in a folder named bin whose parent holds the data
    // folder. A build folder has bin/ but no share/quillet/ beside it.
    const std::string strPrefix = ParentOf(layout.m_strExeFolder);
    const bool bInBin =
        layout.m_strExeFolder.size() >= 4 &&
        layout.m_strExeFolder.compare(layout.m_strExeFolder.size() - 4, 4, "/bin") == 0;
    if (bInBin && IsFolder(Join(strPrefix, kDataFolder))) {
        layout.m_strPrefix = strPrefix;
        layout.m_bInstalled = true;
    }
    return layout;
}

std::string CInstallLayout::GetStoreFolder() const {
    if (!m_bInstalled) {
        return m_strExeFolder;
    }
    const std::string strData = GetXdgFolder("XDG_DATA_HOME", "/.local/share");
    return strData.empty() ? std::string() : Join(strData, kUserFolder);
}

std::string CInstallLayout::GetStorePath() const {
    const std::string strFolder = GetStoreFolder();
    return strFolder.empty() ? std::string() : Join(strFolder, "default.dat");
}

std::string CInstallLayout::GetSettingsFolder() const {
    if (!m_bInstalled) {
        return {};
    }
    const std::string strConfig = GetXdgFolder("XDG_CONFIG_HOME", "/.config");
    return strConfig.empty() ? std::string() : Join(strConfig, kUserFolder);
}

std::string CInstallLayout::GetSettingsPath() const {
    const std::string strFolder = GetSettingsFolder();
    return strFolder.empty() ? std::string() : Join(strFolder, "Quillet.ini");
}

std::string CInstallLayout::GetHelpFolder() const {
    if (m_strExeFolder.empty()) {
        return {};
    }
    return m_bInstalled ? Join(Join(m_strPrefix, kDataFolder), "help")
                        : Join(m_strExeFolder, "help");
}
