#pragma once

// The settings dialog (IDD_SETTING): always on top, taskbar button, translucency while inactive
// with its opacity in percent, when the master key is asked, and which data fields are
// masked. It takes the application's settings whole and, after OK, gives them back with the
// user's choices (GetSetting); the keys it does not show pass through unchanged.
#include "app/appsetting.h"
#include "framework/dialogbase.h"

class CDialogSetting : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogSetting(const CAppSetting& setting, QWidget* pParent = nullptr);

    // The settings as the controls left them after OK; as given before that.
    const CAppSetting& GetSetting() const { return m_setting; }

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void OnHalfTone();

    // TopMost, TaskBar and HalfTone: check boxes IDC_SET_TOPMOST, IDC_SET_TASKBAR and
    // IDC_SET_HALFTONE; Alfa: edit IDC_SET_ALFA, 0 to 100; Asked: radios IDC_SET_ASKED_*;
    // DataType: radios IDC_SET_HIDE_*.
    CAppSetting m_setting;
};
