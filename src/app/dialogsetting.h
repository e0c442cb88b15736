#pragma once

// The settings dialog (IDD_SETTING): always on top, taskbar button, translucency while inactive
// with its opacity in percent, when the master key is asked, and which data fields are
// masked. The caller copies the settings in before the run and back after OK.
#include "framework/dialogbase.h"

class CDialogSetting : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogSetting(QWidget* pParent = nullptr);

    int m_nTopMost = 0;  // check box IDC_SET_TOPMOST
    int m_nTaskBar = 0;  // check box IDC_SET_TASKBAR
    int m_nHalfTone = 0; // check box IDC_SET_HALFTONE
    int m_nAlfa = 0;     // edit IDC_SET_ALFA, 0 to 100
    int m_nAsked = 0;    // radios IDC_SET_ASKED_*
    int m_nDataType = 0; // radios IDC_SET_HIDE_*

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void OnHalfTone();
};
