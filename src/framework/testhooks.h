#pragma once

// Hooks that let headless tests drive modal runs, message boxes and the outside world.

#include <functional>

class CDialogBase;

// Receives every dialog run with DoModal, after OnInitDialog, while it is shown. The
// dialog's result is the code given to EndDialog during the handler, else the handler's
// return value. nullptr runs dialogs for real.
using ModalHandler = std::function<int(CDialogBase& dlg)>;
void SetModalHandler(ModalHandler handler);
bool HasModalHandler();
int RunModalHandler(CDialogBase& dlg);

// Resets every hook (modal runs, message boxes and their record, services, tray icon
// factory) when it goes out of scope.
class CTestHooksGuard {
public:
    CTestHooksGuard();
    ~CTestHooksGuard();
    CTestHooksGuard(const CTestHooksGuard&) = delete;
    CTestHooksGuard& operator=(const CTestHooksGuard&) = delete;
};

// What CTestHooksGuard does, also callable directly.
void ResetTestHooks();
