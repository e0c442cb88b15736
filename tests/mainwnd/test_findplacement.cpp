// Where the find window goes: beside the main window when the screen has room, else over the
// tree's side, below or above it, cut to the room when nothing holds it whole; never over the
// detail panel.

#include "mainwnd/dialogfind.h"
#include "mainwnd/findplacement.h"
#include "mainwndtest.h"

#include <QScreen>
#include <gtest/gtest.h>

namespace {

// A main window of 700 × 560 whose panel takes its right part (x 240 to 689 of it, y 30 to
// 549), as the real one does; the find's frame 380 × 400, cut to no less than 200 × 200.
constexpr QSize kOwner(700, 560);
const QSize kFind(380, 400);
const QSize kLeast(200, 200);

QRect Owner(int nX, int nY) {
    return QRect(QPoint(nX, nY), kOwner);
}

QRect PanelOf(const QRect& rcOwner) {
    return QRect(rcOwner.left() + 240, rcOwner.top() + 30, 450, 520);
}

QRect Centred(const QRect& rcScreen) {
    return Owner(rcScreen.left() + (rcScreen.width() - kOwner.width()) / 2,
                 rcScreen.top() + (rcScreen.height() - kOwner.height()) / 2);
}

struct SCase {
    const char* pszWhat;
    QRect rcScreen;
    QRect rcOwner;
    std::optional<QRect> expected;
};

} // namespace

TEST(FindPlacement, TableOfScreensAndWindows) {
    const QRect full(0, 0, 1920, 1080);
    const QRect wide(0, 0, 1280, 800);
    const QRect small(0, 0, 1024, 768);
    const QRect tall(0, 0, 1024, 1200);
    const QRect second(1920, 0, 1280, 800);
    const SCase cases[] = {
        {"1920x1080, centred: on the right", full, Centred(full), QRect(1310, 260, 380, 400)},
        {"at the right edge: on the left", full, Owner(1220, 100), QRect(840, 100, 380, 400)},
        {"1280x800, centred: over the tree from the screen's edge", wide, Centred(wide),
         QRect(0, 120, 380, 400)},
        {"1024x768, centred: over the tree", small, Centred(small), QRect(0, 104, 380, 400)},
        {"low on the screen: kept on it", wide, Owner(290, 300), QRect(0, 300, 380, 400)},
        {"lower still: its bottom at the screen's", wide, Owner(290, 500), QRect(0, 400, 380, 400)},
        {"at the left edge of a tall screen: below", tall, Owner(0, 0), QRect(0, 560, 380, 400)},
        {"at its bottom: above", tall, Owner(0, 640), QRect(0, 240, 380, 400)},
        {"no room whole: right of the panel, cut to it", small, Owner(0, 0),
         QRect(690, 0, 334, 400)},
        {"800x600: the tree's side, cut to it", QRect(0, 0, 800, 600), Owner(50, 20),
         QRect(0, 20, 290, 400)},
        {"too small for the least find: nothing", QRect(0, 0, 640, 480), Owner(-60, -40),
         std::nullopt},
        {"a second screen to the right: its own edge", second, Centred(second),
         QRect(1920, 120, 380, 400)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const QRect rcPanel = PanelOf(c.rcOwner);
        const std::optional<QRect> got =
            PlaceFindWindow(c.rcScreen, c.rcOwner, rcPanel, kFind, kLeast);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
            EXPECT_FALSE(got->intersects(rcPanel));
            EXPECT_TRUE(c.rcScreen.contains(*got));
        }
    }
}

// Wherever the main window stands on the screens of 1280 × 800 and 1024 × 768 (partly off
// them too), the find is on the screen and off the panel, and as large as it was built
// wherever a room holds it.
TEST(FindPlacement, NeverOverThePanelWhereverTheMainWindowIs) {
    for (const QRect& rcScreen : {QRect(0, 0, 1280, 800), QRect(0, 0, 1024, 768)}) {
        for (int nX = -200; nX <= rcScreen.width() - 500; nX += 37) {
            for (int nY = -40; nY <= rcScreen.height() - 200; nY += 41) {
                const QRect rcOwner = Owner(nX, nY);
                const QRect rcPanel = PanelOf(rcOwner);
                SCOPED_TRACE(testing::Message() << rcScreen.width() << "x" << rcScreen.height()
                                                << " owner at " << nX << "," << nY);
                const std::optional<QRect> got =
                    PlaceFindWindow(rcScreen, rcOwner, rcPanel, kFind, kLeast);
                ASSERT_TRUE(got.has_value());
                EXPECT_FALSE(got->intersects(rcPanel));
                EXPECT_TRUE(rcScreen.contains(*got));
                EXPECT_GE(got->width(), kLeast.width());
                EXPECT_GE(got->height(), kLeast.height());
            }
        }
    }
}

// On the real window of the headless screen (narrower than the main window and the find side
// by side), the find opens off the panel and on the screen, cut to the room it has.
TEST_F(CMainWindowTest, TheFindOpensOffThePanel) {
    MakeOneItemStore();
    Run([&](CMainDialog& dlg) {
        const QRect rcScreen = dlg.screen()->availableGeometry();
        dlg.move(rcScreen.left() + (rcScreen.width() - dlg.frameGeometry().width()) / 2, dlg.y());
        ASSERT_TRUE(dlg.ChooseMenuCommand(ID_ITEM_FIND));
        CDialogFind* pFind = dlg.GetFind();
        ASSERT_NE(pFind, nullptr);
        const QWidget* pPanel = dlg.GetDlgItem(IDC_PANEL_FRAME);
        const QRect rcPanel(pPanel->mapToGlobal(QPoint(0, 0)), pPanel->size());
        SCOPED_TRACE(testing::Message() << "screen " << rcScreen.width() << "x" << rcScreen.height()
                                        << ", main window at " << dlg.frameGeometry().x());
        EXPECT_FALSE(pFind->frameGeometry().intersects(rcPanel));
        EXPECT_TRUE(rcScreen.contains(pFind->frameGeometry()));
        // Whatever it was cut to, its controls stay inside it.
        for (const int nId : {IDC_FIND_TEXT, IDC_FIND_COUNT, IDC_FIND_LIST}) {
            EXPECT_TRUE(pFind->ClientArea()->rect().contains(pFind->GetDlgItem(nId)->geometry()))
                << nId;
        }
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}
