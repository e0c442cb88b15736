// The main window's place across a stay in the notification area.

#include "mainwnd/windowplace.h"

#include <algorithm>

namespace {

// The piece of the title bar the user needs on a screen to take hold of the window.
constexpr int kGripWidth = 32;
constexpr int kGripHeight = 8;
// The top of a window whose frame has no title bar (no window manager draws one).
constexpr int kBarelessTitle = 16;

} // namespace

SWindowPlace WindowPlaceOn(const SScreenArea& screen, const QRect& rcFrame, const QRect& rcClient) {
    SWindowPlace place;
    place.m_strScreen = screen.m_strName;
    place.m_ptOffset = rcFrame.topLeft() - screen.m_rcGeometry.topLeft();
    place.m_szFrame = rcFrame.size();
    place.m_nTitleHeight = std::max(0, rcClient.top() - rcFrame.top());
    return place;
}

std::optional<QPoint> ReturnPosition(const SWindowPlace& place,
                                     const std::vector<SScreenArea>& screens) {
    const auto itScreen =
        std::find_if(screens.begin(), screens.end(), [&](const SScreenArea& screen) {
            return screen.m_strName == place.m_strScreen;
        });
    if (itScreen == screens.end() || place.m_szFrame.isEmpty()) {
        return std::nullopt;
    }
    const QPoint pt = itScreen->m_rcGeometry.topLeft() + place.m_ptOffset;
    const int nTitle = place.m_nTitleHeight > 0 ? place.m_nTitleHeight : kBarelessTitle;
    const QRect rcTitle(pt,
                        QSize(place.m_szFrame.width(), std::min(nTitle, place.m_szFrame.height())));
    const QSize szGrip(std::min(kGripWidth, rcTitle.width()),
                       std::min(kGripHeight, rcTitle.height()));
    for (const SScreenArea& screen : screens) {
        const QRect rcGrip = rcTitle & screen.m_rcAvailable;
        if (rcGrip.width() >= szGrip.width() && rcGrip.height() >= szGrip.height()) {
            return pt;
        }
    }
    return std::nullopt;
}
