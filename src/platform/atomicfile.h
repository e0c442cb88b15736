#pragma once

#include <string>

// Replaces a file durably: the new content goes to a new file beside the target,
// which is flushed, fsync'd and renamed over the target; then the directory is
// synced. Until Commit() the target is untouched; a failed or abandoned write
// removes the new file. The new file is created with mode 0600, or takes the mode
// of the file it replaces.
class CAtomicFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Creates the new file beside strTarget. False with GetError() on failure.
    bool Open(const std::string& strTarget);
    // The descriptor to write the content to (valid after a successful Open).
    int GetFd() const { return m_fd; }
    // Syncs the new file, renames it over the target and syncs the directory.
    bool Commit();
    // Removes the new file and leaves the target as it was.
    void Abort();

    const std::string& GetError() const { return m_strError; }

private:
    void SetError(const char* pszWhat, int nErr);

    int m_fd = -1;
    std::string m_strTarget;
    std::string m_strTemp;
    std::string m_strError;
};
