// The find window's place: beside the main window, else wherever it leaves the panel clear.

#include "mainwnd/findplacement.h"

#include <algorithm>
#include <array>

namespace {

// The start of a span of nLength within [nLow, nHigh], as near nWanted as it allows; the
// span is cut to the room when it is longer.
int ClampStart(int nWanted, int nLength, int nLow, int nHigh) {
    return std::max(nLow, std::min(nWanted, nHigh - nLength + 1));
}

// A room of the screen the find may fill, and where in it the find sits.
struct SRoom {
    QRect rc;         // the room
    bool bFromRight;  // against the room's right edge (else its left one)
    bool bFromBottom; // against the room's bottom edge (else its top one)
};

// The find's frame in the room: of size sz (cut to the room), aligned with the owner's top
// or left edge where the room allows, else against the room's edge named by the room.
QRect PlaceIn(const SRoom& room, const QRect& rcOwner, QSize sz, bool bBeside) {
    sz = sz.boundedTo(room.rc.size());
    int nX = 0;
    int nY = 0;
    if (bBeside) {
        nX = room.bFromRight ? room.rc.right() - sz.width() + 1 : room.rc.left();
        nY = ClampStart(rcOwner.top(), sz.height(), room.rc.top(), room.rc.bottom());
    } else {
        nX = ClampStart(rcOwner.left(), sz.width(), room.rc.left(), room.rc.right());
        nY = room.bFromBottom ? room.rc.bottom() - sz.height() + 1 : room.rc.top();
    }
    return QRect(QPoint(nX, nY), sz);
}

} // namespace

std::optional<QRect> PlaceFindWindow(const QRect& rcScreen, const QRect& rcOwner,
                                     const QRect& rcPanel, const QSize& szFind,
                                     const QSize& szLeast) {
    if (rcScreen.isEmpty() || szFind.isEmpty()) {
        return std::nullopt;
    }
    const int nTop = rcScreen.top();
    const int nBottom = rcScreen.bottom();
    const int nLeft = rcScreen.left();
    const int nRight = rcScreen.right();
    // Side rooms are the screen's full height; rooms below and above its full width.
    const auto column = [&](int nFrom, int nTo) {
        return QRect(QPoint(nFrom, nTop), QPoint(nTo, nBottom));
    };
    const auto row = [&](int nFrom, int nTo) {
        return QRect(QPoint(nLeft, nFrom), QPoint(nRight, nTo));
    };
    struct SCandidate {
        SRoom room;
        bool bBeside; // left or right of something: aligned with the owner's top
    };
    const std::array<SCandidate, 6> candidates = {{
        {{column(rcOwner.right() + 1, nRight), false, false}, true},
        {{column(nLeft, rcOwner.left() - 1), true, false}, true},
        // Over the tree: from the screen's edge, so that it covers as little as it can.
        {{column(nLeft, rcPanel.left() - 1), false, false}, true},
        {{column(rcPanel.right() + 1, nRight), true, false}, true},
        {{row(rcOwner.bottom() + 1, nBottom), false, false}, false},
        {{row(nTop, rcOwner.top() - 1), false, true}, false},
    }};
    const QSize szWhole = szFind.boundedTo(rcScreen.size());
    for (const SCandidate& c : candidates) {
        const QRect& rc = c.room.rc;
        if (rc.width() >= szWhole.width() && rc.height() >= szWhole.height()) {
            return PlaceIn(c.room, rcOwner, szWhole, c.bBeside);
        }
    }
    std::optional<QRect> best;
    long long nBestArea = 0;
    for (const SCandidate& c : candidates) {
        const QRect& rc = c.room.rc;
        if (rc.width() < szLeast.width() || rc.height() < szLeast.height()) {
            continue;
        }
        const QRect rcFind = PlaceIn(c.room, rcOwner, szWhole, c.bBeside);
        const long long nArea = static_cast<long long>(rcFind.width()) * rcFind.height();
        if (nArea > nBestArea) {
            nBestArea = nArea;
            best = rcFind;
        }
    }
    return best;
}
