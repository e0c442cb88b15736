// Window styles that must change in place (stay on top, the taskbar button) and the frame
// each template asks for.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWindow>

#include "../support/rowname.h"
#include "../support/testservices.h"
#include "framework/windowstyle.h"
#include "res/resourceids.h"
#include "testtemplates.h"

namespace {

// QWidget::setWindowFlags() hides a shown widget, and this test guards against that way of
// switching: the id, visibility and position noted while the dialog is up must survive the switch
// to on top, and the id the switch back as well.
TEST(WindowStyle, StayOnTopTogglesWithoutANewNativeWindow) {
    CDialogBase dlg(TestTemplate());
    dlg.move(40, 50);
    dlg.show();
    const WId id = dlg.winId();
    const QPoint pos = dlg.pos();
    SetStayOnTop(&dlg, true);
    EXPECT_TRUE(IsStayOnTop(&dlg));
    EXPECT_TRUE(dlg.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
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
    // The first switch comes before show(), so the state must be readable while no window is on
    // screen; the later ones act on a visible dialog.
    SetTaskbarButton(&dlg, false);
    EXPECT_FALSE(HasTaskbarButton(&dlg));
    dlg.show();
    SetTaskbarButton(&dlg, true);
    EXPECT_TRUE(HasTaskbarButton(&dlg));
    SetTaskbarButton(&dlg, false);
    SetTaskbarButton(&dlg, false); // idempotent, one keeper only
    // By now the button was switched off three times, with one switch on in between; a single
    // object of this name among all descendants shows that no switch left a second one behind.
    EXPECT_EQ(dlg.findChildren<QObject*>(QStringLiteral("taskbarKeeper")).size(), 1);
}

using H = SMotifHints;

struct SHintsCase {
    const char* pszName;
    Qt::WindowFlags flags;
    SMotifHints expected;
};

class MotifHints : public testing::TestWithParam<SHintsCase> {};

TEST_P(MotifHints, OfferOnlyWhatTheFlagsAskFor) {
    const SHintsCase& c = GetParam();
    const SMotifHints hints = MotifHintsFor(c.flags);
    EXPECT_EQ(hints.nFlags, c.expected.nFlags);
    EXPECT_EQ(hints.nFunctions, c.expected.nFunctions);
    EXPECT_EQ(hints.nDecorations, c.expected.nDecorations);
}

// kFunctions and kDecorations stand in each row, the frameless one included: there they come with
// two empty masks, so nothing is offered, whereas leaving them out would leave the choice to the
// window manager. Asking for the minimize and maximize boxes also brings kFuncResize and
// kDecorResizeHandle, which the SystemMenu row lacks.
INSTANTIATE_TEST_SUITE_P(
    Frames, MotifHints,
    testing::Values(SHintsCase{"SystemMenu",
                               FrameFlags(true),
                               {H::kFunctions | H::kDecorations, H::kFuncMove | H::kFuncClose,
                                H::kDecorBorder | H::kDecorTitle | H::kDecorMenu}},
                    // Without the functions flag a window manager would offer every function, the
                    // close box first.
                    SHintsCase{"NoSystemMenu",
                               FrameFlags(false),
                               {H::kFunctions | H::kDecorations, H::kFuncMove,
                                H::kDecorBorder | H::kDecorTitle}},
                    SHintsCase{"StayOnTopChangesNothing",
                               FrameFlags(true) | Qt::WindowStaysOnTopHint,
                               {H::kFunctions | H::kDecorations, H::kFuncMove | H::kFuncClose,
                                H::kDecorBorder | H::kDecorTitle | H::kDecorMenu}},
                    SHintsCase{"MinimizeAndMaximizeBoxes",
                               FrameFlags(true) | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowMaximizeButtonHint,
                               {H::kFunctions | H::kDecorations,
                                H::kFuncMove | H::kFuncClose | H::kFuncMinimize | H::kFuncMaximize |
                                    H::kFuncResize,
                                H::kDecorBorder | H::kDecorTitle | H::kDecorMenu |
                                    H::kDecorMinimize | H::kDecorMaximize | H::kDecorResizeHandle}},
                    SHintsCase{"Frameless",
                               Qt::Dialog | Qt::FramelessWindowHint,
                               {H::kFunctions | H::kDecorations, 0, 0}}),
    SRowName());

struct STemplateCase {
    const char* pszName;
    int nTemplateId;
    bool bSysMenu;
};

class FramePerTemplate : public testing::TestWithParam<STemplateCase> {};

TEST_P(FramePerTemplate, HasExactlyTheButtonsOfItsTemplate) {
    const STemplateCase& c = GetParam();
    CDialogBase dlg(c.nTemplateId);
    // Fatal, because the checks below take c.bSysMenu as the truth about this template.
    ASSERT_EQ(dlg.Template().bSysMenu, c.bSysMenu);
    // Reads the flags afresh on each call, so the same demands are made of the new dialog, the one
    // on top and the one switched back; pszWhen marks the stage in a failure.
    const auto check = [&](const char* pszWhen) {
        const Qt::WindowFlags flags = dlg.windowFlags();
        SCOPED_TRACE(pszWhen);
        // The window types share bits, so the masked value is compared as a whole; a mere & with
        // Qt::Dialog would also match a plain Qt::Window.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        // Without CustomizeWindowHint Qt would add every button of a normal window.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(bool(flags & Qt::WindowSystemMenuHint), c.bSysMenu);
        EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.bSysMenu);
        // Hints are compared instead of flags: a stay-on-top bit in flags makes no difference to
        // them, as the StayOnTopChangesNothing row shows.
        EXPECT_EQ(MotifHintsFor(flags), MotifHintsFor(FrameFlags(c.bSysMenu)));
    };
    check("built");
    dlg.show();
    SetStayOnTop(&dlg, true);
    check("on top");
    SetStayOnTop(&dlg, false);
    check("back");
}

INSTANTIATE_TEST_SUITE_P(Templates, FramePerTemplate,
                         testing::Values(STemplateCase{"MainWindow", IDD_MAIN, true},
                                         STemplateCase{"Settings", IDD_SETTING, true},
                                         STemplateCase{"StartUp", IDD_TITLE, true},
                                         STemplateCase{"MasterKeyPrompt", IDD_SUPERPASSWORD,
                                                       false}),
                         SRowName());

TEST(WindowStyle, AWindowWithoutMinimizeBoxDoesNotStayMinimized) {
    CDialogBase dlg(TestTemplate());
    dlg.show();
    dlg.setWindowState(Qt::WindowMinimized); // as a window manager's own button does
    // Two passes of the event loop let a reaction that is queued, not made inside
    // setWindowState(), run before the state is read.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(dlg.isVisible());

    // A window that has the box keeps the state the user chose.
    QWidget other;
    // A plain QWidget is given the style directly, so the result depends on the minimize hint and
    // not on CDialogBase.
    SetFrameStyle(&other, FrameFlags(true) | Qt::WindowMinimizeButtonHint);
    other.show();
    other.setWindowState(Qt::WindowMinimized);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(other.windowState() & Qt::WindowMinimized);
}

// The test template without a system menu.
const SDialogTemplate& NoSysMenuTemplate() {
    // Works on a copy, since TestTemplate() is shared with other tests; the static keeps the
    // returned reference valid for the dialogs built from it.
    static const SDialogTemplate tmpl = [] {
        SDialogTemplate t = TestTemplate();
        t.nId = 9003;
        t.bSysMenu = false;
        return t;
    }();
    return tmpl;
}

TEST(WindowStyle, TheCloseBoxEndsOnlyADialogWithASystemMenu) {
    for (const bool bSysMenu : {true, false}) {
        CTestHooksGuard guard;
        CDialogBase dlg(bSysMenu ? TestTemplate() : NoSysMenuTemplate());
        bool bEndedByClose = false;
        // The handler returns IDOK in both passes, which keeps the two outcomes apart: with a
        // system menu close() has already ended the dialog with IDCANCEL and that result stands;
        // without one close() ends nothing and DoModal() gives the handler's IDOK.
        SetModalHandler([&](CDialogBase& d) {
            d.close(); // what the window manager's close box sends
            bEndedByClose = d.IsEnded();
            return IDOK;
        });
        const int nResult = dlg.DoModal();
        EXPECT_EQ(bEndedByClose, bSysMenu) << "system menu " << bSysMenu;
        EXPECT_EQ(nResult, bSysMenu ? IDCANCEL : IDOK) << "system menu " << bSysMenu;
    }
}

} // namespace
