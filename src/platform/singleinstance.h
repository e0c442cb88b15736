#pragma once

// Marks a running instance of the application, as a named mutex does: a lock file in
// the user's runtime folder, locked with flock. The kernel drops the lock when the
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

    // $XDG_RUNTIME_DIR/<name>.lock, or /tmp/<name>-<uid>.lock without a runtime folder.
    static std::string GetLockPath(const std::string& strName);

private:
    int m_fd = -1;
};
