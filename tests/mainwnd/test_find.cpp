// The find in the main window: its menu entry and keys, the count and the list at every
// keystroke, Enter and the double click through the tree's selection rules, Escape, F3
// and Shift+F3, and a data set that changes while the find is open. Also the window's
// other keys: F10 and Alt open the menu bar, Delete deletes the selected node.
#include "find/labelorder.h"
#include "mainwnd/dialogfind.h"
#include "mainwndtest.h"
#include "res/resourceids.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>

namespace {

const QString kBadValue = QStringLiteral("入力されたパスワードに不正な文字が含まれています。");
const QString kDeleteQuestion = QStringLiteral("削除しますか?\n削除は取り消しできません");

// The rows of the find's list as shown.
QStringList ListRows(CDialogFind& find) {
    QStringList rows;
    const QAbstractItemModel* pModel = find.GetItem<QListView>(IDC_FIND_LIST)->model();
    for (int i = 0; i < pModel->rowCount(); ++i) {
        rows.append(pModel->index(i, 0).data().toString());
    }
    return rows;
}

// Replaces the box's text as typing would, one character at a time, each searched: a key
// for ASCII, an input method's commit for the rest (as Japanese arrives).
void Type(CDialogFind& find, const QString& strText) {
    auto* pEdit = find.GetItem<QLineEdit>(IDC_FIND_TEXT);
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClick(pEdit, Qt::Key_Backspace);
    for (const QChar c : strText) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(pEdit, QString(c));
        } else {
            QInputMethodEvent event;
            event.setCommitString(QString(c));
            QApplication::sendEvent(pEdit, &event);
        }
    }
}

// A double click on a row of the list, where the user double-clicks: on its viewport. Alone,
// or (bPressFirst) after a click, as a real mouse sends it.
void DoubleClickRow(CDialogFind& find, int nRow, bool bPressFirst = false) {
    auto* pList = find.GetItem<QListView>(IDC_FIND_LIST);
    const QRect rc = pList->visualRect(pList->model()->index(nRow, 0));
    ASSERT_TRUE(rc.isValid());
    if (bPressFirst) {
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, rc.center());
    }
    QTest::mouseDClick(pList->viewport(), Qt::LeftButton, {}, rc.center());
    QTest::mouseRelease(pList->viewport(), Qt::LeftButton, {}, rc.center());
}

QString SelectedLabel(CMainDialog& dlg) {
    const CPTreeNode* pNode = dlg.m_tree.GetSelectedItem();
    return pNode ? pNode->Label() : QString("(none)");
}

class CFindTest : public CMainWindowTest {
protected:
    // Banks/ネットバンク (address bank.example), Banks/Old/ｶﾞｽ会社 (description "bill"),
    // Mail/Gmail (field user: "bank clerk"), 銀行メモ at the top level; the groups closed.
    // The load numbers the records afresh: the tests find the nodes by their labels.
    void MakeFindStore() {
        MakeStore([&](CPasswordData& data) {
            const int nBanks = AddGroup(data, "Banks");
            const int nOld = AddGroup(data, "Old", nBanks);
            const int nMail = AddGroup(data, "Mail");
            AddItem(data, nBanks, "ネットバンク",
                    [](CPasswordItem& item) { item.m_strAddress = u"https://bank.example"; });
            AddItem(data, nOld, "ｶﾞｽ会社",
                    [](CPasswordItem& item) { item.m_strDescription = u"bill"; });
            AddItem(data, nMail, "Gmail", [&](CPasswordItem& item) {
                SetField(item, 0, "user", "bank clerk");
                SetProtectedField(item, 1, m_strKey, "pw", "Secret9", "(ULN)");
            });
            AddItem(data, 0, "銀行メモ");
        });
    }

    CDialogFind& OpenFind(CMainDialog& dlg) {
        EXPECT_TRUE(dlg.ChooseMenuCommand(ID_ITEM_FIND));
        EXPECT_NE(dlg.GetFind(), nullptr);
        return *dlg.GetFind();
    }
};

TEST_F(CFindTest, MenuEntryAndCtrlFOpenTheFind) {
    MakeFindStore();
    Run([&](CMainDialog& dlg) {
        QAction* pAction = dlg.FindMenuAction(ID_ITEM_FIND);
        ASSERT_NE(pAction, nullptr);
        EXPECT_EQ(pAction->text(), "検索...");
        // Under アイテム, whatever is selected.
        EXPECT_EQ(dlg.GetMenuBar()->actions()[1]->menu()->actions().last(), pAction);
        EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_ITEM_FIND));
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "Gmail")));
        EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_ITEM_FIND));
        EXPECT_EQ(dlg.GetFind(), nullptr);

        QTest::keyClick(&dlg.m_tree, Qt::Key_F, Qt::ControlModifier);
        ASSERT_NE(dlg.GetFind(), nullptr);
        EXPECT_TRUE(dlg.GetFind()->isVisible());
        EXPECT_FALSE(dlg.GetFind()->isModal());
        EXPECT_EQ(dlg.GetFind()->TemplateId(), IDD_FIND);
        // Nothing typed, nothing counted.
        EXPECT_EQ(dlg.GetFind()->GetDlgItemText(IDC_FIND_COUNT), "");
        EXPECT_TRUE(ListRows(*dlg.GetFind()).isEmpty());
    });
}

// Each keystroke searches: the count and the rows (name and group path), best first;
// protected values are not searched.
TEST_F(CFindTest, CountAndRowsFollowEveryKeystroke) {
    MakeFindStore();
    Run([&](CMainDialog& dlg) {
        CDialogFind& find = OpenFind(dlg);
        const struct {
            const char* pszQuery;
            const char* pszCount;
            QStringList rows;
        } cases[] = {
            // Found in the group path before found in a value; equal ones in tree order.
            {"bank", "3件", {"ｶﾞｽ会社 - Banks/Old", "ネットバンク - Banks", "Gmail - Mail"}},
            // A name's start before a match inside a name.
            {"l", "3件", {"Gmail - Mail", "ｶﾞｽ会社 - Banks/Old", "ネットバンク - Banks"}},
            {"ﾊﾞﾝｸ", "1件", {"ネットバンク - Banks"}},
            {"がす", "1件", {"ｶﾞｽ会社 - Banks/Old"}},
            {"銀行", "1件", {"銀行メモ"}},
            {"old bill", "1件", {"ｶﾞｽ会社 - Banks/Old"}},
            {"secret9", "見つかりません", {}},
            {"zzz", "見つかりません", {}},
            {"　", "", {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.pszQuery);
            Type(find, QString::fromUtf8(c.pszQuery));
            EXPECT_EQ(find.GetDlgItemText(IDC_FIND_COUNT), QString::fromUtf8(c.pszCount));
            EXPECT_EQ(ListRows(find), c.rows);
        }
        // Typed one key at a time, the list is that of the whole text after each key.
        Type(find, "");
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_B);
        EXPECT_EQ(find.GetDlgItemText(IDC_FIND_COUNT), "3件");
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_I);
        EXPECT_EQ(ListRows(find), QStringList{"ｶﾞｽ会社 - Banks/Old"});
    });
}

// Enter selects the current row's item in the tree: its groups open and it is shown.
// Typed fast, Enter acts on the text in the box then, never on an older list.
TEST_F(CFindTest, EnterSelectsTheItemInTheTree) {
    MakeFindStore();
    Run([&](CMainDialog& dlg) {
        CDialogFind& find = OpenFind(dlg);
        CPTreeNode* pGas = FindNodeByLabel(dlg.m_tree, "ｶﾞｽ会社");
        ASSERT_FALSE(dlg.m_tree.IsItemExpanded(pGas->Parent()));

        Type(find, "b");
        QTest::keyClicks(find.GetDlgItem(IDC_FIND_TEXT), "ill");
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Return);
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pGas) << SelectedLabel(dlg).toStdString();
        EXPECT_TRUE(dlg.m_tree.IsItemExpanded(pGas->Parent()));
        EXPECT_TRUE(dlg.m_tree.IsItemExpanded(pGas->Parent()->Parent()));
        EXPECT_TRUE(dlg.m_tree.GetItemRect(pGas).isValid());
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), "ｶﾞｽ会社"); // the panel shows it
        EXPECT_TRUE(find.isVisible());

        // Down in the box moves to the next row; Enter takes it.
        Type(find, "bank");
        EXPECT_EQ(find.GetCurrentRow(), 0);
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Down);
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Down);
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Down); // stays on the last
        EXPECT_EQ(find.GetCurrentRow(), 2);
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Up);
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Return);
        EXPECT_EQ(SelectedLabel(dlg), "ネットバンク");

        // A double click on a row does the same, as it comes alone and after a press.
        DoubleClickRow(find, 2);
        EXPECT_EQ(SelectedLabel(dlg), "Gmail");
        EXPECT_EQ(find.GetCurrentRow(), 2);
        DoubleClickRow(find, 0, true);
        EXPECT_EQ(SelectedLabel(dlg), "ｶﾞｽ会社");
        EXPECT_TRUE(dlg.m_tree.GetItemRect(pGas).isValid());

        // Nothing found: Enter changes nothing.
        Type(find, "zzz");
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Return);
        EXPECT_EQ(SelectedLabel(dlg), "ｶﾞｽ会社");
    });
}

// The panel refuses to let go of an edited value: Enter leaves the selection, the groups
// and the panel as they were.
TEST_F(CFindTest, RefusedCommitKeepsTheUserWhereTheyAre) {
    MakeStore([&](CPasswordData& data) {
        AddItem(data, AddGroup(data, "A"), "Edited", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, m_strKey, "pw", "1234", "(N)");
        });
        AddItem(data, AddGroup(data, "B"), "Target");
    });
    Run([&](CMainDialog& dlg) {
        CPTreeNode* pEdited = FindNodeByLabel(dlg.m_tree, "Edited");
        ASSERT_TRUE(dlg.m_tree.SelectItem(pEdited));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        ASSERT_EQ(dlg.m_bLock, 0);
        dlg.SetDlgItemText(IDC_VALUE1, "12x4");

        CDialogFind& find = OpenFind(dlg);
        Type(find, "target");
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Return);
        EXPECT_EQ(RecordedMessages(), QStringList{kBadValue});
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pEdited);
        EXPECT_FALSE(dlg.m_tree.IsItemExpanded(FindNodeByLabel(dlg.m_tree, "Target")->Parent()));
        // A double click is refused alike.
        DoubleClickRow(find, 0);
        EXPECT_EQ(RecordedMessages(), (QStringList{kBadValue, kBadValue}));
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pEdited);
        EXPECT_FALSE(dlg.m_tree.IsItemExpanded(FindNodeByLabel(dlg.m_tree, "Target")->Parent()));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "12x4");
        EXPECT_EQ(dlg.m_bLock, 0);

        // F3 goes through the same rules.
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_F3);
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pEdited);
        EXPECT_EQ(RecordedMessages().size(), 3);
    });
}

// F3 and Shift+F3 step through the matches in the tree, around the end, from the find or
// from the main window.
TEST_F(CFindTest, F3AndShiftF3StepThroughTheMatches) {
    MakeFindStore();
    Run([&](CMainDialog& dlg) {
        // Before anything was searched for, F3 opens the find.
        QTest::keyClick(&dlg.m_tree, Qt::Key_F3);
        ASSERT_NE(dlg.GetFind(), nullptr);
        CDialogFind& find = *dlg.GetFind();
        EXPECT_TRUE(find.isVisible());
        Type(find, "bank");

        QWidget* pBox = find.GetDlgItem(IDC_FIND_TEXT);
        QStringList visited;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(pBox, Qt::Key_F3);
            visited.append(SelectedLabel(dlg));
        }
        EXPECT_EQ(visited, (QStringList{"ｶﾞｽ会社", "ネットバンク", "Gmail", "ｶﾞｽ会社"}));
        visited.clear();
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(&dlg.m_tree, Qt::Key_F3, Qt::ShiftModifier);
            visited.append(SelectedLabel(dlg));
        }
        EXPECT_EQ(visited, (QStringList{"Gmail", "ネットバンク"}));
        // From a node that is no match, F3 starts at the best one, Shift+F3 at the last.
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "銀行メモ")));
        QTest::keyClick(&dlg.m_tree, Qt::Key_F3);
        EXPECT_EQ(SelectedLabel(dlg), "ｶﾞｽ会社");
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "銀行メモ")));
        QTest::keyClick(&dlg.m_tree, Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(SelectedLabel(dlg), "Gmail");
    });
}

TEST_F(CFindTest, EscapeHidesTheFindAndFocusesTheTree) {
    MakeFindStore();
    Run([&](CMainDialog& dlg) {
        dlg.activateWindow();
        CDialogFind& find = OpenFind(dlg);
        Type(find, "bank");
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Escape);
        EXPECT_FALSE(find.isVisible());
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(dlg.IsEnded());
        EXPECT_EQ(dlg.focusWidget(), &dlg.m_tree);
        // Opened again, it keeps its text and its list.
        OpenFind(dlg);
        EXPECT_TRUE(find.isVisible());
        EXPECT_EQ(find.GetDlgItemText(IDC_FIND_TEXT), "bank");
        EXPECT_EQ(find.GetDlgItemText(IDC_FIND_COUNT), "3件");
        // It hides with the main window.
        dlg.hide();
        EXPECT_FALSE(find.isVisible());
    });
}

// Items added, renamed or deleted while the find is open appear, change or go at the next
// keystroke; Enter never selects an item that is gone.
TEST_F(CFindTest, TheFindFollowsTheDataSet) {
    MakeFindStore();
    SetMessageBoxHandler([](const QString&, unsigned nType) {
        return (nType & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    });
    Run([&](CMainDialog& dlg) {
        CDialogFind& find = OpenFind(dlg);
        Type(find, "ite");
        EXPECT_EQ(find.GetDlgItemText(IDC_FIND_COUNT), "見つかりません");

        // Added: "Item1005" in Mail.
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "Gmail")->Parent()));
        ASSERT_TRUE(dlg.ChooseMenuCommand(ID_ITEM_ADD));
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_M);
        EXPECT_EQ(ListRows(find), QStringList{"Item1005 - Mail"});

        // Renamed through the panel.
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        dlg.SetDlgItemText(IDC_NAME, "Itemized bill");
        dlg.CheckDlgButton(IDC_LOCK, 1);
        dlg.SendCommand(IDC_LOCK);
        ASSERT_EQ(dlg.m_bLock, 1);
        Type(find, "item");
        EXPECT_EQ(ListRows(find), QStringList{"Itemized bill - Mail"});

        // Deleted: Enter on the list made before the delete selects nothing that is gone.
        Type(find, "bill");
        EXPECT_EQ(find.GetDlgItemText(IDC_FIND_COUNT), "2件");
        ASSERT_TRUE(dlg.ChooseMenuCommand(ID_ITEM_DELETE));
        ASSERT_EQ(FindNodeByLabel(dlg.m_tree, "Itemized bill"), nullptr);
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "銀行メモ")));
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Return);
        EXPECT_EQ(SelectedLabel(dlg), "ｶﾞｽ会社");
        EXPECT_EQ(ListRows(find), QStringList{"ｶﾞｽ会社 - Banks/Old"});
        EXPECT_EQ(find.GetDlgItemText(IDC_FIND_COUNT), "1件");

        // A deleted group takes its items out of the find.
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "ｶﾞｽ会社")->Parent()));
        ASSERT_TRUE(dlg.ChooseMenuCommand(ID_GROUP_DELETE));
        QTest::keyClick(find.GetDlgItem(IDC_FIND_TEXT), Qt::Key_Space);
        EXPECT_EQ(find.GetDlgItemText(IDC_FIND_COUNT), "見つかりません");
    });
}

// The finder is built while the window waits, in slices at the ticks of a timer, without
// a search; built, it checks the data set once a second, and builds again in slices after
// a change that a few items cannot take (a group renamed). A search never waits for a tick.
TEST_F(CFindTest, TheFinderIsBuiltWhileTheWindowWaits) {
    MakeStore([&](CPasswordData& data) {
        for (int g = 0; g < 3; ++g) {
            const int nGroup = AddGroup(data, QString("G%1").arg(g));
            // Enough items for several slices.
            for (std::size_t i = 0; i < 2 * CItemFinder::kSliceItems; ++i) {
                AddItem(data, nGroup, QString("item %1-%2").arg(g).arg(i));
            }
        }
    });
    Run([&](CMainDialog& dlg) {
        CFakeClock& clock = m_services.m_clock;
        const CPasswordData& data = dlg.m_PasswordFile.m_data;
        CFindBuilder* pBuilder = dlg.GetFindBuilder();
        ASSERT_NE(pBuilder, nullptr);
        const auto ticksToBuild = [&] {
            int nTicks = 0;
            while (!pBuilder->Finder().IsPrepared(data) && nTicks < 100) {
                clock.Advance(CFindBuilder::kSliceIntervalMs);
                ++nTicks;
            }
            return nTicks;
        };
        EXPECT_TRUE(pBuilder->IsBuilding());
        EXPECT_FALSE(pBuilder->Finder().IsPrepared(data));
        const int nTicks = ticksToBuild();
        EXPECT_GT(nTicks, 3); // in slices, not at once
        EXPECT_LT(nTicks, 100);
        clock.Advance(CFindBuilder::kSliceIntervalMs);
        EXPECT_FALSE(pBuilder->IsBuilding());

        // A group renamed: the check after a second builds again, in slices.
        CPTreeNode* pGroup = FindNodeByLabel(dlg.m_tree, "G1");
        ASSERT_TRUE(dlg.m_tree.SelectItem(pGroup));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        dlg.SetDlgItemText(IDC_NAME, "Renamed");
        dlg.CheckDlgButton(IDC_LOCK, 1);
        dlg.SendCommand(IDC_LOCK);
        ASSERT_EQ(dlg.m_bLock, 1);
        EXPECT_FALSE(pBuilder->Finder().IsPrepared(data));
        clock.Advance(CFindBuilder::kCheckIntervalMs);
        EXPECT_TRUE(pBuilder->IsBuilding());
        EXPECT_GT(ticksToBuild(), 3);

        // Typed before the build ends, the search is of the data set as it is.
        CPasswordGroup group = data.FindGroup(CPTree::GetItemData(pGroup));
        group.m_strName = u"Again";
        ASSERT_TRUE(dlg.m_PasswordFile.m_data.UpdateGroup(group.m_nID, group));
        clock.Advance(CFindBuilder::kCheckIntervalMs);
        ASSERT_TRUE(pBuilder->IsBuilding());
        CDialogFind& find = OpenFind(dlg);
        Type(find, "again 1-4095");
        EXPECT_EQ(ListRows(find), QStringList{"item 1-4095 - Again"});
        EXPECT_TRUE(pBuilder->Finder().IsPrepared(data));
    });
}

// Equal matches are listed in the tree's order where that is not code unit order (ア
// before い, "a" before "B"), and the find's order of names is the tree's for a table of
// names that code units, case and kana order differently.
TEST_F(CFindTest, TiesInTheTreesOrder) {
    MakeStore([&](CPasswordData& data) {
        const int nGroup = AddGroup(data, "G");
        for (const char* pszName : {"い memo", "B memo", "ア memo", "a memo", "b memo"}) {
            AddItem(data, nGroup, QString::fromUtf8(pszName));
        }
    });
    Run([&](CMainDialog& dlg) {
        CPTreeNode* pGroup = FindNodeByLabel(dlg.m_tree, "G");
        ASSERT_NE(pGroup, nullptr);
        QStringList treeRows;
        for (int i = 0; i < dlg.m_tree.GetChildCount(pGroup); ++i) {
            treeRows.append(dlg.m_tree.GetChildItem(pGroup, i)->Label() + " - G");
        }
        CDialogFind& find = OpenFind(dlg);
        Type(find, "memo");
        EXPECT_EQ(ListRows(find), treeRows);
        EXPECT_EQ(ListRows(find), (QStringList{"a memo - G", "B memo - G", "b memo - G",
                                               "ア memo - G", "い memo - G"}));

        const QStringList names = {"a",  "A",  "b",    "B",    "ア",  "あ", "ｱ",  "い",
                                   "イ", "_x", "x_",   "x1",   "x10", "x9", "é",  "e",
                                   "f",  "漢", "かな", "カナ", "1",   "",   " a", "a b",
                                   "ab", "Z",  "ｚ",   "-",    "ー",  "〜", "Ω",  "ω"};
        for (const QString& a : names) {
            for (const QString& b : names) {
                const int nTree = dlg.m_tree.CompareLabels(a, b);
                const int nFind = CompareLabels(a.toStdU16String(), b.toStdU16String());
                EXPECT_EQ((nTree > 0) - (nTree < 0), nFind)
                    << a.toStdString() << " / " << b.toStdString();
            }
        }
    });
}

// F10, and Alt pressed and released alone, open the menu bar's first popup; Alt with
// another key does not.
TEST_F(CFindTest, F10AndAltOpenTheMenuBar) {
    MakeFindStore();
    Run([&](CMainDialog& dlg) {
        QMenuBar* pMenuBar = dlg.GetMenuBar();
        QAction* pFirst = pMenuBar->actions().first();
        const struct {
            const char* pszName;
            std::function<void(QWidget*)> press;
            bool bOpens;
        } cases[] = {
            {"F10", [](QWidget* p) { QTest::keyClick(p, Qt::Key_F10); }, true},
            {"Alt",
             [](QWidget* p) {
                 QTest::keyPress(p, Qt::Key_Alt, Qt::AltModifier);
                 QTest::keyRelease(p, Qt::Key_Alt, Qt::AltModifier);
             },
             true},
            {"Alt+X",
             [](QWidget* p) {
                 QTest::keyPress(p, Qt::Key_Alt, Qt::AltModifier);
                 QTest::keyClick(p, Qt::Key_X, Qt::AltModifier);
                 QTest::keyRelease(p, Qt::Key_Alt, Qt::AltModifier);
             },
             false},
            {"Shift+F10", [](QWidget* p) { QTest::keyClick(p, Qt::Key_F10, Qt::ShiftModifier); },
             false},
        };
        for (const auto& c : cases) {
            for (QWidget* pTarget :
                 {static_cast<QWidget*>(&dlg.m_tree), dlg.GetDlgItem(IDC_NAME)}) {
                SCOPED_TRACE(std::string(c.pszName) + " on " + pTarget->objectName().toStdString());
                c.press(pTarget);
                EXPECT_EQ(pMenuBar->activeAction() == pFirst, c.bOpens);
                EXPECT_EQ(pFirst->menu()->isVisible(), c.bOpens);
                pFirst->menu()->close();
                pMenuBar->setActiveAction(nullptr);
                QApplication::processEvents();
            }
        }
    });
}

// Delete on a selected node runs the delete command of its kind, with its question.
TEST_F(CFindTest, DeleteKeyDeletesTheSelectedNode) {
    MakeFindStore();
    QStringList asked;
    int nAnswer = IDNO;
    SetMessageBoxHandler([&](const QString& strText, unsigned) {
        asked.append(strText);
        return nAnswer;
    });
    Run([&](CMainDialog& dlg) {
        // Nothing selected: nothing asked.
        QTest::keyClick(&dlg.m_tree, Qt::Key_Delete);
        EXPECT_TRUE(asked.isEmpty());

        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "銀行メモ")));
        QTest::keyClick(&dlg.m_tree, Qt::Key_Delete);
        EXPECT_EQ(asked, QStringList{kDeleteQuestion});
        EXPECT_NE(FindNodeByLabel(dlg.m_tree, "銀行メモ"), nullptr); // answered No

        const int nMemo = CPTree::GetItemData(FindNodeByLabel(dlg.m_tree, "銀行メモ"));
        nAnswer = IDYES;
        QTest::keyClick(&dlg.m_tree, Qt::Key_Delete);
        EXPECT_EQ(FindNodeByLabel(dlg.m_tree, "銀行メモ"), nullptr);
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nMemo).m_nGroupID, -1);

        // A group goes with its branch.
        const int nBanks =
            CPTree::GetItemData(FindNodeByLabel(dlg.m_tree, "ネットバンク")->Parent());
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nBanks)));
        QTest::keyClick(&dlg.m_tree, Qt::Key_Delete);
        EXPECT_EQ(asked.size(), 3);
        EXPECT_EQ(FindNode(dlg.m_tree, nBanks), nullptr);
        EXPECT_EQ(FindNodeByLabel(dlg.m_tree, "ｶﾞｽ会社"), nullptr);
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindGroup(nBanks).m_nParentID, -1);

        // Delete in an edit deletes text, not the node.
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "Gmail")));
        QTest::keyClick(dlg.GetDlgItem(IDC_NAME), Qt::Key_Delete);
        EXPECT_EQ(asked.size(), 3);
        EXPECT_NE(FindNodeByLabel(dlg.m_tree, "Gmail"), nullptr);
    });
}

} // namespace
