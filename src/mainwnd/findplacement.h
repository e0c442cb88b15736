#pragma once

// Where the find window goes on the screen: never over the main window's detail panel, whose
// buttons (ロック, 開く, コピー) the user reaches for while the find is open.

#include <QRect>
#include <QSize>
#include <optional>

// All rectangles are global and are those of frames (the window manager's title and border
// included): rcScreen the screen's available area, rcOwner the main window, rcPanel its
// detail panel; szFind the find window's frame as built, szLeast the smallest frame it may be
// cut to. In this order, the first that fits whole:
//   beside the main window, on the right, else on the left;
//   over the tree's side of the main window (the room left of the panel, from the screen's
//   edge), else the room right of the panel;
//   below the main window, else above it;
// else the largest of those rooms that holds at least szLeast, the find cut to it. Nothing
// when none does (a screen too small for the find beside the panel). Each place keeps to the
// screen, aligned with the main window's top (or left) edge where the screen allows.
std::optional<QRect> PlaceFindWindow(const QRect& rcScreen, const QRect& rcOwner,
                                     const QRect& rcPanel, const QSize& szFind,
                                     const QSize& szLeast);
