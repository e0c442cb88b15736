#pragma once

// Helpers for the quillet-cli tests: a private folder, stores written through the
// store's own save, and running a command in-process.
#include "cli/commands.h"
#include "store/passwordfile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

struct SCliResult {
    int m_nStatus;
    std::string m_strOut;
    std::string m_strErr;
};

inline SCliResult RunCommand(int (*pfn)(const std::vector<std::string>&, std::istream&,
                                        std::ostream&, std::ostream&),
                             const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    const int n = pfn(args, in, out, err);
    return {n, out.str(), err.str()};
}

class CCliTempDir {
public:
    CCliTempDir() {
        std::string strTemplate =
            (std::filesystem::temp_directory_path() / "quillet-cli-XXXXXX").string();
        m_path = ::mkdtemp(strTemplate.data());
    }
    ~CCliTempDir() { std::filesystem::remove_all(m_path); }
    std::string operator/(const std::string& strName) const { return (m_path / strName).string(); }

private:
    std::filesystem::path m_path;
};

inline std::string ReadText(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& strPath, const std::string& strBytes) {
    std::ofstream(strPath, std::ios::binary) << strBytes;
}

inline CPasswordGroup Group(std::int32_t nID, std::int32_t nParent, const std::u16string& strName) {
    CPasswordGroup g;
    g.m_nID = nID;
    g.m_nParentID = nParent;
    g.m_strName = strName;
    return g;
}

inline CPasswordItem Item(std::int32_t nID, std::int32_t nGroup, const std::u16string& strName) {
    CPasswordItem i;
    i.m_nID = nID;
    i.m_nGroupID = nGroup;
    i.m_strName = strName;
    return i;
}

// Saves data as a store file at strPath.
inline bool SaveStore(const std::string& strPath, const CPasswordData& data) {
    CPasswordFile file;
    file.m_strPath = strPath;
    file.m_data = data;
    return file.Save();
}

inline std::string FixturePath(const char* pszName) {
    return std::string(QUILLET_FIXTURES) + "/" + pszName;
}
