#pragma once

// The seam that lets headless tests drive modal runs: a handler for dialogs and the
// fallback for runs nobody answers. Message boxes and services have their own Set...()
// hooks (messagebox.h, services.h); the fakes that use them live with the tests.

#include <QString>
#include <functional>

class CDialogBase;
class QMenu;
class QPoint;

// Receives every dialog run with DoModal, after OnInitDialog, while it is shown. The
// dialog's result is the code given to EndDialog during the handler, else the handler's
// return value. nullptr runs dialogs for real.
using ModalHandler = std::function<int(CDialogBase& dlg)>;
void SetModalHandler(ModalHandler handler);
bool HasModalHandler();
int RunModalHandler(CDialogBase& dlg);

// Receives every popup menu shown with TrackPopupMenu, with its point on the screen, while
// it would be open; the handler may trigger one of its actions. nullptr shows popups for
// real.
using PopupMenuHandler = std::function<void(QMenu& menu, const QPoint& ptScreen)>;
void SetPopupMenuHandler(PopupMenuHandler handler);
bool HasPopupMenuHandler();
void RunPopupMenuHandler(QMenu& menu, const QPoint& ptScreen);

// For test programs: a modal run or message box that no handler answers would wait for a
// user who is not there. With the fallback on, it returns at once (a dialog with IDCANCEL,
// a message box with its Cancel or only button, a popup menu with nothing chosen), is reported on
// stderr and counted, so the test can fail instead of hanging. Resetting the tests' hooks leaves
// this switch alone.
void SetHeadlessFallback(bool bOn);
bool HeadlessFallbackActive();
int UnansweredCount();
// For the framework's own test of the fallback.
void SetUnansweredCount(int nCount);
// Counts and reports one unanswered run; returns nResult.
int NoteUnanswered(const QString& strWhat, int nResult);
