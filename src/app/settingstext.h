#pragma once

// What the settings file's reading and saving tell the user, worded from the string table.

#include <QString>

class CAppSetting;

// The one line for standard error when Load did not read the file: its path and the reason,
// and that the defaults are used and the file is left alone.
QString SettingsNotReadText(const CAppSetting& setting);
// The message after a save that kept another writer's file as a conflict copy (empty when
// the last save kept none).
QString SettingsConflictText(const CAppSetting& setting);
// The message after a failed save: that it failed, the path, and the reason when there is
// one worth naming.
QString SettingsSaveFailedText(const CAppSetting& setting);
