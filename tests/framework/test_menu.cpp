// Menus from templates: the menu bar of a dialog, enabling by command, command dispatch,
// and popups.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "../support/testservices.h"
#include "testtemplates.h"

namespace {

class MenuBar : public testing::Test {
protected:
    void SetUp() override { RegisterMenuTemplate(TestMenu()); }
    CTestHooksGuard m_guard;
};

TEST_F(MenuBar, MenuBarFollowsTheTemplate) {
    CDialogBase dlg(MenuDialogTemplate());
    QMenuBar* pBar = dlg.GetMenuBar();
    ASSERT_NE(pBar, nullptr);
    const QList<QAction*> tops = pBar->actions();
    ASSERT_EQ(tops.size(), 2);
    EXPECT_EQ(tops[0]->text(), QStringLiteral("ファイル"));
    const QList<QAction*> file = tops[0]->menu()->actions();
    ASSERT_EQ(file.size(), 3);
    EXPECT_EQ(file[0]->text(), QStringLiteral("開く"));
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_EQ(file[2]->data().toInt(), IDT_CLOSE);
    EXPECT_TRUE(dlg.IsMenuItemEnabled(IDT_OPEN));
    EXPECT_FALSE(dlg.IsMenuItemEnabled(IDT_CLOSE));      // grayed in the template
    EXPECT_NE(dlg.FindMenuAction(IDT_VERSION), nullptr); // in a nested popup
    EXPECT_FALSE(dlg.IsMenuItemEnabled(4711));
    // The client area lies below the menu bar, so controls keep their places.
    EXPECT_GE(dlg.ClientArea()->y(), 0);
}

TEST_F(MenuBar, EnablingAndDispatchByCommand) {
    CDialogBase dlg(MenuDialogTemplate());
    QList<int> ran;
    for (int n : {IDT_OPEN, IDT_CLOSE, IDT_VERSION})
        dlg.OnCommand(n, [&ran, n]() { ran << n; });
    dlg.EnableMenuItem(IDT_OPEN, false);
    dlg.EnableMenuItem(IDT_CLOSE, true);
    EXPECT_FALSE(dlg.IsMenuItemEnabled(IDT_OPEN));
    EXPECT_TRUE(dlg.IsMenuItemEnabled(IDT_CLOSE));
    EXPECT_FALSE(dlg.ChooseMenuCommand(IDT_OPEN)); // grayed: the user cannot choose it
    EXPECT_TRUE(dlg.ChooseMenuCommand(IDT_CLOSE));
    dlg.FindMenuAction(IDT_VERSION)->trigger();
    EXPECT_TRUE(dlg.SendCommand(IDT_OPEN)); // the program can still send it
    EXPECT_EQ(ran, (QList<int>{IDT_CLOSE, IDT_VERSION, IDT_OPEN}));
}

TEST_F(MenuBar, PopupRunsCommandsAndKeepsItsOwnStates) {
    CDialogBase dlg(MenuDialogTemplate());
    QList<int> ran;
    dlg.OnCommand(IDT_HELP, [&]() { ran << IDT_HELP; });
    dlg.EnableMenuItem(IDT_HELP, false);
    QMenu* pPopup = dlg.CreatePopupMenu(IDT_MENU, 1, nullptr);
    ASSERT_NE(pPopup, nullptr);
    EXPECT_EQ(pPopup->parent(), &dlg);
    const QList<QAction*> actions = pPopup->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isEnabled()); // popups are not grayed with the menu bar
    actions[0]->trigger();
    EXPECT_EQ(ran, QList<int>{IDT_HELP});
    EXPECT_EQ(dlg.CreatePopupMenu(IDT_MENU, 5, nullptr), nullptr);
    EXPECT_EQ(dlg.CreatePopupMenu(4711, 0, nullptr), nullptr);
}

TEST_F(MenuBar, TrackedPopupGoesToTheHandlerOrIsCountedUnanswered) {
    CDialogBase dlg(MenuDialogTemplate());
    QList<int> ran;
    dlg.OnCommand(IDT_HELP, [&]() { ran << IDT_HELP; });
    QMenu* pPopup = dlg.CreatePopupMenu(IDT_MENU, 1, nullptr);
    ASSERT_NE(pPopup, nullptr);
    QPoint ptSeen;
    SetPopupMenuHandler([&](QMenu& menu, const QPoint& pt) {
        ptSeen = pt;
        menu.actions().first()->trigger(); // the user's choice
    });
    TrackPopupMenu(pPopup, QPoint(40, 50));
    EXPECT_EQ(ptSeen, QPoint(40, 50));
    EXPECT_EQ(ran, QList<int>{IDT_HELP});

    // Nobody answers: it returns at once with nothing chosen, and says so.
    SetPopupMenuHandler(nullptr);
    const int nBefore = UnansweredCount();
    TrackPopupMenu(pPopup, QPoint(40, 50));
    EXPECT_EQ(UnansweredCount(), nBefore + 1);
    SetUnansweredCount(nBefore); // expected here; the program must not fail for it
    EXPECT_EQ(ran.size(), 1);
    TrackPopupMenu(nullptr, QPoint());
    EXPECT_EQ(UnansweredCount(), nBefore);
}

TEST_F(MenuBar, SecondRunRestoresTheTemplateStates) {
    CDialogBase dlg(MenuDialogTemplate());
    SetModalHandler([](CDialogBase& d) {
        d.EnableMenuItem(IDT_CLOSE, true);
        return IDOK;
    });
    dlg.DoModal();
    bool bGrayed = false;
    SetModalHandler([&](CDialogBase& d) {
        bGrayed = !d.IsMenuItemEnabled(IDT_CLOSE);
        return IDOK;
    });
    dlg.DoModal();
    EXPECT_TRUE(bGrayed);
}

} // namespace
