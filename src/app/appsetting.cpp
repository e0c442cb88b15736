#include "app/appsetting.h"

#include "platform/profilefile.h"

namespace {

struct SSettingKey {
    int CAppSetting::*pField;
    const char* pszSection;
    const char* pszKey;
    int nDefault;
};

// The settings file's layout, in the order the keys are written. The names are spelled
// as earlier versions wrote them ("MassterKey", "Alfa"), so existing files keep working.
const SSettingKey kKeys[] = {
    {&CAppSetting::TopMost, "MainDialog", "TopMost", 1},
    {&CAppSetting::TaskBar, "MainDialog", "TaskBar", 0},
    {&CAppSetting::InitShow, "MainDialog", "InitShow", 0},
    {&CAppSetting::HalfTone, "MainDialogDeactive", "HalfTone", 0},
    {&CAppSetting::Alfa, "MainDialogDeactive", "Alfa", 0},
    {&CAppSetting::Shrink, "MainDialogDeactive", "Shrink", 0},
    {&CAppSetting::Asked, "MassterKey", "Asked", 1},
    {&CAppSetting::DataType, "Hide", "DataType", 1},
};

} // namespace

void CAppSetting::Load() {
    CProfileFile profile;
    profile.Read(m_strPath); // an unreadable file reads as empty: every key its default
    for (const SSettingKey& key : kKeys) {
        this->*key.pField = profile.GetInt(key.pszSection, key.pszKey, key.nDefault);
    }
    if (!profile.GetString("Update", "Host", m_strHost)) {
        m_strHost.clear();
    }
}

bool CAppSetting::Save() {
    CProfileFile profile;
    if (!profile.Read(m_strPath)) {
        return false; // rewriting an unreadable file would drop its other lines
    }
    for (const SSettingKey& key : kKeys) {
        profile.SetInt(key.pszSection, key.pszKey, this->*key.pField);
    }
    return profile.Write(m_strPath);
}
