#pragma once

// The invisible host (IDD_WARDEN): the application's main window, whose only work is to
// run the main window modally while it initialises (through the runner it is given), and
// to end before it is ever shown.
#include "app/mainwindowrunner.h"
#include "framework/dialogbase.h"

#include <string>

class CAppSetting;

class CWardenDlg : public CDialogBase {
    Q_OBJECT

public:
    CWardenDlg(CAppSetting& setting, MainWindowRunner runMainWindow, QWidget* pParent = nullptr);

    bool OnInitDialog() override;

    // The main window's result: IDOK after an exit, IDCANCEL when the start-up dialog
    // was left without a key.
    int m_nMainResult = 0;
    // Another store file than default.dat beside the executable (tests), empty for that.
    std::string m_strStorePath;

private:
    CAppSetting& m_setting;
    MainWindowRunner m_runMainWindow;
};
