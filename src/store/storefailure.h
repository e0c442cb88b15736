#pragma once

#include <cstdint>
#include <string>

// Why the last load or save of a store failed. The GUI words it for the user; the
// command-line tool prints Describe().
struct CStoreFailure {
    enum class EKind {
        None,          // no failure
        EndOfData,     // the file ends inside the header, a level or a string
        FormatError,   // an impossible string length
        TooManyGroups, // more groups than the group id space (1..1000) holds
        CannotOpen,    // the file exists but cannot be opened or read
        CannotCreate,  // the file (or the new file beside it) cannot be created
        CannotWrite,   // writing, flushing or replacing the file failed
    };

    EKind m_eKind = EKind::None;
    std::uint64_t m_nOffset = 0;  // byte offset in the file (EndOfData, FormatError, TooManyGroups)
    std::string m_strSystemError; // the system's error text, when there is one
    std::string m_strDetail;      // what was being read, in a few English words

    bool IsFailure() const { return m_eKind != EKind::None; }
    // One English line, e.g. "damaged store: data ends early at byte 120 (inside a string)".
    std::string Describe() const;
};
