#pragma once

// The user's own folders, by the XDG base directory rules.
#include <string>

// The user's home folder: $HOME when it is an absolute path, otherwise the password
// database's entry for the user; empty when neither names one.
std::string GetHomeFolder();

// A base folder of the XDG rules: the variable's value when it is an absolute path;
// otherwise (unset, empty or relative, which the rules say to ignore) the home folder
// followed by strUnderHome ("/.local/share" for XDG_DATA_HOME). Empty without a home.
std::string GetXdgFolder(const char* pszVariable, const char* pszUnderHome);

// Makes strPath a folder, with each missing folder above it. The folders made here get
// mode 0700, whatever the umask; folders that exist keep their mode. Returns 0 when
// strPath is a folder afterwards (also through a symbolic link), otherwise the errno of
// the step that failed (ENOTDIR when a file stands where a folder should be).
int MakeFolders(const std::string& strPath);
