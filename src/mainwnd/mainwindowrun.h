#pragma once

// The one way to run the main window, handed to the application as its MainWindowRunner
// (main() and the tests of the whole application).
#include <string>

class CAppSetting;

// Runs CMainDialog modally over the settings, with another store file than default.dat
// when strStorePath is not empty; returns the dialog's result, IDABORT when the store did not
// load.
int RunMainWindow(CAppSetting& setting, const std::string& strStorePath);
