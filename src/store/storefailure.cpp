/*
 * Turns a failure into one English line of up to three parts: what went wrong, chosen by the kind,
 * then the detail in parentheses and the system's reason after a colon, where these are filled in.
 */
#include "store/storefailure.h"

std::string CStoreFailure::Describe() const {
    std::string str;
    // Used only by the kinds that blame a place in the store's data. A failed write may set
    // m_nOffset too, but its text leaves it out.
    const std::string strAt = " at byte " + std::to_string(m_nOffset);
    switch (m_eKind) {
    case EKind::None:
        return "no error";
    case EKind::EndOfData:
        str = "damaged store: data ends early" + strAt;
        break;
    case EKind::FormatError:
        str = "damaged store: format error" + strAt;
        break;
    case EKind::TooManyGroups:
        str = "damaged store: too many groups (more than 1000)" + strAt;
        break;
    case EKind::TooDeep:
        str = "damaged store: groups nested too deep (more than 1000 levels)" + strAt;
        break;
    case EKind::CannotOpen:
        str = "cannot open";
        break;
    case EKind::NotRegularFile:
        str = "cannot open (not a regular file)";
        break;
    case EKind::CannotRead:
        str = "cannot read";
        break;
    case EKind::CannotCreate:
        str = "cannot create";
        break;
    case EKind::CannotWrite:
        str = "cannot write";
        break;
    case EKind::CannotSetAttributes:
        str = "cannot give the new file the old file's mode and owner";
        break;
    case EKind::CannotReplace:
        str = "cannot replace the file";
        break;
    case EKind::CannotSyncFolder:
        str = "cannot flush the folder";
        break;
    case EKind::GroupCycle:
        str = "cannot write: the groups form a cycle";
        break;
    case EKind::ReadOnly:
        str = "cannot write: the store was opened for reading only";
        break;
    case EKind::StoreBusy:
        str = "another program is saving the store; nothing was written";
        break;
    case EKind::CannotKeepConflict:
        str = "cannot keep the version another program saved meanwhile";
        break;
    }
    // The detail comes before the system's text. A FormatError at offset 12 with a detail reads
    // "damaged store: format error at byte 12 (string length 3000000000 is too large)".
    if (!m_strDetail.empty()) {
        str += " (" + m_strDetail + ")";
    }
    if (!m_strSystemError.empty()) {
        str += ": " + m_strSystemError;
    }
    return str;
}
