#pragma once

// The settings dialog (139): always on top, taskbar button, translucency while inactive
// with its opacity in percent, when the master key is asked, and which data fields are
// masked. The caller copies the settings in before the run and back after OK.
#include "framework/dialogbase.h"

class CDialogSetting : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogSetting(QWidget* pParent = nullptr);

    int m_nTopMost = 0;  // check box 1042
    int m_nTaskBar = 0;  // check box 1043
    int m_nHalfTone = 0; // check box 1054
    int m_nAlfa = 0;     // edit 1056, 0 to 100
    int m_nAsked = 0;    // radios 1046, 1048
    int m_nDataType = 0; // radios 1049, 1050, 1051

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void OnHalfTone();
};
