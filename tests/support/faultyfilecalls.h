#pragma once

// A stand-in for the file layer's system calls: records every call in order (so a test can
// see that the new file is synced before it is renamed, and the folder after) and makes the
// calls that a test names fail with the errno it names, as a full disk or a failing device
// would. Installed for the lifetime of the object.

#include "platform/filecalls.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

class CFaultyFileCalls : public CFileCalls {
public:
    enum class EOp {
        Open,
        MakeTemp,
        Write,
        Truncate,
        Fchmod,
        Chmod,
        Fsync,
        Close,
        Rename,
        Link,
        Unlink,
        Access,
        Flock
    };
    // Which calls of an operation on a descriptor a fault takes: any, or only those on a
    // regular file or on a folder.
    enum class EOn { Any, File, Folder };

    struct SFault {
        EOp m_eOp;
        int m_nErrno;
        int m_nNth = 1; // the nth call that matches (1 = the first); 0 = every one
        EOn m_eOn = EOn::Any;
        // Only calls whose path holds this text ("from -> to" for a rename or a link).
        std::string m_strPathPart = {};
    };

    struct SCall {
        EOp m_eOp;
        bool m_bFolder; // a descriptor call on a folder (Open of a folder, its fsync, close)
        std::string m_strPath;
    };

    CFaultyFileCalls() : m_pOld(CFileCalls::Install(this)) {}
    ~CFaultyFileCalls() override { CFileCalls::Install(m_pOld); }
    CFaultyFileCalls(const CFaultyFileCalls&) = delete;
    CFaultyFileCalls& operator=(const CFaultyFileCalls&) = delete;

    void AddFault(const SFault& fault) { m_faults.push_back({fault, 0}); }
    // Writes succeed until nBytes have been written in all (the write that crosses the
    // limit writes up to it, as a disk that fills does), then fail with nErrno.
    void FailWritesAfter(std::size_t nBytes, int nErrno) {
        m_nWriteLimit = nBytes;
        m_nWriteErrno = nErrno;
    }
    // Every write writes at most nBytes (a short count, not an error).
    void LimitEachWrite(std::size_t nBytes) { m_nWriteChunk = nBytes; }

    const std::vector<SCall>& GetCalls() const { return m_calls; }
    std::size_t GetBytesWritten() const { return m_nWritten; }
    // The calls as short words ("fsync file", "rename", ...), writes left out.
    std::vector<std::string> Sequence() const {
        std::vector<std::string> seq;
        for (const SCall& call : m_calls) {
            if (call.m_eOp != EOp::Write) {
                seq.push_back(Name(call));
            }
        }
        return seq;
    }
    static std::string Name(const SCall& call) {
        static const char* const kNames[] = {"open",   "maketemp", "write", "truncate", "fchmod",
                                             "chmod",  "fsync",    "close", "rename",   "link",
                                             "unlink", "access",   "flock"};
        std::string str = kNames[static_cast<int>(call.m_eOp)];
        if (call.m_eOp == EOp::Fsync || call.m_eOp == EOp::Close || call.m_eOp == EOp::Open ||
            call.m_eOp == EOp::Access || call.m_eOp == EOp::Flock) {
            str += call.m_bFolder ? " folder" : " file";
        }
        return str;
    }

    int Open(const char* pszPath, int nFlags, mode_t mode) override {
        const bool bFolder = (nFlags & O_DIRECTORY) != 0;
        if (Record(EOp::Open, bFolder, pszPath)) {
            return -1;
        }
        return CFileCalls::Open(pszPath, nFlags, mode);
    }
    int MakeTemp(char* pszTemplate, int nFlags) override {
        if (Record(EOp::MakeTemp, false, pszTemplate)) {
            return -1;
        }
        return CFileCalls::MakeTemp(pszTemplate, nFlags);
    }
    ssize_t Write(int fd, const void* p, std::size_t n) override {
        if (Record(EOp::Write, false, {})) {
            return -1;
        }
        if (m_nWritten >= m_nWriteLimit && n > 0) {
            errno = m_nWriteErrno;
            return -1;
        }
        std::size_t nNow = n;
        if (nNow > m_nWriteChunk) {
            nNow = m_nWriteChunk;
        }
        if (nNow > m_nWriteLimit - m_nWritten) {
            nNow = m_nWriteLimit - m_nWritten;
        }
        const ssize_t nDone = CFileCalls::Write(fd, p, nNow);
        if (nDone > 0) {
            m_nWritten += static_cast<std::size_t>(nDone);
        }
        return nDone;
    }
    int Truncate(int fd, off_t nLength) override {
        return Record(EOp::Truncate, false, {}) ? -1 : CFileCalls::Truncate(fd, nLength);
    }
    int Fchmod(int fd, mode_t mode) override {
        return Record(EOp::Fchmod, false, {}) ? -1 : CFileCalls::Fchmod(fd, mode);
    }
    int Chmod(const char* pszPath, mode_t mode) override {
        return Record(EOp::Chmod, false, pszPath) ? -1 : CFileCalls::Chmod(pszPath, mode);
    }
    int Fsync(int fd) override {
        return Record(EOp::Fsync, IsFolder(fd), {}) ? -1 : CFileCalls::Fsync(fd);
    }
    int Close(int fd) override {
        // The descriptor is closed even when the close reports an error, as the system does.
        const bool bFail = Record(EOp::Close, IsFolder(fd), {});
        const int n = CFileCalls::Close(fd);
        if (bFail) {
            errno = m_nLastErrno;
            return -1;
        }
        return n;
    }
    int Rename(const char* pszFrom, const char* pszTo) override {
        return Record(EOp::Rename, false, std::string(pszFrom) + " -> " + pszTo)
                   ? -1
                   : CFileCalls::Rename(pszFrom, pszTo);
    }
    int Link(const char* pszFrom, const char* pszTo) override {
        return Record(EOp::Link, false, std::string(pszFrom) + " -> " + pszTo)
                   ? -1
                   : CFileCalls::Link(pszFrom, pszTo);
    }
    int Unlink(const char* pszPath) override {
        return Record(EOp::Unlink, false, pszPath) ? -1 : CFileCalls::Unlink(pszPath);
    }

    // A folder's check is a folder call (EOn::Folder), a file's a file call.
    int Access(const char* pszPath, int nMode) override {
        struct stat st {};
        const bool bFolder = ::stat(pszPath, &st) == 0 && S_ISDIR(st.st_mode);
        return Record(EOp::Access, bFolder, pszPath) ? -1 : CFileCalls::Access(pszPath, nMode);
    }

    int Flock(int fd, int nOperation) override {
        return Record(EOp::Flock, IsFolder(fd), {}) ? -1 : CFileCalls::Flock(fd, nOperation);
    }

private:
    struct SArmed {
        SFault m_fault;
        int m_nSeen; // matching calls so far
    };

    static bool IsFolder(int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    }

    // Records the call; true (with errno set) when a fault takes it.
    bool Record(EOp eOp, bool bFolder, std::string strPath) {
        m_calls.push_back({eOp, bFolder, std::move(strPath)});
        for (SArmed& armed : m_faults) {
            const SFault& f = armed.m_fault;
            if (f.m_eOp != eOp || (f.m_eOn == EOn::File && bFolder) ||
                (f.m_eOn == EOn::Folder && !bFolder) ||
                m_calls.back().m_strPath.find(f.m_strPathPart) == std::string::npos) {
                continue;
            }
            ++armed.m_nSeen;
            if (f.m_nNth == 0 || armed.m_nSeen == f.m_nNth) {
                m_nLastErrno = f.m_nErrno;
                errno = f.m_nErrno;
                return true;
            }
        }
        return false;
    }

    CFileCalls* m_pOld;
    std::vector<SArmed> m_faults;
    std::vector<SCall> m_calls;
    std::size_t m_nWritten = 0;
    std::size_t m_nWriteLimit = SIZE_MAX;
    int m_nWriteErrno = ENOSPC;
    std::size_t m_nWriteChunk = SIZE_MAX;
    int m_nLastErrno = 0;
};
