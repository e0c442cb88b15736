#include "app/dialogsetting.h"

#include "framework/dataexchange.h"
#include "res/resourceids.h"

CDialogSetting::CDialogSetting(const CAppSetting& setting, QWidget* pParent)
    : CDialogBase(IDD_SETTING, pParent), m_setting(setting) {
    OnCommand(IDC_SET_HALFTONE, [this] { OnHalfTone(); });
}

bool CDialogSetting::OnInitDialog() {
    // The controls show the settings as they act: the settings file may hold any number,
    // and a check box would show 2 as a third state and other values as clear, which OK
    // would then write back as off. Every nonzero flag is on; DataType masks every field
    // above 1 and none below 1, and Asked asks on showing whenever it is nonzero.
    CAppSetting& s = m_setting;
    s.TopMost = s.TopMost != 0 ? 1 : 0;
    s.TaskBar = s.TaskBar != 0 ? 1 : 0;
    s.HalfTone = s.HalfTone != 0 ? 1 : 0;
    s.Asked = s.Asked != 0 ? 1 : 0;
    s.DataType = s.DataType < 0 ? 0 : s.DataType > 2 ? 2 : s.DataType;
    // Exchange out shows the range prompt at once for an opacity from the file outside 0
    // to 100; OK then needs a value in range.
    CDialogBase::OnInitDialog();
    EnableItem(IDC_SET_ALFA, IsDlgButtonChecked(IDC_SET_HALFTONE) != 0);
    return true;
}

void CDialogSetting::DoDataExchange(CDataExchange& dx) {
    CDialogBase::DoDataExchange(dx);
    DDX_Check(dx, IDC_SET_TOPMOST, m_setting.TopMost);
    DDX_Check(dx, IDC_SET_TASKBAR, m_setting.TaskBar);
    DDX_Check(dx, IDC_SET_HALFTONE, m_setting.HalfTone);
    DDX_Text(dx, IDC_SET_ALFA, m_setting.Alfa);
    DDV_MinMaxInt(dx, m_setting.Alfa, 0, 100);
    DDX_Radio(dx, IDC_SET_ASKED_START, m_setting.Asked);
    DDX_Radio(dx, IDC_SET_HIDE_NONE, m_setting.DataType);
}

void CDialogSetting::OnHalfTone() {
    UpdateData(true);
    EnableItem(IDC_SET_ALFA, IsDlgButtonChecked(IDC_SET_HALFTONE) != 0);
}
