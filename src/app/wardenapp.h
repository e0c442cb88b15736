#pragma once

// The application object: warns when another instance runs, fixes the settings file's
// path, loads the settings and writes them straight back, and runs the invisible host
// that runs the main window.
#include "app/appsetting.h"
#include "app/mainwindowrunner.h"
#include "platform/singleinstance.h"

#include <string>

class CWardenApp {
public:
    // runMainWindow runs the main window (RunMainWindow of mainwnd/, handed over by main()).
    explicit CWardenApp(MainWindowRunner runMainWindow);

    // The process's exit code when the store could not be read (damaged or unreadable).
    static constexpr int kExitStoreRefused = 1;

    // Runs the whole application; returns the process's exit code: 0, or kExitStoreRefused.
    int Run();

    // The one settings object of the run.
    CAppSetting m_setting;
    // The name of the running-instance marker.
    std::string m_strInstanceName = "TamarelSoftware-Quillet";
    // Another store file than default.dat beside the executable (tests), empty for that.
    std::string m_strStorePath;
    // Whether the host ran (false when the start ended early), and the main window's
    // result: IDOK after an exit, IDCANCEL when the start-up dialog was left, IDABORT when
    // the store could not be read.
    bool m_bHostRan = false;
    int m_nMainResult = 0;

    // The settings file: the current folder at start-up plus "/Quillet.ini"; for an
    // installed program, Quillet.ini in the user's configuration folder (CInstallLayout).
    static std::string GetSettingsPath();

private:
    MainWindowRunner m_runMainWindow;
    CSingleInstance m_instance;
};
