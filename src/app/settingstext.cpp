/*
 * Turns the outcome that CAppSetting recorded for its last load or save into text for the user.
 * The functions only read that object, so they have to be called before another load or save
 * changes it. Reasons come from the string table or, for system errors, from strerror.
 */
#include "app/settingstext.h"

#include "app/appsetting.h"
#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <QFile>
#include <cstring>

namespace {

QString PathText(const std::string& strPath) {
    // Paths are held as bytes in the file system's encoding, so they are decoded as file names.
    return QFile::decodeName(QByteArray::fromStdString(strPath));
}

QString ReadFailureText(const CAppSetting& setting) {
    switch (setting.GetReadFailure()) {
    case CProfileFile::EReadFailure::NotRegularFile:
        return LoadString(IDS_SETTINGS_REASON_NOT_FILE);
    case CProfileFile::EReadFailure::TooLarge:
        return LoadString(IDS_SETTINGS_REASON_TOO_LARGE)
            .arg(static_cast<qulonglong>(CProfileFile::kMaxSize));
    // The cases above have a wording of their own; the rest are explained by the errno of the
    // read.
    default:
        return QString::fromLocal8Bit(std::strerror(setting.GetReadErrno()));
    }
}

} // namespace

QString SettingsNotReadText(const CAppSetting& setting) {
    // One arg() call fills both places, so a "%2" within the path is not taken for the reason's
    // place.
    return LoadString(IDS_SETTINGS_NOT_READ)
        .arg(PathText(setting.m_strPath), ReadFailureText(setting));
}

QString SettingsConflictText(const CAppSetting& setting) {
    if (setting.GetConflictCopy().empty()) {
        return QString();
    }
    return LoadString(IDS_SETTINGS_CONFLICT).arg(PathText(setting.GetConflictCopy()));
}

QString SettingsSaveFailedText(const CAppSetting& setting) {
    QString strText = LoadString(IDS_SETTINGS_SAVE_FAILED).arg(PathText(setting.m_strPath));
    // Each reason is filled in before it is appended, so a "%1" in the path stays as it is.
    switch (setting.GetSaveFailure()) {
    case CAppSetting::ESaveFailure::NotLoaded:
        strText += QLatin1Char('\n') + LoadString(IDS_SETTINGS_LEFT_ALONE);
        break;
    // The obstacle was in reading, so the read's reason is given, not the save's errno.
    case CAppSetting::ESaveFailure::Unreadable:
        strText += QLatin1Char('\n') + ReadFailureText(setting);
        break;
    case CAppSetting::ESaveFailure::Write:
        strText += QLatin1Char('\n') +
                   LoadString(IDS_SETTINGS_REASON_WRITE)
                       .arg(QString::fromLocal8Bit(std::strerror(setting.GetSaveErrno())));
        break;
    case CAppSetting::ESaveFailure::FolderRefusesNewFiles:
        strText += QLatin1Char('\n') +
                   LoadString(IDS_SETTINGS_REASON_FOLDER_REFUSES)
                       .arg(QString::fromLocal8Bit(std::strerror(setting.GetSaveErrno())));
        break;
    case CAppSetting::ESaveFailure::ConflictCopy:
        strText += QLatin1Char('\n') +
                   LoadString(IDS_SETTINGS_CONFLICT_NOT_KEPT)
                       .arg(QString::fromLocal8Bit(std::strerror(setting.GetSaveErrno())));
        break;
    default:
        break;
    }
    return strText;
}
