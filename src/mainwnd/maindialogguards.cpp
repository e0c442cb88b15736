// The guards: clearing the clipboard after a copy, locking after idle time and when the
// desktop session locks or the machine sleeps.

#include "mainwnd/maindialog.h"

// Nothing yet: the settings are read and written, the guards follow.
void CMainDialog::ApplyGuardSettings() {}
