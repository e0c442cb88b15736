#pragma once

// The advanced settings dialog (IDD_ADVANCED, "詳細設定"): one group box per topic. It takes
// the application's settings whole and, after OK, gives them back with the user's choices
// (GetSetting); the keys it does not show pass through unchanged.
#include "app/appsetting.h"
#include "framework/dialogbase.h"

class CDialogAdvanced : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogAdvanced(const CAppSetting& setting, QWidget* pParent = nullptr);

    // The settings as the controls left them after OK; as given before that.
    const CAppSetting& GetSetting() const { return m_setting; }

    // Whether the store is sealed (check box IDC_SEAL_STORE): set before the dialog runs,
    // read after OK. A property of the store rather than a setting, so not in m_setting.
    int m_bSealStore = 0;

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    // ClipboardSeconds: edit IDC_GUARD_CLIPBOARD_SECONDS; IdleMinutes: edit
    // IDC_GUARD_IDLE_MINUTES; LockOnSessionLock: check box IDC_GUARD_SESSION_LOCK.
    CAppSetting m_setting;
};
