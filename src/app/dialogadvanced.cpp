#include "app/dialogadvanced.h"

#include "framework/dataexchange.h"
#include "res/resourceids.h"

CDialogAdvanced::CDialogAdvanced(const CAppSetting& setting, QWidget* pParent)
    : CDialogBase(IDD_ADVANCED, pParent), m_setting(setting) {}

bool CDialogAdvanced::OnInitDialog() {
    // The controls show the settings as they act: a number outside its range in the file
    // acts as the nearest end of the range, and any nonzero flag is on.
    CAppSetting& s = m_setting;
    s.ClipboardSeconds = s.ClipboardSecondsInEffect();
    s.IdleMinutes = s.IdleMinutesInEffect();
    s.LockOnSessionLock = s.LockOnSessionLockInEffect() ? 1 : 0;
    CDialogBase::OnInitDialog();
    return true;
}

void CDialogAdvanced::DoDataExchange(CDataExchange& dx) {
    CDialogBase::DoDataExchange(dx);
    DDX_Text(dx, IDC_GUARD_CLIPBOARD_SECONDS, m_setting.ClipboardSeconds);
    DDV_MinMaxInt(dx, m_setting.ClipboardSeconds, 0, CAppSetting::kMaxClipboardSeconds);
    DDX_Text(dx, IDC_GUARD_IDLE_MINUTES, m_setting.IdleMinutes);
    DDV_MinMaxInt(dx, m_setting.IdleMinutes, 0, CAppSetting::kMaxIdleMinutes);
    DDX_Check(dx, IDC_GUARD_SESSION_LOCK, m_setting.LockOnSessionLock);
    DDX_Check(dx, IDC_SEAL_STORE, m_bSealStore);
}
