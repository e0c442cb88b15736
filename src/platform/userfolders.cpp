#include "platform/userfolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

std::string GetHomeFolder() {
    const char* pszHome = std::getenv("HOME");
    if (pszHome != nullptr && pszHome[0] == '/') {
        return pszHome;
    }
    const struct passwd* pw = ::getpwuid(::getuid());
    if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
        return pw->pw_dir;
    }
    return {};
}

std::string GetXdgFolder(const char* pszVariable, const char* pszUnderHome) {
    const char* pszValue = std::getenv(pszVariable);
    if (pszValue != nullptr && pszValue[0] == '/') {
        return pszValue;
    }
    const std::string strHome = GetHomeFolder();
    return strHome.empty() ? std::string() : strHome + pszUnderHome;
}

namespace {

// 0 when the path is a folder (following links), otherwise why not.
int FolderState(const std::string& strPath) {
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Makes one folder whose parent exists; an existing folder is fine.
int MakeOneFolder(const std::string& strPath) {
    if (::mkdir(strPath.c_str(), 0700) == 0) {
        // The umask may have taken the owner's own bits away.
        return ::chmod(strPath.c_str(), 0700) == 0 ? 0 : errno;
    }
    const int nErr = errno;
    if (nErr == EEXIST) {
        return FolderState(strPath);
    }
    return nErr;
}

} // namespace

int MakeFolders(const std::string& strPath) {
    if (strPath.empty()) {
        return ENOENT;
    }
    if (FolderState(strPath) == 0) {
        return 0;
    }
    // Every prefix that ends before a '/', then the whole path; "//" and a trailing '/'
    // give empty or repeated steps, which the existing-folder check passes.
    for (std::size_t nSlash = strPath.find('/', 1); nSlash != std::string::npos;
         nSlash = strPath.find('/', nSlash + 1)) {
        const std::string strStep = strPath.substr(0, nSlash);
        if (strStep.back() == '/') {
            continue;
        }
        if (const int nErr = MakeOneFolder(strStep); nErr != 0) {
            return nErr;
        }
    }
    return strPath.back() == '/' ? FolderState(strPath) : MakeOneFolder(strPath);
}
