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
    EXPECT_EQ(file[2]->data().toInt(), 32002);
    EXPECT_TRUE(dlg.IsMenuItemEnabled(32001));
    EXPECT_FALSE(dlg.IsMenuItemEnabled(32002));    // grayed in the template
    EXPECT_NE(dlg.FindMenuAction(32004), nullptr); // in a nested popup
    EXPECT_FALSE(dlg.IsMenuItemEnabled(4711));
    // The client area lies below the menu bar, so controls keep their places.
    EXPECT_GE(dlg.ClientArea()->y(), 0);
}

TEST_F(MenuBar, EnablingAndDispatchByCommand) {
    CDialogBase dlg(MenuDialogTemplate());
    QList<int> ran;
    for (int n : {32001, 32002, 32004})
        dlg.OnCommand(n, [&ran, n]() { ran << n; });
    dlg.EnableMenuItem(32001, false);
    dlg.EnableMenuItem(32002, true);
    EXPECT_FALSE(dlg.IsMenuItemEnabled(32001));
    EXPECT_TRUE(dlg.IsMenuItemEnabled(32002));
    EXPECT_FALSE(dlg.ChooseMenuCommand(32001)); // grayed: the user cannot choose it
    EXPECT_TRUE(dlg.ChooseMenuCommand(32002));
    dlg.FindMenuAction(32004)->trigger();
    EXPECT_TRUE(dlg.SendCommand(32001)); // the program can still send it
    EXPECT_EQ(ran, (QList<int>{32002, 32004, 32001}));
}

TEST_F(MenuBar, PopupRunsCommandsAndKeepsItsOwnStates) {
    CDialogBase dlg(MenuDialogTemplate());
    QList<int> ran;
    dlg.OnCommand(32003, [&]() { ran << 32003; });
    dlg.EnableMenuItem(32003, false);
    QMenu* pPopup = dlg.CreatePopupMenu(9100, 1, nullptr);
    ASSERT_NE(pPopup, nullptr);
    EXPECT_EQ(pPopup->parent(), &dlg);
    const QList<QAction*> actions = pPopup->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isEnabled()); // popups are not grayed with the menu bar
    actions[0]->trigger();
    EXPECT_EQ(ran, QList<int>{32003});
    EXPECT_EQ(dlg.CreatePopupMenu(9100, 5, nullptr), nullptr);
    EXPECT_EQ(dlg.CreatePopupMenu(4711, 0, nullptr), nullptr);
}

TEST_F(MenuBar, SecondRunRestoresTheTemplateStates) {
    CDialogBase dlg(MenuDialogTemplate());
    SetModalHandler([](CDialogBase& d) {
        d.EnableMenuItem(32002, true);
        return IDOK;
    });
    dlg.DoModal();
    bool bGrayed = false;
    SetModalHandler([&](CDialogBase& d) {
        bGrayed = !d.IsMenuItemEnabled(32002);
        return IDOK;
    });
    dlg.DoModal();
    EXPECT_TRUE(bGrayed);
}

} // namespace
