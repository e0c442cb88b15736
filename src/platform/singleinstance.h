#pragma once

// Marks a running instance of the application, as a named mutex does: a lock file in
// a folder of the user's own, locked with flock. The kernel drops the lock when the
// process ends, however it ends.
//
// Every instance holds a shared lock for its whole run; a starting instance first tries
// an exclusive lock, which fails exactly while another instance holds its shared one. So
// the marker stays set as long as any instance runs, also the second one that the user
// let start.
#include <string>

class CSingleInstance {
public:
    enum EResult { Acquired, AlreadyRunning, Failed };

    CSingleInstance() = default;
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Opens the lock file of strName and holds it. Acquired: no other instance runs;
    // AlreadyRunning: another instance holds it (this one now holds it too); Failed: the
    // lock file cannot be opened or locked.
    EResult Acquire(const std::string& strName);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // The folder of the lock file: $XDG_RUNTIME_DIR, or without it a folder of the user's
    // own under the cache folder ($XDG_CACHE_HOME or ~/.cache), never a shared folder
    // such as /tmp, where another user could take the name first. Empty when no folder
    // can be named.
    static std::string GetLockFolder();
    // <folder>/<name>.lock.
    static std::string GetLockPath(const std::string& strName);

private:
    // Creates the private folder (0700) if needed and checks that it is the user's own:
    // a real directory, owned by the user, writable by no one else.
    static bool PreparePrivateFolder(const std::string& strFolder);

    int m_fd = -1;
};
