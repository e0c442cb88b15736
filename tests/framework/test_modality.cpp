// Real modal runs block the window that owns them, and only that one: a window of its own,
// such as the notification-area icon's, still takes clicks while a dialog, a message box
// or the file chooser is open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "../support/tempdir.h"
#include "../support/testservices.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "framework/services.h"
#include "framework/windowstyle.h"
#include "res/resourceids.h"
#include "testtemplates.h"

namespace {

// Runs dialogs, boxes and choosers for real for the length of a test.
class CRealRuns {
public:
    CRealRuns() { SetHeadlessFallback(false); }
    ~CRealRuns() { SetHeadlessFallback(true); }

private:
    CTestHooksGuard m_guard;
};

// A press and release through the window system, which is where modal blocking happens
// (sending events to the widget directly would pass any modal run).
void ClickThroughWindow(QWidget* pWidget) {
    QWindow* pWindow = pWidget->window()->windowHandle();
    ASSERT_NE(pWindow, nullptr);
    const QPoint pt = pWidget->mapTo(pWidget->window(), pWidget->rect().center());
    QTest::mouseClick(pWindow, Qt::LeftButton, {}, pt);
}

// A top-level button standing in for the notification-area icon's window.
struct SOtherWindow {
    SOtherWindow() {
        button.setWindowTitle(QStringLiteral("tray"));
        QObject::connect(&button, &QPushButton::clicked, [this] { ++nClicks; });
        button.resize(60, 30);
        button.show();
    }
    QPushButton button;
    int nClicks = 0;
};

// Polls until the condition holds or a generous deadline passes.
bool WaitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(20000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

TEST(Modality, ADialogBlocksItsOwnerButNotOtherWindows) {
    CRealRuns real;
    SOtherWindow other;
    CTestDialog owner; // the main window, say
    int nOwnerClicks = 0;
    owner.OnCommand(IDT_BUTTON, [&] { ++nOwnerClicks; });
    owner.show();
    CTestDialog dlg(&owner);
    Qt::WindowModality modality = Qt::NonModal;
    QTimer::singleShot(0, &dlg, [&] {
        modality = dlg.windowModality();
        ClickThroughWindow(&other.button);
        ClickThroughWindow(owner.GetDlgItem(IDT_BUTTON));
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(other.nClicks, 1) << "a window outside the dialog's owners took no click";
    EXPECT_EQ(nOwnerClicks, 0) << "the owner took a click while its dialog was open";
    // Afterwards the owner takes clicks again.
    ClickThroughWindow(owner.GetDlgItem(IDT_BUTTON));
    EXPECT_EQ(nOwnerClicks, 1);
}

TEST(Modality, ADialogWithoutParentIsOwnedByTheDialogBelowIt) {
    CRealRuns real;
    SOtherWindow other;
    CTestDialog outer;
    int nOuterClicks = 0;
    outer.OnCommand(IDT_BUTTON, [&] { ++nOuterClicks; });
    CTestDialog inner; // no parent
    QWindow* pInnerOwner = nullptr;
    QTimer::singleShot(0, &outer, [&] {
        QTimer::singleShot(0, &inner, [&] {
            pInnerOwner = inner.windowHandle() ? inner.windowHandle()->transientParent() : nullptr;
            ClickThroughWindow(outer.GetDlgItem(IDT_BUTTON));
            ClickThroughWindow(&other.button);
            inner.EndDialog(IDOK);
        });
        inner.DoModal();
        outer.EndDialog(IDOK);
    });
    outer.DoModal();
    EXPECT_EQ(pInnerOwner, outer.windowHandle());
    EXPECT_EQ(nOuterClicks, 0);
    EXPECT_EQ(other.nClicks, 1);
}

TEST(Modality, AMessageBoxLeavesOtherWindowsUsable) {
    CRealRuns real;
    SOtherWindow other;
    CTestDialog owner;
    int nOwnerClicks = 0;
    owner.OnCommand(IDT_BUTTON, [&] { ++nOwnerClicks; });
    owner.show();
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* pBoxParent = nullptr;
    QTimer::singleShot(0, &owner, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(pBox, nullptr);
        modality = pBox->windowModality();
        pBoxParent = pBox->parentWidget();
        ClickThroughWindow(&other.button);
        ClickThroughWindow(owner.GetDlgItem(IDT_BUTTON));
        pBox->button(QMessageBox::Ok)->click();
    });
    // No parent given: the box belongs to the active window, as on the original platform.
    owner.activateWindow();
    QApplication::setActiveWindow(&owner);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("本文"), MB_OK), IDOK);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(other.nClicks, 1);
    EXPECT_EQ(nOwnerClicks, 0);
    EXPECT_EQ(pBoxParent, nullptr);
}

TEST(Modality, TheFileChooserTakesEveryFileAndLeavesOtherWindowsUsable) {
    CRealRuns real;
    SOtherWindow other;
    CTempDir temp;
    ASSERT_TRUE(temp.IsValid());
    const QDir dir(QString::fromStdString(temp.Path().string()));
    for (const char* pszName : {"noext", "note.txt", ".hidden-not"}) {
        QFile file(dir.filePath(QString::fromLatin1(pszName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    CTestDialog owner;
    owner.show();
    QStringList filters;
    Qt::WindowModality modality = Qt::NonModal;
    bool bNoExtShown = false, bTxtShown = false;
    // The chooser runs events before its own loop starts: act once it is the modal window.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &owner, [&] {
        auto* pDlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!pDlg || !pDlg->isVisible())
            return;
        poll.stop();
        filters = pDlg->nameFilters();
        modality = pDlg->windowModality();
        ClickThroughWindow(&other.button);
        auto* pModel = pDlg->findChild<QFileSystemModel*>();
        if (!pModel) {
            pDlg->reject();
            FAIL() << "the chooser has no file system model";
        }
        const auto shown = [&](const char* pszName) {
            const QModelIndex index = pModel->index(dir.filePath(QString::fromLatin1(pszName)));
            return index.isValid() && (pModel->flags(index) & Qt::ItemIsEnabled);
        };
        const bool bLoaded = WaitFor([&] { return shown("noext") && shown("note.txt"); });
        EXPECT_TRUE(bLoaded);
        bNoExtShown = shown("noext");
        bTxtShown = shown("note.txt");
        // The user types the name and presses the Open button.
        auto* pName = pDlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* pButtons = pDlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!pName || !pButtons || !pButtons->button(QDialogButtonBox::Open)) {
            pDlg->reject();
            FAIL() << "the chooser's name box or Open button is missing";
        }
        pName->setText(QStringLiteral("noext"));
        pButtons->button(QDialogButtonBox::Open)->click();
    });
    poll.start();
    QString strPath;
    EXPECT_TRUE(FileChooser().ChooseOpenFile(&owner, dir.path(), strPath));
    EXPECT_EQ(strPath, QDir::toNativeSeparators(dir.filePath(QStringLiteral("noext"))));
    EXPECT_EQ(filters, QStringList{LoadString(IDS_FILE_FILTER_ALL)});
    EXPECT_EQ(filters, QStringList{QStringLiteral("All Files (*)")});
    EXPECT_TRUE(bNoExtShown) << "a file without a dot is filtered out";
    EXPECT_TRUE(bTxtShown);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(other.nClicks, 1);
}

} // namespace
