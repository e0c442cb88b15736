// Window styles that must change in place: stay on top and the taskbar button.

#include <gtest/gtest.h>

#include <QWindow>

#include "framework/windowstyle.h"
#include "testtemplates.h"

namespace {

TEST(WindowStyle, StayOnTopTogglesWithoutANewNativeWindow) {
    CDialogBase dlg(TestTemplate());
    dlg.move(40, 50);
    dlg.show();
    const WId id = dlg.winId();
    const QPoint pos = dlg.pos();
    SetStayOnTop(&dlg, true);
    EXPECT_TRUE(IsStayOnTop(&dlg));
    // The QWindow is asked as well, since the flag has to reach the native window's side and not
    // just the widget's own record.
    EXPECT_TRUE(dlg.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    // An unchanged id, with the dialog still visible and in place, rules out that the window was
    // hidden and built again.
    EXPECT_EQ(dlg.winId(), id);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.pos(), pos);
    SetStayOnTop(&dlg, false);
    EXPECT_FALSE(IsStayOnTop(&dlg));
    EXPECT_FALSE(dlg.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dlg.winId(), id);
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowTitleHint); // other flags kept
}

TEST(WindowStyle, TaskbarButtonStateIsKept) {
    CDialogBase dlg(TestTemplate());
    EXPECT_TRUE(HasTaskbarButton(&dlg));
    SetTaskbarButton(&dlg, false);
    // Read back before the first show(), so the answer cannot depend on a window being on screen.
    EXPECT_FALSE(HasTaskbarButton(&dlg));
    dlg.show();
    SetTaskbarButton(&dlg, true);
    EXPECT_TRUE(HasTaskbarButton(&dlg));
    SetTaskbarButton(&dlg, false);
    SetTaskbarButton(&dlg, false); // idempotent, one keeper only
    EXPECT_EQ(dlg.findChildren<QObject*>(QStringLiteral("taskbarKeeper")).size(), 1);
}

} // namespace
