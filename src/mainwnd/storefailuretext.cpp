#include "mainwnd/storefailuretext.h"

#include "framework/resourcetypes.h"
#include "res/resourceids.h"
#include "store/storefailure.h"

namespace {

// A reason that carries the system's error text in "（%1）"; without a text the
// parenthesis goes too.
QString WithSystemText(int nId, const QString& strSystem) {
    const QString strFormat = LoadString(nId);
    if (strSystem.isEmpty()) {
        return QString(strFormat).remove(QStringLiteral("（%1）"));
    }
    return strFormat.arg(strSystem);
}

} // namespace

QString StoreFailureText(const CStoreFailure& failure) {
    const QString strSystem = QString::fromLocal8Bit(failure.m_strSystemError);
    using EKind = CStoreFailure::EKind;
    switch (failure.m_eKind) {
    case EKind::EndOfData:
        return LoadString(IDS_REASON_END_OF_DATA).arg(failure.m_nOffset);
    case EKind::FormatError:
        return LoadString(IDS_REASON_FORMAT).arg(failure.m_nOffset);
    case EKind::TooManyGroups:
        return LoadString(IDS_REASON_TOO_MANY_GROUPS) + '\n' +
               LoadString(IDS_REASON_TOO_MANY_GROUPS_HINT);
    case EKind::TooDeep:
        return LoadString(IDS_REASON_TOO_DEEP).arg(failure.m_nOffset);
    case EKind::CannotOpen:
        return WithSystemText(IDS_REASON_CANNOT_OPEN, strSystem);
    case EKind::NotRegularFile:
        return LoadString(IDS_REASON_NOT_REGULAR_FILE);
    case EKind::CannotRead:
        return WithSystemText(IDS_REASON_CANNOT_READ, strSystem);
    case EKind::CannotCreate:
        return WithSystemText(IDS_REASON_CANNOT_CREATE, strSystem);
    case EKind::CannotSetAttributes:
        return WithSystemText(IDS_REASON_CANNOT_SET_ATTRIBUTES, strSystem);
    case EKind::CannotReplace:
        return WithSystemText(IDS_REASON_CANNOT_REPLACE, strSystem);
    case EKind::CannotSyncFolder:
        return WithSystemText(IDS_REASON_CANNOT_SYNC_FOLDER, strSystem);
    case EKind::GroupCycle:
        return LoadString(IDS_REASON_GROUP_CYCLE);
    case EKind::ReadOnly:
        return LoadString(IDS_REASON_READ_ONLY);
    case EKind::CannotWrite:
    case EKind::None:
        break;
    }
    return WithSystemText(IDS_REASON_CANNOT_WRITE, strSystem);
}
