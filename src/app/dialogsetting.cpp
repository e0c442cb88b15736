#include "app/dialogsetting.h"

#include "framework/dataexchange.h"
#include "res/resourceids.h"

CDialogSetting::CDialogSetting(QWidget* pParent) : CDialogBase(IDD_SETTING, pParent) {
    OnCommand(IDC_SET_HALFTONE, [this] { OnHalfTone(); });
}

bool CDialogSetting::OnInitDialog() {
    // The controls show the settings as they act: the settings file may hold any number,
    // and a check box would show 2 as a third state and other values as clear, which OK
    // would then write back as off. Every nonzero flag is on; DataType masks every field
    // above 1 and none below 1, and Asked asks on showing whenever it is nonzero.
    m_nTopMost = m_nTopMost != 0 ? 1 : 0;
    m_nTaskBar = m_nTaskBar != 0 ? 1 : 0;
    m_nHalfTone = m_nHalfTone != 0 ? 1 : 0;
    m_nAsked = m_nAsked != 0 ? 1 : 0;
    m_nDataType = m_nDataType < 0 ? 0 : m_nDataType > 2 ? 2 : m_nDataType;
    // Exchange out shows the range prompt at once for an opacity from the file outside 0
    // to 100; OK then needs a value in range.
    CDialogBase::OnInitDialog();
    EnableItem(IDC_SET_ALFA, IsDlgButtonChecked(IDC_SET_HALFTONE) != 0);
    return true;
}

void CDialogSetting::DoDataExchange(CDataExchange& dx) {
    CDialogBase::DoDataExchange(dx);
    DDX_Check(dx, IDC_SET_TOPMOST, m_nTopMost);
    DDX_Check(dx, IDC_SET_TASKBAR, m_nTaskBar);
    DDX_Check(dx, IDC_SET_HALFTONE, m_nHalfTone);
    DDX_Text(dx, IDC_SET_ALFA, m_nAlfa);
    DDV_MinMaxInt(dx, m_nAlfa, 0, 100);
    DDX_Radio(dx, IDC_SET_ASKED_START, m_nAsked);
    DDX_Radio(dx, IDC_SET_HIDE_NONE, m_nDataType);
}

void CDialogSetting::OnHalfTone() {
    UpdateData(true);
    EnableItem(IDC_SET_ALFA, IsDlgButtonChecked(IDC_SET_HALFTONE) != 0);
}
