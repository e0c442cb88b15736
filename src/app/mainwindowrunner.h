#pragma once

// How the host runs the main window. The application sits below the main window (app/ does
// not include mainwnd/), so it does not know the window's class: main() hands it this.
#include <functional>
#include <string>

class CAppSetting;

// Runs the main window modally with the run's settings and, when strStorePath is not empty,
// that store file instead of default.dat beside the executable (tests). Returns IDOK after an
// exit, IDCANCEL when the start-up dialog was left without a key, IDABORT when the store did
// not load (damaged or unreadable) and the run ended without it.
using MainWindowRunner = std::function<int(CAppSetting& setting, const std::string& strStorePath)>;
