#pragma once

#include <cstdint>
#include <string>

// Why the last load or save of a store failed. The GUI words it for the user from the
// kind, the offset and the system's error text; the command-line tool prints Describe().
struct CStoreFailure {
    enum class EKind {
        None,          // no failure
        EndOfData,     // the file ends inside the header, a level or a string
        FormatError,   // an impossible string length
        TooManyGroups, // more groups than the group id space (1..1000) holds
        CannotOpen,    // the file exists but cannot be opened
        CannotCreate,  // the file (or the new file beside it) cannot be created
        CannotWrite,   // the file may not be written, or writing or flushing it failed
        // Kinds added later keep the values above unchanged.
        NotRegularFile,      // a folder, device, pipe or socket is where the store should be
        CannotRead,          // reading the open file failed
        CannotSetAttributes, // the new file cannot take the old file's mode or owner
        CannotReplace,       // the new file cannot be renamed over the store
        CannotSyncFolder,    // the store was replaced but its folder cannot be flushed
        GroupCycle,          // the groups form a cycle (duplicated ids); nothing can be written
        TooDeep,             // groups nested deeper than the group limit allows
        ReadOnly,            // the store was opened for reading only
        // Another writer replaced the store since the load, and its version cannot be kept
        // as a conflict copy: the store is not written over.
        CannotKeepConflict,
        // Another writer (a second Quillet, quillet-cli) held the store's lock for the whole
        // wait: nothing was written.
        StoreBusy,
    };

    EKind m_eKind = EKind::None;
    std::uint64_t m_nOffset = 0;  // first byte of the damaged value (EndOfData, FormatError,
                                  // TooManyGroups, TooDeep)
    std::string m_strSystemError; // the system's error text, when there is one
    std::string m_strDetail;      // what was being read or done, in a few English words

    bool IsFailure() const { return m_eKind != EKind::None; }
    // One English line, e.g. "damaged store: data ends early at byte 120 (a string)".
    std::string Describe() const;
};
