#pragma once

// Window behaviours that Qt does not toggle in place, and the frame of a dialog.

#include <QtCore/qnamespace.h>

class QWidget;

// Keeps the window above the others (or not) without re-creating its native window.
void SetStayOnTop(QWidget* pWidget, bool bOnTop);
bool IsStayOnTop(const QWidget* pWidget);
// Shows or hides the window's taskbar button (the skip-taskbar state on X11).
void SetTaskbarButton(QWidget* pWidget, bool bShow);
// The state last set with SetTaskbarButton (true when never set).
bool HasTaskbarButton(const QWidget* pWidget);

// The frame of a dialog as its template asks for it: a fixed-size frame with a caption,
// and the system menu with its close box only when the template has a system menu. No
// template has a minimize or maximize box.
Qt::WindowFlags FrameFlags(bool bSysMenu);

// The window manager's Motif hints (_MOTIF_WM_HINTS) for a frame: which functions it offers
// and which decorations it draws.
struct SMotifHints {
    enum : unsigned { kFunctions = 1u << 0, kDecorations = 1u << 1 };
    enum : unsigned {
        kFuncResize = 1u << 1,
        kFuncMove = 1u << 2,
        kFuncMinimize = 1u << 3,
        kFuncMaximize = 1u << 4,
        kFuncClose = 1u << 5
    };
    enum : unsigned {
        kDecorBorder = 1u << 1,
        kDecorResizeHandle = 1u << 2,
        kDecorTitle = 1u << 3,
        kDecorMenu = 1u << 4,
        kDecorMinimize = 1u << 5,
        kDecorMaximize = 1u << 6
    };
    unsigned nFlags = 0;
    unsigned nFunctions = 0;
    unsigned nDecorations = 0;
    bool operator==(const SMotifHints&) const = default;
};
// Exactly what the flags ask for: Qt itself always adds resizing, and offers every
// function when a window has no close button.
SMotifHints MotifHintsFor(Qt::WindowFlags flags);

// Gives a top-level window the frame of these flags (as FrameFlags makes them) and keeps
// it: the window manager's hints are written again whenever the window is shown or its
// flags change, and a window without a minimize box does not stay minimized (some window
// managers offer the button whatever the hints say).
void SetFrameStyle(QWidget* pWidget, Qt::WindowFlags flags);

// Modal runs block their owner window (and its owners) only, never the whole application:
// the notification-area icon has a window of its own and takes clicks while any dialog is
// open. A dialog without a parent is owned by the innermost modal dialog shown, else by the
// active window, as on the original platform. Call before the run's first show.
void PrepareModalRun(QWidget* pDialog);
// The window a parentless dialog shown now would belong to; null for none.
QWidget* DefaultModalOwner(const QWidget* pExcept = nullptr);
