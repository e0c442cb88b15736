// The main window's place on its return from the notification area: where it was, on the
// same screen, unless that screen is gone or the place can no longer be grabbed.
#include "mainwnd/windowplace.h"

#include <gtest/gtest.h>

namespace {

// Two screens side by side: a wide one with a panel along its bottom, and a second one.
const SScreenArea kWide{"DP-1", QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1050)};
const SScreenArea kSecond{"HDMI-1", QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)};

// A frame of 600 × 450 with a title bar of 24 pixels, hidden on the screen at the offset.
SWindowPlace PlaceOn(const SScreenArea& screen, QPoint ptOffset, int nTitle = 24) {
    return SWindowPlace{screen.m_strName, ptOffset, QSize(600, 450), nTitle};
}

} // namespace

TEST(WindowPlace, PlaceIsTakenFromTheFrameRelativeToItsScreen) {
    const SWindowPlace place =
        WindowPlaceOn(kSecond, QRect(1950, 40, 600, 474), QRect(1951, 64, 598, 449));
    EXPECT_EQ(place.m_strScreen, "HDMI-1");
    EXPECT_EQ(place.m_ptOffset, QPoint(30, 40));
    EXPECT_EQ(place.m_szFrame, QSize(600, 474));
    EXPECT_EQ(place.m_nTitleHeight, 24);
}

TEST(WindowPlace, ReturnIsWhereItHidUnlessTheScreenIsGoneOrThePlaceCannotBeGrabbed) {
    struct SCase {
        const char* pszWhat;
        SWindowPlace place;
        std::vector<SScreenArea> screens;
        std::optional<QPoint> expected; // nothing: centred
    };
    const SScreenArea secondOnTheLeft{"HDMI-1", QRect(-1280, 0, 1280, 1024),
                                      QRect(-1280, 0, 1280, 1024)};
    const SScreenArea wideShrunk{"DP-1", QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)};
    const std::vector<SScreenArea> both{kWide, kSecond};
    const std::vector<SScreenArea> wideOnly{kWide};
    const SCase cases[] = {
        {"same screen", PlaceOn(kWide, {100, 80}), both, QPoint(100, 80)},
        {"second screen", PlaceOn(kSecond, {80, 100}), both, QPoint(2000, 100)},
        {"second screen moved to the left",
         PlaceOn(kSecond, {80, 100}),
         {kWide, secondOnTheLeft},
         QPoint(-1200, 100)},
        {"second screen unplugged", PlaceOn(kSecond, {80, 100}), wideOnly, std::nullopt},
        {"screen renamed", PlaceOn(kWide, {100, 80}), {kSecond}, std::nullopt},
        {"no screen at all", PlaceOn(kWide, {100, 80}), {}, std::nullopt},
        {"resolution lowered below the place",
         PlaceOn(kWide, {1500, 900}),
         {wideShrunk},
         std::nullopt},
        {"resolution lowered, place still on it",
         PlaceOn(kWide, {100, 80}),
         {wideShrunk},
         QPoint(100, 80)},
        // The title bar's edge pieces: 32 pixels across, 8 down.
        {"32 pixels of the bar at the right edge", PlaceOn(kWide, {1888, 50}), wideOnly,
         QPoint(1888, 50)},
        {"31 pixels of the bar at the right edge", PlaceOn(kWide, {1889, 50}), wideOnly,
         std::nullopt},
        {"32 pixels of the bar at the left edge", PlaceOn(kWide, {-568, 50}), wideOnly,
         QPoint(-568, 50)},
        {"8 pixels of the bar below the top", PlaceOn(kWide, {100, -16}), wideOnly,
         QPoint(100, -16)},
        {"7 pixels of the bar below the top", PlaceOn(kWide, {100, -17}), wideOnly, std::nullopt},
        {"8 pixels of the bar above the panel", PlaceOn(kWide, {100, 1042}), wideOnly,
         QPoint(100, 1042)},
        {"the bar behind the panel", PlaceOn(kWide, {100, 1043}), wideOnly, std::nullopt},
        {"the bar across both screens", PlaceOn(kWide, {1900, 50}), both, QPoint(1900, 50)},
        {"the bar off the first screen, on the second", PlaceOn(kWide, {1950, 50}), both,
         QPoint(1950, 50)},
        {"no title bar: its top 16 pixels count", PlaceOn(kWide, {100, -8}, 0), wideOnly,
         QPoint(100, -8)},
        {"no title bar, 7 pixels on the screen", PlaceOn(kWide, {100, -9}, 0), wideOnly,
         std::nullopt},
        {"far away", PlaceOn(kWide, {-5000, -5000}), both, std::nullopt},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(ReturnPosition(c.place, c.screens), c.expected);
    }
}
