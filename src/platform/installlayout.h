#pragma once

// Where the files of a run live, by where the executable lies.
//
// An installed program has its executable in <prefix>/bin and its data folder
// <prefix>/share/quillet beside that (the help pages are in its help/ folder). It cannot
// write beside /usr/bin, so it keeps the store at $XDG_DATA_HOME/quillet/default.dat
// (~/.local/share/quillet/) and the settings at $XDG_CONFIG_HOME/quillet/Quillet.ini
// (~/.config/quillet/).
//
// Any other executable runs from its build folder: the store is default.dat beside the
// executable, the help pages are in help/ beside it, and the settings are Quillet.ini in
// the current folder at start-up.
#include <string>

class CInstallLayout {
public:
    // The layout of the running executable (its path from the system).
    static CInstallLayout OfThisProcess();
    // The layout of an executable at strExePath, an absolute path with its links
    // resolved, as the system reports the running one. Empty: nothing is known.
    static CInstallLayout OfExecutable(const std::string& strExePath);

    bool IsInstalled() const { return m_bInstalled; }
    // The executable's folder, without a trailing '/'; empty when unknown.
    const std::string& GetExecutableFolder() const { return m_strExeFolder; }

    // The folder of the store and the store itself; empty when it cannot be named (no
    // executable path, or an installed program without a home folder).
    std::string GetStoreFolder() const;
    std::string GetStorePath() const;
    // The settings file of an installed program; empty for a run from the build folder,
    // whose settings file is named by the current folder at start-up.
    std::string GetSettingsFolder() const;
    std::string GetSettingsPath() const;
    // The folder of the help pages (<context number>.html).
    std::string GetHelpFolder() const;

    // The name of the installed data folder under <prefix>, and of the folder of the
    // program's own files under each XDG base folder.
    static constexpr const char* kDataFolder = "share/quillet";
    static constexpr const char* kUserFolder = "quillet";

private:
    std::string m_strExeFolder;
    std::string m_strPrefix; // installed only
    bool m_bInstalled = false;
};
