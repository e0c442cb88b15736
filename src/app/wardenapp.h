#pragma once

// The application object: warns when another instance runs, fixes the settings file's
// path, loads the settings and writes them straight back, and runs the invisible host
// that runs the main window.
#include "app/appsetting.h"
#include "platform/singleinstance.h"

#include <string>

class CWardenApp {
public:
    // Runs the whole application; returns the process's exit code.
    int Run();

    // The one settings object of the run.
    CAppSetting m_setting;
    // The name of the running-instance marker.
    std::string m_strInstanceName = "TamarelSoftware-Quillet";
    // Whether the host ran (false when the start ended early).
    bool m_bHostRan = false;

    // The settings file: the current folder at start-up plus "/Quillet.ini".
    static std::string GetSettingsPath();

private:
    CSingleInstance m_instance;
};
