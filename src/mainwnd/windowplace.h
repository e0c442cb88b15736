#pragma once

// Where the main window comes back from the notification area: where it was when it hid,
// on the same screen, as long as that screen is still there and the user can still grab
// the window's title bar there; otherwise nowhere in particular, and the window is centred
// as at start-up.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

// A screen as the window system has it now; rectangles are in the virtual desktop.
struct SScreenArea {
    QString m_strName;   // the screen's name (its output's), which outlives a new layout
    QRect m_rcGeometry;  // the whole screen
    QRect m_rcAvailable; // without the panels and docks
};

// The window's place when it hid.
struct SWindowPlace {
    QString m_strScreen;    // the screen it was on
    QPoint m_ptOffset;      // its frame's top-left corner, from that screen's top-left corner
    QSize m_szFrame;        // its frame's size (the window manager's title and border included)
    int m_nTitleHeight = 0; // the frame's part above the window's contents: the title bar
};

// The place of a window whose frame (rcFrame) and contents (rcClient), global rectangles,
// are on the screen.
SWindowPlace WindowPlaceOn(const SScreenArea& screen, const QRect& rcFrame, const QRect& rcClient);

// The frame's top-left corner to come back at: the same place on the same screen (found by
// its name, wherever the screen now lies in the virtual desktop), provided that a piece of
// the title bar there of at least 32 × 8 pixels (or the whole bar, when smaller) lies
// within the available area of some screen. A window without a title bar of its own counts
// its top 16 pixels as one. Nothing when the screen is gone or the place is off every
// screen: the caller centres the window.
std::optional<QPoint> ReturnPosition(const SWindowPlace& place,
                                     const std::vector<SScreenArea>& screens);
