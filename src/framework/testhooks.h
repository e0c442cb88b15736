#pragma once

// Hooks that let headless tests drive modal runs, message boxes and the outside world.

#include <QString>
#include <functional>

class CDialogBase;

// Receives every dialog run with DoModal, after OnInitDialog, while it is shown. The
// dialog's result is the code given to EndDialog during the handler, else the handler's
// return value. nullptr runs dialogs for real.
using ModalHandler = std::function<int(CDialogBase& dlg)>;
void SetModalHandler(ModalHandler handler);
bool HasModalHandler();
int RunModalHandler(CDialogBase& dlg);

// For test programs: a modal run or message box that no handler answers would wait for a
// user who is not there. With the fallback on, it returns at once (a dialog with IDCANCEL,
// a message box with its Cancel or only button), is reported on stderr and counted, so the
// test can fail instead of hanging. CTestHooksGuard leaves this switch alone.
void SetHeadlessFallback(bool bOn);
bool HeadlessFallbackActive();
int UnansweredCount();
// For the framework's own test of the fallback.
void SetUnansweredCount(int nCount);
// Counts and reports one unanswered run; returns nResult.
int NoteUnanswered(const QString& strWhat, int nResult);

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
