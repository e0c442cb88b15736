// Message boxes: the test hook, the record of texts, and a real box with the
// application's name as caption.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "../support/rowname.h"
#include "../support/testservices.h"
#include "framework/messagebox.h"

namespace {

// The handler decides by the text and not by the type, so the two calls get different answers:
// お知らせ does not begin with 質問 and gives IDOK, 質問です does and gives IDNO.
TEST(MessageBox, HandlerAnswersAndEveryTextIsRecorded) {
    CTestHooksGuard guard;
    QList<unsigned> types;
    SetMessageBoxHandler([&](const QString& str, unsigned nType) {
        types << nType;
        return str.startsWith(QStringLiteral("質問")) ? IDNO : IDOK;
    });
    EXPECT_EQ(AfxMessageBox(QStringLiteral("お知らせ")), IDOK);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("質問です"), MB_YESNO | MB_ICONWARNING), IDNO);
    EXPECT_EQ(RecordedMessages(), (QStringList{"お知らせ", "質問です"}));
    // The first call names no type, so the MB_OK seen here is the default argument. The second
    // shows that the icon bits reach the handler together with the button bits.
    EXPECT_EQ(types, (QList<unsigned>{MB_OK, MB_YESNO | MB_ICONWARNING}));
    ClearRecordedMessages();
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

// The inner block ends the first guard's life before the record is checked. The box with "y" then
// meets no handler, which shows that the lambda answering IDOK is gone too.
TEST(MessageBox, GuardResetsHandlerAndRecord) {
    {
        CTestHooksGuard guard;
        SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
        AfxMessageBox(QStringLiteral("x"));
    }
    EXPECT_TRUE(RecordedMessages().isEmpty());
    CTestHooksGuard guard;
    const int nBefore = UnansweredCount();
    EXPECT_EQ(AfxMessageBox(QStringLiteral("y"), MB_OKCANCEL), IDCANCEL); // no handler: fallback
    EXPECT_EQ(UnansweredCount(), nBefore + 1);
    // The unanswered box is intended here, so the count goes back to its old value.
    SetUnansweredCount(nBefore);
}

TEST(MessageBox, AppNameIsTheExecutableNameWithoutExtension) {
    EXPECT_EQ(AppName(), QStringLiteral("guitest_framework"));
}

struct SRealCase {
    const char* pszName;
    unsigned nType;
    QMessageBox::StandardButton click;
    int nExpected;
};

class RealMessageBox : public testing::TestWithParam<SRealCase> {};

TEST_P(RealMessageBox, ShowsCaptionTextAndMapsButtons) {
    CTestHooksGuard guard;
    // With no handler set, the fallback would answer in place of a real box.
    SetHeadlessFallback(false);
    const SRealCase& c = GetParam();
    QString strCaption, strText;
    Qt::TextFormat format = Qt::AutoText;
    int nButtons = 0;
    bool bOnTop = false;
    // The timer has to be queued before AfxMessageBox, which blocks until the box is answered; it
    // then fires in the box's own event loop.
    QTimer::singleShot(0, [&]() {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox)
            return;
        strCaption = pBox->windowTitle();
        strText = pBox->text();
        format = pBox->textFormat();
        nButtons = int(pBox->buttons().size());
        bOnTop = pBox->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // The click ends the box, so everything wanted from it is read before this line.
        pBox->button(c.click)->click();
    });
    // The tags in the text matter: under Qt::AutoText they would be taken for rich text and not
    // shown as written.
    const int nResult = AfxMessageBox(QStringLiteral("<b>本文</b>"), c.nType);
    SetHeadlessFallback(true);
    EXPECT_EQ(nResult, c.nExpected);
    EXPECT_EQ(strCaption, AppName());
    EXPECT_EQ(strText, QStringLiteral("<b>本文</b>"));
    EXPECT_EQ(format, Qt::PlainText);
    // The mask leaves the button bits alone, so MB_OKCANCEL with an icon or MB_TOPMOST still
    // expects two buttons.
    EXPECT_EQ(nButtons, (c.nType & MB_TYPEMASK) == MB_OK ? 1 : 2);
    // Only a box asked to be topmost stays above other windows.
    EXPECT_EQ(bOnTop, (c.nType & MB_TOPMOST) != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RealMessageBox,
    testing::Values(SRealCase{"OkClicked", MB_OK, QMessageBox::Ok, IDOK},
                    SRealCase{"CancelClicked", MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL},
                    SRealCase{"OkOfOkCancelWithIcon", MB_OKCANCEL | MB_ICONINFORMATION,
                              QMessageBox::Ok, IDOK},
                    SRealCase{"YesWithWarning", MB_YESNO | MB_ICONWARNING, QMessageBox::Yes, IDYES},
                    SRealCase{"NoClicked", MB_YESNO, QMessageBox::No, IDNO},
                    SRealCase{"TopMostOk", MB_OKCANCEL | MB_TOPMOST, QMessageBox::Ok, IDOK}),
    SRowName());

} // namespace
