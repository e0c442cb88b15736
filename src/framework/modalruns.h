#pragma once

// Every modal run in progress, the innermost last: the dialogs' runs, the message boxes and
// the file chooser. A lock ends, as cancelled, the runs that began inside the main window's
// own run, and leaves alone the runs around it (the application's hidden owner dialog).

#include <functional>

class QWidget;

class CModalRun {
public:
    // pWindow names the run (a box answered by a test's handler has none); cancel ends the
    // run as cancelled, and is called at most once.
    CModalRun(const QWidget* pWindow, std::function<void()> cancel);
    ~CModalRun();
    CModalRun(const CModalRun&) = delete;
    CModalRun& operator=(const CModalRun&) = delete;

    const QWidget* Window() const { return m_pWindow; }
    bool IsCancelled() const { return m_bCancelled; }
    void Cancel();

private:
    const QWidget* m_pWindow;
    std::function<void()> m_cancel;
    bool m_bCancelled = false;
};

// Cancels, innermost first, every run that began after pOuter's run (every run when pOuter
// is in none). Returns how many of them are still in progress: a cancelled run ends when
// the event loop unwinds back to its caller.
int CancelModalRunsInside(const QWidget* pOuter);
