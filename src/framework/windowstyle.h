#pragma once

// Window behaviours that Qt does not toggle in place.

class QWidget;

// Keeps the window above the others (or not) without re-creating its native window.
void SetStayOnTop(QWidget* pWidget, bool bOnTop);
bool IsStayOnTop(const QWidget* pWidget);
// Shows or hides the window's taskbar button (the skip-taskbar state on X11).
void SetTaskbarButton(QWidget* pWidget, bool bShow);
// The state last set with SetTaskbarButton (true when never set).
bool HasTaskbarButton(const QWidget* pWidget);
