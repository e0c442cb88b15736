#pragma once

// Every modal run in progress, the innermost last: the dialogs' runs, the message boxes, the
// file chooser and the waits of a dialog's set-up (the update check's request). A lock or an
// end of the run ends, as cancelled, the runs that began inside the main window's own run,
// and leaves alone the runs around it (the application's hidden owner dialog).

#include <functional>

class QObject;
class QWidget;

class CModalRun {
public:
    // pWindow names the run (a box answered by a test's handler has none); cancel ends the
    // run as cancelled, and is called at most once. A run that begins inside a held run
    // (HoldModalRunsInside) is cancelled as it begins, without a call of cancel: its owner
    // looks at IsCancelled before it shows anything.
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

// While pOuter is held, every run that begins inside its run is cancelled as it begins, so
// that code unwinding from a cancelled run cannot open another question. Holds on one
// window count: each Hold takes one Release.
void HoldModalRunsInside(const QWidget* pOuter);
void ReleaseModalRunsInside(const QWidget* pOuter);

// Calls done once, from the event loop (never inside the run that ends), as soon as no run
// inside pOuter's is in progress; at the next turn of the loop when none is now. Nothing is
// called when pContext is destroyed first.
void AfterModalRunsInside(const QWidget* pOuter, QObject* pContext, std::function<void()> done);
