/*
 * Turns the outcome of loading or saving the password store into text for the user, built from
 * string table entries. The public functions only read the failure or the file object they are
 * given and return a string, so they keep no state and can be called in any order once the load or
 * save has set those results. StoreFailureText words a single reason, and StoreSaveNotes puts such
 * reasons inside its longer messages. Paths are decoded for display, while those meant for a
 * suggested cp command also go through ShellWord.
 */
#include "mainwnd/storefailuretext.h"

#include "framework/resourcetypes.h"
#include "res/resourceids.h"
#include "store/passwordfile.h"
#include "store/storefailure.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// A reason that carries the system's error text in "（%1）"; without a text the
// parenthesis goes too.
QString WithSystemText(int nId, const QString& strSystem) {
    const QString strFormat = LoadString(nId);
    if (strSystem.isEmpty()) {
        // The match is literal, so the table's text must hold exactly these full-width brackets
        // around %1; otherwise the bare placeholder stays in the message.
        return QString(strFormat).remove(QStringLiteral("（%1）"));
    }
    return strFormat.arg(strSystem);
}

// Paths are kept as raw file name bytes; decodeName applies Qt's file name encoding to them.
QString PathText(const std::string& strPath) {
    return QFile::decodeName(QByteArray::fromStdString(strPath));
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
    case EKind::CannotKeepConflict:
        return WithSystemText(IDS_REASON_CANNOT_KEEP_CONFLICT, strSystem);
    case EKind::StoreBusy:
        return LoadString(IDS_REASON_STORE_BUSY);
    // CannotWrite shares the general wording below with None, so even a failure without a kind
    // yields a text.
    case EKind::CannotWrite:
    case EKind::None:
        break;
    }
    return WithSystemText(IDS_REASON_CANNOT_WRITE, strSystem);
}

QString ShellWord(const std::string& strPath) {
    const QString str = PathText(strPath);
    // An empty path must not count as plain: it would vanish from the command line, whereas quoted
    // it becomes '' and remains one argument.
    const bool bPlain = !str.isEmpty() && std::all_of(str.begin(), str.end(), [](QChar ch) {
        return ch.isLetterOrNumber() || QStringLiteral("/._-+:,@%=").contains(ch);
    });
    if (bPlain) {
        return str;
    }
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and reopens it: a'b becomes 'a'\''b'.
    return QLatin1Char('\'') + QString(str).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

// The conditions are independent, so one save can yield several paragraphs, in the order tested
// here; with none of them the join gives an empty string.
QString StoreSaveNotes(const CPasswordFile& file) {
    QStringList notes;
    if (!file.GetConflictCopyPath().empty()) {
        notes.append(LoadString(IDS_STORE_CONFLICT_KEPT).arg(PathText(file.GetConflictCopyPath())));
    }
    if (file.GetBackupFailure().IsFailure()) {
        const CStoreFailure& failure = file.GetBackupFailure();
        // A backup path that is no regular file has its own wording; other kinds share the store's
        // reasons.
        const QString strReason = failure.m_eKind == CStoreFailure::EKind::NotRegularFile
                                      ? LoadString(IDS_REASON_BACKUP_NOT_FILE)
                                      : StoreFailureText(failure);
        notes.append(
            LoadString(IDS_STORE_BACKUP_NOT_KEPT).arg(PathText(file.GetBackupPath()), strReason));
    }
    if (file.GetDurabilityFailure().IsFailure()) {
        // Replaced, not lost: saying "not saved" would have the user redo what is done.
        const std::string& strWritten =
            file.GetRecoveryCopyPath().empty() ? file.GetTargetPath() : file.GetRecoveryCopyPath();
        notes.append(LoadString(IDS_STORE_SAVED_NOT_DURABLE)
                         .arg(PathText(strWritten), StoreFailureText(file.GetDurabilityFailure())));
    }
    if (!file.GetRecoveryCopyPath().empty()) {
        // Both words go in through one arg call, since ShellWord leaves % unquoted: with chained
        // calls a path containing %2 would be taken for a placeholder.
        const QString strCommand =
            QStringLiteral("cp %1 %2")
                .arg(ShellWord(file.GetRecoveryCopyPath()), ShellWord(file.GetTargetPath()));
        notes.append(LoadString(IDS_STORE_RECOVERY_SAVED)
                         .arg(PathText(file.GetRecoveryCopyPath()), strCommand));
    }
    return notes.join(QStringLiteral("\n\n"));
}

QString UnsavableStoreText(const CPasswordFile& file) {
    const QString strPath = PathText(file.m_strPath);
    const QString strSystem = QString::fromLocal8Bit(std::strerror(file.GetSavableErrno()));
    switch (file.GetSavable()) {
    case CPasswordFile::ESavable::Yes:
        break;
    case CPasswordFile::ESavable::NotWritable:
        return LoadString(IDS_STORE_NOT_WRITABLE)
            .arg(strPath, LoadString(IDS_REASON_CANNOT_WRITE).arg(strSystem));
    case CPasswordFile::ESavable::FolderRefusesNewFiles: {
        // The recovery copy cannot go into the very folder that refuses it.
        std::error_code ec;
        // The folders are compared as file system objects, so two spellings of one folder match.
        // With ec a failed lookup returns false instead of throwing, and the recovery folder is
        // then named in the message.
        const std::filesystem::path folder =
            std::filesystem::path(file.GetTargetPath()).parent_path();
        if (file.GetRecoveryFolder().empty() ||
            std::filesystem::equivalent(folder, file.GetRecoveryFolder(), ec)) {
            return LoadString(IDS_STORE_NOT_WRITABLE)
                .arg(strPath, LoadString(IDS_REASON_FOLDER_REFUSES).arg(strSystem));
        }
        return LoadString(IDS_STORE_FOLDER_REFUSES)
            .arg(strPath, strSystem, PathText(file.GetRecoveryFolder()));
    }
    }
    return {};
}

QString RestoreBackupText(const CPasswordFile& file) {
    using EKind = CStoreFailure::EKind;
    const EKind eKind = file.GetLastFailure().m_eKind;
    // Only these kinds suggest damaged contents; others, such as CannotOpen or StoreBusy, offer no
    // restore.
    const bool bDamaged = eKind == EKind::EndOfData || eKind == EKind::FormatError ||
                          eKind == EKind::TooDeep || eKind == EKind::CannotRead;
    const std::string strBackup = file.FindBackup();
    if (!file.IsLoadFailed() || !bDamaged || strBackup.empty()) {
        return {};
    }
    const std::string strStore = file.GetTargetPath();
    const std::string strDamaged = strStore + ".damaged";
    // The order matters: the first cp keeps the damaged store under its .damaged name before the
    // second overwrites it with the backup.
    const QString strCommands =
        QStringLiteral("cp %1 %2\ncp %3 %1")
            .arg(ShellWord(strStore), ShellWord(strDamaged), ShellWord(strBackup));
    return LoadString(IDS_STORE_RESTORE_BACKUP)
        .arg(PathText(strBackup), PathText(strDamaged), strCommands);
}
