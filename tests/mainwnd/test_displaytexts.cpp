// What the main window and the find show of the texts they hold: an address the desktop
// cannot open is told with the address; control characters in names show as marks in the
// tree and the find's list (the record keeps them); a label too long for its box ends in "…"
// and shows whole as a tip; the find's count has the locale's group separators.

#include "mainwnd/dialogfind.h"
#include "mainwnd/labelelider.h"
#include "mainwnd/visibletext.h"
#include "mainwndtest.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QToolTip>

namespace {

const QString kOpenFailed = QStringLiteral(
    "アドレスを開けませんでした。\n%1\n\nこのアドレスを開くアプリケーション(ブラウザーなど)が"
    "設定されているか確認してください。");

// Answers every message box with OK and keeps its text.
QStringList& AnswerMessages(QStringList& texts) {
    SetMessageBoxHandler([&texts](const QString& strText, unsigned) {
        texts.append(strText);
        return int(IDOK);
    });
    return texts;
}

CDialogFind& OpenFind(CMainDialog& dlg) {
    EXPECT_TRUE(dlg.ChooseMenuCommand(ID_ITEM_FIND));
    return *dlg.GetFind();
}

// Types an ASCII text into the find's box (searched at each key).
void SetFindText(CDialogFind& find, const QString& strText) {
    auto* pEdit = find.GetItem<QLineEdit>(IDC_FIND_TEXT);
    pEdit->selectAll();
    QTest::keyClick(pEdit, Qt::Key_Backspace);
    QTest::keyClicks(pEdit, strText);
}

} // namespace

TEST(VisibleText, ControlCharactersBecomeMarks) {
    const struct {
        QString strIn;
        QString strShown;
    } cases[] = {
        {"plain 名前", "plain 名前"},
        {"a\nb", QString::fromUtf16(u"a\u240Ab")},
        {"a\tb\r\n", QString::fromUtf16(u"a\u2409b\u240D\u240A")},
        {QString(QChar(0)) + "x" + QChar(0x1F) + QChar(0x7F),
         QString::fromUtf16(u"\u2400x\u241F\u2421")},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085"),
         QString::fromUtf16(u"a\u2424b\u2424c\u2424")},
        {QString::fromUtf16(u"\u0080\u009F\u00A0"), QString::fromUtf16(u"\uFFFD\uFFFD\u00A0")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithVisibleControls(c.strIn), c.strShown) << c.strIn.toStdString();
    }
}

TEST(VisibleText, TipsAreNeverReadAsMarkup) {
    EXPECT_EQ(PlainTip("Bank 銀行"), "Bank 銀行");
    const QString strTip = PlainTip("<b>Bank</b>");
    EXPECT_TRUE(strTip.contains("&lt;b&gt;Bank&lt;/b&gt;")) << strTip.toStdString();
}

TEST_F(CMainWindowTest, AnAddressTheDesktopCannotOpenIsTold) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "site",
                        [](CPasswordItem& item) { item.m_strAddress = u"https://bank.example/"; });
    });
    QStringList texts;
    AnswerMessages(texts);
    Run([&](CMainDialog& dlg) {
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
        dlg.SendCommand(IDC_OPEN);
        EXPECT_TRUE(texts.isEmpty()) << "opened: nothing to tell";

        m_services.m_shell.m_bResult = false; // no browser, or the opener failed
        dlg.SendCommand(IDC_OPEN);
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts[0], kOpenFailed.arg("https://bank.example/"));
        // The tree's double click opens the same way, and is told the same.
        QTest::mouseDClick(dlg.m_tree.viewport(), Qt::LeftButton, {},
                           dlg.m_tree.GetItemRect(FindNode(dlg.m_tree, nItem)).center());
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts[1], texts[0]);
        EXPECT_EQ(m_services.m_shell.m_targets.size(), 3);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

TEST_F(CMainWindowTest, ControlCharactersInNamesShowAsMarksInTheTreeAndTheFind) {
    const QString strName = "Bank\nlogin\tmain";
    const QString strShown = QString::fromUtf16(u"Bank\u240Alogin\u2409main");
    MakeStore([&](CPasswordData& data) {
        const int nGroup = AddGroup(data, "Old\ngroup");
        AddItem(data, nGroup, strName);
        AddItem(data, nGroup, "Bank plain");
    });
    Run([&](CMainDialog& dlg) {
        dlg.m_tree.expandAll();
        CPTreeNode* pNode = FindNodeByLabel(dlg.m_tree, strName);
        ASSERT_NE(pNode, nullptr) << "the node's label keeps the name";
        const QModelIndex index = dlg.m_tree.IndexOf(pNode);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), strShown);
        // One line: as high as a row without control characters.
        EXPECT_EQ(dlg.m_tree.GetItemRect(pNode).height(),
                  dlg.m_tree.GetItemRect(FindNodeByLabel(dlg.m_tree, "Bank plain")).height());

        CDialogFind& find = OpenFind(dlg);
        SetFindText(find, "login");
        const QAbstractItemModel* pModel = find.GetItem<QListView>(IDC_FIND_LIST)->model();
        ASSERT_EQ(pModel->rowCount(), 1);
        EXPECT_EQ(pModel->index(0, 0).data().toString(),
                  strShown + " - " + QString::fromUtf16(u"Old\u240Agroup"));

        // Selecting it shows the name as it is in the panel, and the record keeps it.
        ClickNode(dlg.m_tree, pNode);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), strName);
        const CPasswordItem item = dlg.m_PasswordFile.m_data.FindItem(CPTree::GetItemData(pNode));
        EXPECT_EQ(QString::fromStdU16String(item.m_strName), strName);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

TEST_F(CMainWindowTest, ALabelLongerThanItsBoxIsCutWithAMarkAndShownWholeAsATip) {
    const QString strLong = QStringLiteral("オンラインバンキングのログインID");
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "site", [&](CPasswordItem& item) {
            SetField(item, 0, strLong, "taro");
            SetField(item, 1, "ID", "x");
        });
    });
    Run([&](CMainDialog& dlg) {
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
        auto* pLong = dlg.GetItem<QLabel>(IDC_LABEL_STATIC1);
        auto* pShort = dlg.GetItem<QLabel>(IDC_LABEL_STATIC2);
        EXPECT_EQ(pLong->text(), strLong) << "the static keeps the whole label";
        const QString strShown = CLabelElider::DisplayedText(pLong);
        EXPECT_TRUE(strShown.endsWith(QChar(0x2026))) << strShown.toStdString();
        EXPECT_LE(pLong->fontMetrics().horizontalAdvance(strShown), pLong->contentsRect().width());
        EXPECT_EQ(CLabelElider::DisplayedText(pShort), "ID");

        // The tip over the cut label is the whole label; over the short one there is none.
        QWidget* pClient = dlg.ClientArea();
        const auto* pElider = pClient->findChild<CLabelElider*>();
        ASSERT_NE(pElider, nullptr);
        EXPECT_EQ(pElider->TipAt(pLong->geometry().center()), strLong);
        EXPECT_EQ(pElider->TipAt(pShort->geometry().center()), QString());
        // The mouse resting there shows it.
        const QPoint pt = pLong->geometry().center();
        QHelpEvent event(QEvent::ToolTip, pt, pClient->mapToGlobal(pt));
        QApplication::sendEvent(pClient, &event);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), strLong);
        QToolTip::hideText();
        // In edit mode the label edits show instead: no tip from the hidden statics.
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        ASSERT_FALSE(pLong->isVisible());
        EXPECT_EQ(pElider->TipAt(pt), QString());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

TEST_F(CMainWindowTest, TheFindsCountHasTheLocalesGroupSeparators) {
    MakeStore([&](CPasswordData& data) {
        const int nGroup = AddGroup(data, "G");
        for (int i = 0; i < 1234; ++i) {
            AddItem(data, nGroup, QString("site%1").arg(i));
        }
    });
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    Run([&](CMainDialog& dlg) {
        CDialogFind& find = OpenFind(dlg);
        const struct {
            const char* pszText;
            QString strCount;
        } cases[] = {
            {"site", QStringLiteral("1,234件")},
            {"site12", QStringLiteral("45件")}, // site12, site120 to 129, site1200 to 1233
            {"site1233", QStringLiteral("1件")},
        };
        for (const auto& c : cases) {
            SetFindText(find, c.pszText);
            EXPECT_EQ(find.GetDlgItemText(IDC_FIND_COUNT), c.strCount) << c.pszText;
        }
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    QLocale::setDefault(before);
}
