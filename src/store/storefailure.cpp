#include "store/storefailure.h"

std::string CStoreFailure::Describe() const {
    std::string str;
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
    case EKind::CannotOpen:
        str = "cannot open";
        break;
    case EKind::CannotCreate:
        str = "cannot create";
        break;
    case EKind::CannotWrite:
        str = "cannot write";
        break;
    }
    if (!m_strDetail.empty()) {
        str += " (" + m_strDetail + ")";
    }
    if (!m_strSystemError.empty()) {
        str += ": " + m_strSystemError;
    }
    return str;
}
