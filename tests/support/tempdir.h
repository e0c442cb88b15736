#pragma once

// A private temporary folder for a test, removed with everything in it when the object
// goes, and a variant that is the current folder meanwhile.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

class CTempDir {
public:
    // The folder is made under the system's temporary folder, named after strPrefix. Path()
    // is empty when it could not be made.
    explicit CTempDir(const std::string& strPrefix = "quillet-test") {
        std::string strTemplate =
            (std::filesystem::temp_directory_path() / (strPrefix + "-XXXXXX")).string();
        if (::mkdtemp(strTemplate.data()) != nullptr) {
            m_path = strTemplate;
        }
    }
    ~CTempDir() {
        if (m_path.empty()) {
            return;
        }
        // A test may have taken the owner's rights away to provoke an error.
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    const std::filesystem::path& Path() const { return m_path; }
    // The path of a file in the folder.
    std::string operator/(const std::string& strName) const { return (m_path / strName).string(); }

private:
    std::filesystem::path m_path;
};

// A private folder that is the current folder while the object lives.
class CTempCurrentDir {
public:
    explicit CTempCurrentDir(const std::string& strPrefix = "quillet") : m_dir(strPrefix) {
        m_old = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
    }
    ~CTempCurrentDir() {
        std::error_code ec;
        std::filesystem::current_path(m_old, ec);
    }
    CTempCurrentDir(const CTempCurrentDir&) = delete;
    CTempCurrentDir& operator=(const CTempCurrentDir&) = delete;

    const std::filesystem::path& Path() const { return m_dir.Path(); }

private:
    CTempDir m_dir;
    std::filesystem::path m_old;
};

// The names of the entries in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
