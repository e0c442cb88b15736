// The tree commands: new groups and items, duplicate, delete, make top group, moving a
// branch and the item made from a dropped file; their preconditions, the selection they
// leave, and what the store holds after a save and a new load.
#include "mainwndtest.h"
#include "res/resourceids.h"

#include <QCheckBox>
#include <algorithm>

namespace {

const QString kBadValue = QStringLiteral("入力されたパスワードに不正な文字が含まれています。");
const QString kDeleteQuestion = QStringLiteral("削除しますか?\n削除は取り消しできません");
const QString kGroupLimit = QStringLiteral("グループの数が上限の1000に達しています。");

// Every record reachable from the top level of a data set as "G:" or "I:" and its path,
// sorted.
QStringList StoreShape(const CPasswordData& data) {
    QStringList shape;
    std::vector<std::pair<int, QString>> pending{{0, QString()}};
    while (!pending.empty()) {
        const auto [nParent, strPrefix] = pending.back();
        pending.pop_back();
        for (const CPasswordGroup& group : data.ChildGroups(nParent)) {
            const QString strPath = strPrefix + QString::fromStdU16String(group.m_strName);
            shape.append("G:" + strPath);
            pending.emplace_back(group.m_nID, strPath + "/");
        }
        for (const CItemView& item : data.GroupItems(nParent)) {
            shape.append("I:" + strPrefix + QStringView(item.m_strName).toString());
        }
    }
    shape.sort();
    return shape;
}

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

void EnterEditMode(CMainDialog& dlg) {
    dlg.CheckDlgButton(IDC_LOCK, 0);
    dlg.SendCommand(IDC_LOCK);
    ASSERT_EQ(dlg.m_bLock, 0);
}

QString SelectedLabel(CMainDialog& dlg) {
    const CPTreeNode* pNode = dlg.m_tree.GetSelectedItem();
    return pNode ? pNode->Label() : QString("(none)");
}

// Every parent id of the data set, in list order: what a command may not change.
std::vector<std::pair<int, int>> Parents(const CPasswordData& data) {
    std::vector<std::pair<int, int>> parents;
    for (const CPasswordGroup& group : data.GetGroups()) {
        parents.emplace_back(group.m_nID, group.m_nParentID);
    }
    for (const CItemView& item : data.GetItems()) {
        parents.emplace_back(item.m_nID, item.m_nGroupID);
    }
    return parents;
}

class CTreeCommandsTest : public CMainWindowTest {
protected:
    // Answers the delete question with nAnswer and records what each box asked.
    void AnswerQuestions(int nAnswer) {
        SetMessageBoxHandler([this, nAnswer](const QString& strText, unsigned nType) {
            m_boxes.append({strText, nType});
            return (nType & MB_TYPEMASK) == MB_YESNO ? nAnswer : IDOK;
        });
    }

    // Exits through the menu and checks that the saved store holds exactly the tree that
    // was shown: nothing that was deleted, nothing left unreachable.
    void ExitAndExpectStoreIsTree(CMainDialog& dlg) {
        m_savedShape = Sorted(TreeShape(dlg.m_tree, true));
        dlg.SendCommand(ID_EXIT);
        ASSERT_TRUE(dlg.IsEnded());
    }
    void ExpectSavedStoreMatches() {
        const CPasswordData loaded = LoadStore();
        EXPECT_EQ(StoreShape(loaded), m_savedShape);
        // The load numbers only what the file holds, so the lists are the reachable tree.
        const auto nGroups = std::count_if(m_savedShape.begin(), m_savedShape.end(),
                                           [](const QString& s) { return s.startsWith("G:"); });
        EXPECT_EQ(qsizetype(loaded.GetGroups().size()), nGroups);
        EXPECT_EQ(qsizetype(loaded.GetItems().size()), m_savedShape.size() - nGroups);
    }

    struct SBox {
        QString strText;
        unsigned nType;
    };
    QList<SBox> m_boxes;
    QStringList m_savedShape;
};

TEST_F(CTreeCommandsTest, EmptyStoreGrowsAGroupASubgroupAndAnItemThatSurviveARestart) {
    Run([&](CMainDialog& dlg) {
        dlg.SendCommand(ID_GROUP_NEWTOP);
        EXPECT_EQ(TreeShape(dlg.m_tree, true), QStringList{"G:Group1"});
        EXPECT_EQ(SelectedLabel(dlg), "Group1");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), "Group1") << "shown through the selection";
        EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_ITEM_ADD)) << "menus follow the new selection";

        dlg.SendCommand(ID_ITEM_ADD);
        EXPECT_EQ(SelectedLabel(dlg), "Item1001");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PANEL_FRAME), QStringLiteral("アイテムの情報"));
        EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_ITEM_DUPLICATE));

        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "Group1")));
        dlg.m_tree.collapseAll();
        dlg.SendCommand(ID_GROUP_NEWSUB);
        EXPECT_EQ(SelectedLabel(dlg), "Group2");
        EXPECT_TRUE(dlg.m_tree.IsItemExpanded(FindNodeByLabel(dlg.m_tree, "Group1")))
            << "the parent opens to show the new node";
        // Group and item labels sort together.
        EXPECT_EQ(TreeShape(dlg.m_tree, true),
                  (QStringList{"G:Group1", "G:Group1/Group2", "I:Group1/Item1001"}));

        const CPasswordData& data = dlg.m_PasswordFile.m_data;
        EXPECT_EQ(data.FindGroup(2).m_nParentID, 1);
        const CPasswordItem item = data.FindItem(1001);
        EXPECT_EQ(item.m_nGroupID, 1);
        CPasswordItem expected;
        expected.m_nID = 1001;
        expected.m_nGroupID = 1;
        expected.m_strName = u"Item1001";
        EXPECT_EQ(item, expected) << "everything else keeps its initial value";

        // New top group while an item is selected still makes a top-level group.
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "Item1001")));
        dlg.SendCommand(ID_GROUP_NEWTOP);
        EXPECT_EQ(dlg.m_tree.GetChildCount(nullptr), 2);
        EXPECT_EQ(dlg.m_tree.GetChildItem(nullptr, 1)->Label(), "Group3");
        EXPECT_EQ(data.FindGroup(3).m_nParentID, 0);
        ExitAndExpectStoreIsTree(dlg);
    });
    EXPECT_TRUE(RecordedMessages().isEmpty());
    ExpectSavedStoreMatches();
}

// A command without its precondition changes neither the data set nor the tree nor the
// selection, and shows nothing.
TEST_F(CTreeCommandsTest, CommandsWithoutTheirPreconditionChangeNothing) {
    enum ESelect { kNone, kGroup, kItem };
    struct SCase {
        int nCommand;
        ESelect eSelect;
    };
    const SCase cases[] = {
        {ID_GROUP_NEWSUB, kNone},   {ID_GROUP_NEWSUB, kItem},    {ID_ITEM_ADD, kNone},
        {ID_ITEM_ADD, kItem},       {ID_GROUP_MAKETOP, kNone},   {ID_GROUP_MAKETOP, kItem},
        {ID_ITEM_DUPLICATE, kNone}, {ID_ITEM_DUPLICATE, kGroup}, {ID_GROUP_DELETE, kNone},
        {ID_GROUP_DELETE, kItem},   {ID_ITEM_DELETE, kNone},     {ID_ITEM_DELETE, kGroup},
    };
    int nSub = 0, nItem = 0;
    MakeStore([&](CPasswordData& data) {
        const int nTop = AddGroup(data, "Top");
        nSub = AddGroup(data, "Sub", nTop);
        nItem = AddItem(data, nSub, "Item");
    });
    AnswerQuestions(IDYES);
    Run([&](CMainDialog& dlg) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.nCommand << " selection " << c.eSelect);
            CPTreeNode* pSelect = c.eSelect == kGroup  ? FindNode(dlg.m_tree, nSub)
                                  : c.eSelect == kItem ? FindNode(dlg.m_tree, nItem)
                                                       : nullptr;
            ASSERT_TRUE(dlg.m_tree.SelectItem(pSelect));
            const QStringList shapeBefore = TreeShape(dlg.m_tree, true);
            const auto parentsBefore = Parents(dlg.m_PasswordFile.m_data);
            // A wrong menu state shows whether the menus were updated.
            dlg.EnableMenuItem(ID_ITEM_DELETE, c.eSelect != kItem);
            dlg.EnableMenuItem(ID_GROUP_DELETE, c.eSelect != kGroup);

            dlg.SendCommand(c.nCommand);
            EXPECT_EQ(TreeShape(dlg.m_tree, true), shapeBefore);
            EXPECT_EQ(Parents(dlg.m_PasswordFile.m_data), parentsBefore);
            EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pSelect);
            if (c.eSelect == kNone) {
                // Nothing at all happens without a selection.
                EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_ITEM_DELETE));
                EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_GROUP_DELETE));
            } else if (c.nCommand == ID_GROUP_DELETE || c.nCommand == ID_ITEM_DELETE) {
                EXPECT_EQ(dlg.IsMenuItemEnabled(ID_ITEM_DELETE), c.eSelect == kItem)
                    << "a delete of the other kind still updates the menus";
                EXPECT_EQ(dlg.IsMenuItemEnabled(ID_GROUP_DELETE), c.eSelect == kGroup);
            }
        }
        EXPECT_TRUE(m_boxes.isEmpty());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

TEST_F(CTreeCommandsTest, DuplicateWithAGroupSelectedStillCommitsTheEditsFirst) {
    int nGroup = 0;
    MakeStore([&](CPasswordData& data) { nGroup = AddGroup(data, "G"); });
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nGroup)));
        EnterEditMode(dlg);
        dlg.SetDlgItemText(IDC_NAME, "Renamed");
        dlg.SendCommand(ID_ITEM_DUPLICATE);
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindGroup(nGroup).m_strName, u"Renamed");
        EXPECT_TRUE(dlg.m_PasswordFile.m_data.GetItems().empty());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// Deleted records keep their ids while the window is open; a load numbers afresh.
TEST_F(CTreeCommandsTest, DeletedRecordsStillCountForNewIdsUntilTheNextLoad) {
    AnswerQuestions(IDYES);
    Run([&](CMainDialog& dlg) {
        dlg.SendCommand(ID_GROUP_NEWTOP);
        dlg.SendCommand(ID_GROUP_NEWSUB); // Group2
        dlg.SendCommand(ID_GROUP_DELETE);
        EXPECT_EQ(SelectedLabel(dlg), "Group1");
        dlg.SendCommand(ID_ITEM_ADD);
        EXPECT_EQ(SelectedLabel(dlg), "Item1001");
        dlg.SendCommand(ID_ITEM_DELETE);
        EXPECT_EQ(SelectedLabel(dlg), "Group1");
        dlg.SendCommand(ID_ITEM_ADD);
        EXPECT_EQ(SelectedLabel(dlg), "Item1002");
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "Group1")));
        dlg.SendCommand(ID_GROUP_NEWSUB);
        EXPECT_EQ(SelectedLabel(dlg), "Group3");
        ExitAndExpectStoreIsTree(dlg);
    });
    EXPECT_EQ(m_savedShape,
              Sorted(QStringList{"G:Group1", "G:Group1/Group3", "I:Group1/Item1002"}));
    ExpectSavedStoreMatches();
    Run([&](CMainDialog& dlg) {
        // Two groups and one item in the file: the next ids follow them.
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "Group1")));
        dlg.SendCommand(ID_ITEM_ADD);
        EXPECT_EQ(SelectedLabel(dlg), "Item1002");
        dlg.SendCommand(ID_GROUP_NEWTOP);
        EXPECT_EQ(SelectedLabel(dlg), "Group3");
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

TEST_F(CTreeCommandsTest, DuplicateCopiesEveryFieldUnderANewIdAndAppendsTheSuffix) {
    int nGroup = 0, nSource = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "G");
        AddItem(data, nGroup, QStringLiteral("ゼータ"));
        nSource = AddItem(data, nGroup, "Mail", [&](CPasswordItem& item) {
            item.m_strAddress = u"https://mail.example/";
            item.m_strDescription = u"two\r\nlines";
            item.m_nReserved = 77;
            // Every field holds something of its own, so a copy that drops one shows.
            SetField(item, 0, "user", "alice");
            SetProtectedField(item, 1, m_strKey, "pw", "Secret9", "(ULN)");
            SetField(item, 2, "question", "tabby-cat", "(LE)");
            SetField(item, 3, "pin", "4711", "(N)");
            SetProtectedField(item, 4, m_strKey, "recovery", "R3cover-Me", "(ULNE)");
        });
    });
    const QString kCopy = QStringLiteral("Mailのコピー");
    Run([&](CMainDialog& dlg) {
        const CPasswordData& data = dlg.m_PasswordFile.m_data;
        const CPasswordItem source = data.FindItem(nSource);
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nSource)));
        dlg.SendCommand(ID_ITEM_DUPLICATE);
        const int nFirst = CPTree::GetItemData(dlg.m_tree.GetSelectedItem());
        EXPECT_EQ(SelectedLabel(dlg), kCopy);
        EXPECT_EQ(dlg.m_strPanelData[1], "Secret9") << "the copy deciphers with the same key";
        CPasswordItem expected = source;
        expected.m_nID = nFirst;
        expected.m_strName += u"のコピー";
        const CPasswordItem copy = data.FindItem(nFirst);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(source.m_fields[i].m_strValue.empty());
            EXPECT_EQ(copy.m_fields[i].m_strLabel, source.m_fields[i].m_strLabel);
            EXPECT_EQ(copy.m_fields[i].m_bProtected, source.m_fields[i].m_bProtected);
            EXPECT_EQ(copy.m_fields[i].m_strValue, source.m_fields[i].m_strValue);
            EXPECT_EQ(copy.m_fields[i].m_strType, source.m_fields[i].m_strType);
        }
        EXPECT_EQ(copy, expected);
        EXPECT_EQ(data.FindItem(nSource), source);

        // Once more from the source: the same name under another id; then from a copy.
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nSource)));
        dlg.SendCommand(ID_ITEM_DUPLICATE);
        const int nSecond = CPTree::GetItemData(dlg.m_tree.GetSelectedItem());
        EXPECT_NE(nSecond, nFirst);
        EXPECT_EQ(SelectedLabel(dlg), kCopy);
        dlg.SendCommand(ID_ITEM_DUPLICATE);
        EXPECT_EQ(SelectedLabel(dlg), kCopy + QStringLiteral("のコピー"));
        EXPECT_EQ(ChildLabels(dlg.m_tree, FindNode(dlg.m_tree, nGroup)),
                  (QStringList{"Mail", kCopy, kCopy, kCopy + QStringLiteral("のコピー"),
                               QStringLiteral("ゼータ")}));
        ExitAndExpectStoreIsTree(dlg);
    });
    EXPECT_TRUE(RecordedMessages().isEmpty());
    ExpectSavedStoreMatches();
    const CPasswordData loaded = LoadStore();
    int nCopies = 0;
    for (const CItemView& view : loaded.GetItems()) {
        const CPasswordItem item = view.ToItem();
        if (QString::fromStdU16String(item.m_strName).startsWith(kCopy)) {
            ++nCopies;
            EXPECT_EQ(item.m_nReserved, 77);
            EXPECT_EQ(Reveal(m_strKey, item.m_fields[1].m_strType, item.m_fields[1].m_strValue),
                      "Secret9");
            EXPECT_EQ(Reveal(m_strKey, item.m_fields[4].m_strType, item.m_fields[4].m_strValue),
                      "R3cover-Me");
        }
    }
    EXPECT_EQ(nCopies, 3);
}

TEST_F(CTreeCommandsTest, DeleteAsksAndTakesTheWholeBranchOnlyOnYes) {
    int nTop = 0, nKeep = 0;
    MakeStore([&](CPasswordData& data) {
        nTop = AddGroup(data, "Top");
        const int nSub = AddGroup(data, "Sub", nTop);
        AddGroup(data, "Deep", nSub);
        AddItem(data, nSub, "InSub");
        AddItem(data, nTop, "InTop");
        nKeep = AddGroup(data, "Keep");
        AddItem(data, nKeep, "Kept");
    });
    AnswerQuestions(IDNO);
    Run([&](CMainDialog& dlg) {
        const QStringList shapeBefore = TreeShape(dlg.m_tree, true);
        const auto parentsBefore = Parents(dlg.m_PasswordFile.m_data);
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nTop)));
        dlg.EnableMenuItem(ID_ITEM_DELETE, true);
        dlg.SendCommand(ID_GROUP_DELETE);
        ASSERT_EQ(m_boxes.size(), 1);
        EXPECT_EQ(m_boxes[0].strText, kDeleteQuestion);
        EXPECT_EQ(m_boxes[0].nType, unsigned(MB_YESNO)) << "Yes and No, no icon";
        EXPECT_EQ(TreeShape(dlg.m_tree, true), shapeBefore);
        EXPECT_EQ(Parents(dlg.m_PasswordFile.m_data), parentsBefore);
        EXPECT_FALSE(dlg.IsMenuItemEnabled(ID_ITEM_DELETE)) << "the menus are updated after No";

        AnswerQuestions(IDYES);
        dlg.SendCommand(ID_GROUP_DELETE);
        EXPECT_EQ(TreeShape(dlg.m_tree, true), (QStringList{"G:Keep", "I:Keep/Kept"}));
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindGroup(nTop).m_nParentID, -1);
        // The records below keep their own parents; only the deleted group is detached.
        int nChanged = 0;
        const auto parentsAfter = Parents(dlg.m_PasswordFile.m_data);
        for (std::size_t i = 0; i < parentsAfter.size(); ++i) {
            nChanged += parentsAfter[i] != parentsBefore[i];
        }
        EXPECT_EQ(nChanged, 1);
        EXPECT_EQ(SelectedLabel(dlg), "Keep");
        ExitAndExpectStoreIsTree(dlg);
    });
    ExpectSavedStoreMatches();
}

// When the selected node goes, the selection moves to its next sibling, else the
// previous one, else its parent, else nowhere, and the panel follows.
TEST_F(CTreeCommandsTest, DeletingTheSelectedNodeSelectsTheNextThePreviousOrTheParent) {
    struct SCase {
        const char* pszDelete;
        const char* pszSelected;
        bool bGroup;
    };
    // Tree: P {A, B, C, Solo {Only}}, Last
    const SCase cases[] = {
        {"B", "C", false},    // the next sibling
        {"C", "Solo", false}, // the next sibling is a group
        {"Solo", "A", true},  // the last child: the previous sibling
        {"A", "P", false},    // the only child left: the parent
        {"P", "Last", true},  // at the top level
        {"Last", "(none)", true},
    };
    MakeStore([&](CPasswordData& data) {
        const int nP = AddGroup(data, "P");
        AddItem(data, nP, "A");
        AddItem(data, nP, "B");
        AddItem(data, nP, "C");
        AddItem(data, AddGroup(data, "Solo", nP), "Only");
        AddGroup(data, "Last");
    });
    AnswerQuestions(IDYES);
    Run([&](CMainDialog& dlg) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(c.pszDelete);
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, c.pszDelete)));
            dlg.SendCommand(c.bGroup ? ID_GROUP_DELETE : ID_ITEM_DELETE);
            EXPECT_EQ(FindNodeByLabel(dlg.m_tree, c.pszDelete), nullptr);
            EXPECT_EQ(SelectedLabel(dlg), c.pszSelected);
            EXPECT_EQ(dlg.m_tree.GetCurrentItem(), dlg.m_tree.GetSelectedItem());
            if (dlg.m_tree.GetSelectedItem()) {
                EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), c.pszSelected);
            }
            const bool bGroup =
                dlg.m_tree.GetSelectedItem() &&
                CPTree::IsGroupID(CPTree::GetItemData(dlg.m_tree.GetSelectedItem()));
            EXPECT_EQ(dlg.IsMenuItemEnabled(ID_GROUP_DELETE), bGroup);
        }
        EXPECT_EQ(dlg.m_tree.GetChildCount(nullptr), 0);
        ExitAndExpectStoreIsTree(dlg);
    });
    ExpectSavedStoreMatches();
}

// Moving a group that holds the selected item takes the selection with the group: the
// moved group is selected, and nothing is left selected among the removed nodes.
TEST_F(CTreeCommandsTest, MovingTheGroupOfTheSelectedItemSelectsTheMovedGroup) {
    int nTop = 0, nSub = 0, nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nTop = AddGroup(data, "Top");
        nSub = AddGroup(data, "Sub", nTop);
        nItem = AddItem(data, nSub, "Inside");
        AddItem(data, nTop, "Beside");
    });
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        dlg.MoveBranch(FindNode(dlg.m_tree, nSub), nullptr);
        CPTreeNode* pCaret = dlg.m_tree.GetSelectedItem();
        ASSERT_NE(pCaret, nullptr);
        EXPECT_EQ(CPTree::GetItemData(pCaret), nSub);
        EXPECT_EQ(pCaret->Parent(), nullptr);
        EXPECT_EQ(dlg.m_tree.GetCurrentItem(), pCaret);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PANEL_FRAME), QStringLiteral("グループの情報"));
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindGroup(nSub).m_nParentID, 0);
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nItem).m_nGroupID, nSub);
        ExitAndExpectStoreIsTree(dlg);
    });
    EXPECT_EQ(m_savedShape, Sorted(QStringList{"G:Sub", "I:Sub/Inside", "G:Top", "I:Top/Beside"}));
    ExpectSavedStoreMatches();
}

// With a value the panel refuses, a new node still joins the tree and the data set while
// the edited node stays selected; the duplicate stops; a delete still takes its node away.
TEST_F(CTreeCommandsTest, RefusedCommitKeepsTheSelectionButNotOnARemovedNode) {
    int nGroup = 0, nItem = 0, nOther = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "G");
        nItem = AddItem(data, nGroup, "A", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, m_strKey, "pw", "1234", "(N)");
        });
        nOther = AddItem(data, nGroup, "B");
    });
    AnswerQuestions(IDYES);
    Run([&](CMainDialog& dlg) {
        CPTreeNode* pItem = FindNode(dlg.m_tree, nItem);
        ASSERT_TRUE(dlg.m_tree.SelectItem(pItem));
        EnterEditMode(dlg);
        dlg.SetDlgItemText(IDC_VALUE1, "12x4");

        dlg.SendCommand(ID_GROUP_NEWTOP);
        EXPECT_NE(FindNodeByLabel(dlg.m_tree, "Group2"), nullptr);
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindGroup(2).m_strName, u"Group2");
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pItem);
        EXPECT_EQ(dlg.m_bLock, 0);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "12x4");

        EXPECT_TRUE(dlg.AddItemFromFile("/tmp/notes.txt"));
        EXPECT_NE(FindNodeByLabel(dlg.m_tree, "notes"), nullptr);
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pItem);

        const std::size_t nItems = dlg.m_PasswordFile.m_data.GetItems().size();
        dlg.SendCommand(ID_ITEM_DUPLICATE);
        EXPECT_EQ(dlg.m_PasswordFile.m_data.GetItems().size(), nItems);
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pItem);
        EXPECT_EQ(RecordedMessages(), QStringList(3, kBadValue));

        // The deleted node's edits have nowhere to go: the selection leaves it anyway,
        // after the refusal has been shown once more.
        dlg.SendCommand(ID_ITEM_DELETE);
        EXPECT_EQ(RecordedMessages().mid(3), (QStringList{kDeleteQuestion, kBadValue}));
        EXPECT_EQ(FindNode(dlg.m_tree, nItem), nullptr);
        EXPECT_EQ(CPTree::GetItemData(dlg.m_tree.GetSelectedItem()), nOther);
        EXPECT_EQ(dlg.m_tree.GetCurrentItem(), dlg.m_tree.GetSelectedItem());
        EXPECT_EQ(dlg.m_bLock, 1);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), "B");
        ExitAndExpectStoreIsTree(dlg);
    });
    ExpectSavedStoreMatches();
}

TEST_F(CTreeCommandsTest, MakeTopGroupMovesTheBranchAndKeepsEveryNodesOpenState) {
    int nTop = 0, nMid = 0, nOpen = 0, nClosed = 0;
    MakeStore([&](CPasswordData& data) {
        nTop = AddGroup(data, "Top");
        nMid = AddGroup(data, "Mid", nTop);
        nOpen = AddGroup(data, "Open", nMid);
        AddItem(data, nOpen, "O1");
        nClosed = AddGroup(data, "Closed", nMid);
        AddItem(data, nClosed, "C1");
        AddItem(data, nMid, "M1");
    });
    Run([&](CMainDialog& dlg) {
        const auto parentsBefore = Parents(dlg.m_PasswordFile.m_data);
        dlg.m_tree.expandAll();
        dlg.m_tree.SetItemExpanded(FindNode(dlg.m_tree, nClosed), false);
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nMid)));
        dlg.SendCommand(ID_GROUP_MAKETOP);

        EXPECT_EQ(TreeShape(dlg.m_tree, true),
                  (QStringList{"G:Mid", "G:Mid/Closed", "I:Mid/Closed/C1", "I:Mid/M1", "G:Mid/Open",
                               "I:Mid/Open/O1", "G:Top"}));
        CPTreeNode* pMid = dlg.m_tree.GetSelectedItem();
        ASSERT_NE(pMid, nullptr);
        EXPECT_EQ(pMid, dlg.m_tree.GetChildItem(nullptr, 0));
        EXPECT_EQ(CPTree::GetItemData(pMid), nMid);
        EXPECT_EQ(CPTree::GetItemImage(pMid), CPTree::kImageGroup);
        EXPECT_TRUE(dlg.m_tree.IsItemExpanded(pMid));
        EXPECT_TRUE(dlg.m_tree.IsItemExpanded(FindNode(dlg.m_tree, nOpen)));
        EXPECT_FALSE(dlg.m_tree.IsItemExpanded(FindNode(dlg.m_tree, nClosed)));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), "Mid");

        // Only the moved group's own parent changed.
        auto parentsExpected = parentsBefore;
        for (auto& [nID, nParent] : parentsExpected) {
            if (nID == nMid) {
                nParent = 0;
            }
        }
        EXPECT_EQ(Parents(dlg.m_PasswordFile.m_data), parentsExpected);

        // A top group goes through the same steps: re-created, selected, still closed.
        CPTreeNode* pTop = FindNode(dlg.m_tree, nTop);
        dlg.m_tree.SetItemExpanded(pMid, false);
        ASSERT_TRUE(dlg.m_tree.SelectItem(pMid));
        dlg.SendCommand(ID_GROUP_MAKETOP);
        EXPECT_NE(dlg.m_tree.GetSelectedItem(), pMid);
        EXPECT_EQ(CPTree::GetItemData(dlg.m_tree.GetSelectedItem()), nMid);
        EXPECT_FALSE(dlg.m_tree.IsItemExpanded(dlg.m_tree.GetSelectedItem()));
        EXPECT_EQ(FindNode(dlg.m_tree, nTop), pTop);
        EXPECT_EQ(dlg.m_tree.GetChildCount(nullptr), 2);
        ExitAndExpectStoreIsTree(dlg);
    });
    EXPECT_TRUE(RecordedMessages().isEmpty());
    ExpectSavedStoreMatches();
}

// A label renamed in the panel stays where it was; the re-created branch sorts it, and
// equal labels keep their order.
TEST_F(CTreeCommandsTest, ReCreatedBranchIsSortedAgainAndKeepsTheOrderOfEqualLabels) {
    int nGroup = 0, nA = 0, nSame1 = 0, nSame2 = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "G", AddGroup(data, "Top"));
        nA = AddItem(data, nGroup, "A");
        nSame1 = AddItem(data, nGroup, "Same");
        AddItem(data, nGroup, "C");
        nSame2 = AddItem(data, nGroup, "Same");
    });
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nA)));
        EnterEditMode(dlg);
        dlg.SetDlgItemText(IDC_NAME, "Z");
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nGroup)));
        EXPECT_EQ(ChildLabels(dlg.m_tree, FindNode(dlg.m_tree, nGroup)),
                  (QStringList{"Z", "C", "Same", "Same"}));
        dlg.SendCommand(ID_GROUP_MAKETOP);
        CPTreeNode* pGroup = FindNode(dlg.m_tree, nGroup);
        EXPECT_EQ(ChildLabels(dlg.m_tree, pGroup), (QStringList{"C", "Same", "Same", "Z"}));
        EXPECT_EQ(CPTree::GetItemData(pGroup->Child(1)), nSame1);
        EXPECT_EQ(CPTree::GetItemData(pGroup->Child(2)), nSame2);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// The move the tree's drop uses: below a group, below an item's group, never into its own
// branch; the new node is selected.
TEST_F(CTreeCommandsTest, MoveBranchGoesBelowAGroupAndNeverBelowAnItemOrItself) {
    int nA = 0, nASub = 0, nB = 0, nItemA = 0, nItemB = 0;
    MakeStore([&](CPasswordData& data) {
        nA = AddGroup(data, "A");
        nASub = AddGroup(data, "ASub", nA);
        nB = AddGroup(data, "B");
        nItemA = AddItem(data, nA, "ItemA");
        nItemB = AddItem(data, nB, "ItemB");
    });
    Run([&](CMainDialog& dlg) {
        CPasswordData& data = dlg.m_PasswordFile.m_data;
        auto node = [&](int nID) { return FindNode(dlg.m_tree, nID); };

        dlg.MoveBranch(node(nItemA), node(nB));
        EXPECT_EQ(data.FindItem(nItemA).m_nGroupID, nB);
        EXPECT_EQ(SelectedLabel(dlg), "ItemA");
        EXPECT_EQ(dlg.m_tree.GetSelectedItem()->Parent(), node(nB));

        // Onto an item: into that item's group.
        dlg.MoveBranch(node(nASub), node(nItemB));
        EXPECT_EQ(data.FindGroup(nASub).m_nParentID, nB);
        EXPECT_EQ(node(nASub)->Parent(), node(nB));

        // Into its own branch, or onto itself: nothing changes.
        const QStringList shape = TreeShape(dlg.m_tree, true);
        const auto parents = Parents(data);
        dlg.MoveBranch(node(nB), node(nASub));
        dlg.MoveBranch(node(nB), node(nB));
        dlg.MoveBranch(node(nB), node(nItemB));
        EXPECT_EQ(TreeShape(dlg.m_tree, true), shape);
        EXPECT_EQ(Parents(data), parents);

        // Below its current parent: re-created there and selected, the data unchanged.
        CPTreeNode* pOld = node(nASub);
        dlg.MoveBranch(pOld, node(nB));
        EXPECT_NE(node(nASub), pOld);
        EXPECT_EQ(SelectedLabel(dlg), "ASub");
        EXPECT_EQ(Parents(data), parents);
        ExitAndExpectStoreIsTree(dlg);
    });
    EXPECT_EQ(m_savedShape,
              Sorted(QStringList{"G:A", "G:B", "G:B/ASub", "I:B/ItemA", "I:B/ItemB"}));
    ExpectSavedStoreMatches();
}

// An item outside any group (a store from elsewhere may hold one at the top level) has no
// group to offer: nothing is moved, added or copied there, where it would not be saved.
TEST_F(CTreeCommandsTest, AnItemOutsideAnyGroupOffersNoGroup) {
    int nGroup = 0, nItem = 0, nLoose = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "G");
        nItem = AddItem(data, nGroup, "I");
        nLoose = AddItem(data, 0, "Loose");
    });
    Run([&](CMainDialog& dlg) {
        const CPasswordData& data = dlg.m_PasswordFile.m_data;
        ASSERT_NE(FindNode(dlg.m_tree, nLoose), nullptr);
        const QStringList shape = TreeShape(dlg.m_tree, true);
        const auto parents = Parents(data);
        dlg.MoveBranch(FindNode(dlg.m_tree, nItem), FindNode(dlg.m_tree, nLoose));
        dlg.MoveBranch(FindNode(dlg.m_tree, nGroup), FindNode(dlg.m_tree, nLoose));
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nLoose)));
        EXPECT_FALSE(dlg.AddItemFromFile("/home/u/x.txt"));
        dlg.SendCommand(ID_ITEM_DUPLICATE);
        EXPECT_EQ(TreeShape(dlg.m_tree, true), shape);
        EXPECT_EQ(Parents(data), parents);
        EXPECT_EQ(CPTree::GetItemData(dlg.m_tree.GetSelectedItem()), nLoose);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// A move whose selection the panel refuses: the edited record stays selected, now in
// the new branch, with the user's text, and the old nodes are gone.
TEST_F(CTreeCommandsTest, RefusedMoveKeepsTheEditedRecordSelectedInTheNewBranch) {
    int nTop = 0, nSub = 0, nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nTop = AddGroup(data, "Top");
        nSub = AddGroup(data, "Sub", nTop);
        nItem = AddItem(data, nSub, "A", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, m_strKey, "pw", "1234", "(N)");
        });
    });
    Run([&](CMainDialog& dlg) {
        CPTreeNode* pOldSub = FindNode(dlg.m_tree, nSub);
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        EnterEditMode(dlg);
        dlg.SetDlgItemText(IDC_VALUE1, "12x4");

        dlg.MoveBranch(pOldSub, nullptr);
        EXPECT_EQ(RecordedMessages(), QStringList{kBadValue});
        CPTreeNode* pCaret = dlg.m_tree.GetSelectedItem();
        ASSERT_NE(pCaret, nullptr);
        EXPECT_EQ(CPTree::GetItemData(pCaret), nItem);
        ASSERT_NE(pCaret->Parent(), nullptr);
        EXPECT_EQ(pCaret->Parent()->Label(), "Sub");
        EXPECT_EQ(pCaret->Parent()->Parent(), nullptr);
        EXPECT_EQ(FindNode(dlg.m_tree, nTop)->ChildCount(), 0);
        EXPECT_EQ(dlg.m_tree.GetCurrentItem(), pCaret);
        EXPECT_EQ(dlg.m_bLock, 0);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "12x4");
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindGroup(nSub).m_nParentID, 0);

        // Corrected, the lock commits into the same record.
        dlg.SetDlgItemText(IDC_VALUE1, "5678");
        QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton);
        EXPECT_EQ(dlg.m_bLock, 1);
        const CPasswordItem item = dlg.m_PasswordFile.m_data.FindItem(nItem);
        EXPECT_EQ(Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue),
                  "5678");
        ExitAndExpectStoreIsTree(dlg);
    });
    EXPECT_EQ(m_savedShape, Sorted(QStringList{"G:Sub", "I:Sub/A", "G:Top"}));
    ExpectSavedStoreMatches();
}

// The group ids end at 1000: beyond, no group is made, and the user is told why. Deleted
// groups keep their ids until the next start, so the ids can run out with fewer groups:
// the message then says that, and how many groups there are (those deleted, with their
// branches, not counted).
TEST_F(CTreeCommandsTest, NoGroupBeyondTheGroupLimit) {
    const struct {
        const char* pszName;
        const char* pszDelete; // the group deleted after the last id was taken, or null
        QString strMessage;
    } cases[] = {
        {"a thousand groups", nullptr, kGroupLimit},
        {"one deleted", "Group1000",
         QStringLiteral("新しいグループの番号が残っていません。削除したグループの番号は、"
                        "Quilletを終了して起動し直すまで使えません。\n今あるグループは999個"
                        "です（上限は1000個）。")},
        {"a branch of ten deleted", "G1",
         QStringLiteral("新しいグループの番号が残っていません。削除したグループの番号は、"
                        "Quilletを終了して起動し直すまで使えません。\n今あるグループは990個"
                        "です（上限は1000個）。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        MakeStore([&](CPasswordData& data) {
            int nParent = 0;
            for (int i = 1; i < CPasswordData::kMaxGroupID; ++i) {
                AddGroup(data, QString("G%1").arg(i), nParent);
                nParent = i % 10 == 0 ? 0 : i; // G1 holds G2, which holds G3, ... to G10
            }
        });
        m_boxes.clear();
        AnswerQuestions(IDYES);
        Run([&](CMainDialog& dlg) {
            dlg.SendCommand(ID_GROUP_NEWTOP);
            EXPECT_EQ(SelectedLabel(dlg), "Group1000");
            EXPECT_TRUE(m_boxes.isEmpty());
            if (c.pszDelete) {
                ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, c.pszDelete)));
                dlg.SendCommand(ID_GROUP_DELETE);
                ASSERT_EQ(FindNodeByLabel(dlg.m_tree, c.pszDelete), nullptr);
                m_boxes.clear();
            }
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNodeByLabel(dlg.m_tree, "G11")));
            const QStringList shape = TreeShape(dlg.m_tree, true);
            const std::size_t nGroups = dlg.m_PasswordFile.m_data.GetGroups().size();
            for (int nCommand : {ID_GROUP_NEWTOP, ID_GROUP_NEWSUB}) {
                dlg.SendCommand(nCommand);
                EXPECT_EQ(TreeShape(dlg.m_tree, true), shape);
                EXPECT_EQ(dlg.m_PasswordFile.m_data.GetGroups().size(), nGroups);
                EXPECT_EQ(SelectedLabel(dlg), "G11");
            }
            ASSERT_EQ(m_boxes.size(), 2);
            for (const SBox& box : m_boxes) {
                EXPECT_EQ(box.strText, c.strMessage);
                EXPECT_EQ(box.nType, unsigned(MB_OK | MB_ICONWARNING));
            }
            // Items are not limited by it.
            dlg.SendCommand(ID_ITEM_ADD);
            EXPECT_EQ(SelectedLabel(dlg), "Item1001");
            ExitAndExpectStoreIsTree(dlg);
        });
        ExpectSavedStoreMatches();
    }
}

// The item made from a dropped path: named after the base name (the last component up to
// its last dot), the whole path as its address, in the selected group or the selected
// item's group.
TEST_F(CTreeCommandsTest, AddItemFromFileNamesTheItemAfterTheBaseName) {
    struct SCase {
        QString strPath;
        QString strName;
    };
    const SCase cases[] = {
        {"/home/u/report.txt", "report"},
        {"/home/u/archive.tar.gz", "archive.tar"}, // several dots: only the last goes
        {"/home/u/README", "README"},              // no dot
        {"/home/u/.profile", ""},                  // only a leading dot
        {"/home/u.d/notes", "notes"},              // a dot in the folder only
        {"/home/u/folder.d", "folder"},            // a folder, split the same way
        {"/home/u/folder/", "folder"},             // a trailing separator
        {QStringLiteral("/home/u/パスワード 一覧.csv"), QStringLiteral("パスワード 一覧")},
        {"relative.name.x", "relative.name"},
    };
    int nGroup = 0, nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "G");
        nItem = AddItem(data, nGroup, "Existing");
        AddGroup(data, "Other");
    });
    Run([&](CMainDialog& dlg) {
        CPasswordData& data = dlg.m_PasswordFile.m_data;
        EXPECT_FALSE(dlg.AddItemFromFile("/home/u/x.txt")) << "nothing selected";
        EXPECT_EQ(data.GetItems().size(), 1u);

        bool bOnItem = false;
        for (const SCase& c : cases) {
            SCOPED_TRACE(c.strPath.toStdString());
            // Alternately with the group and with an item of it selected.
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, bOnItem ? nItem : nGroup)));
            bOnItem = !bOnItem;
            ASSERT_TRUE(dlg.AddItemFromFile(c.strPath));
            CPTreeNode* pNew = dlg.m_tree.GetSelectedItem();
            ASSERT_NE(pNew, nullptr);
            EXPECT_EQ(pNew->Label(), c.strName);
            EXPECT_EQ(pNew->Parent(), FindNode(dlg.m_tree, nGroup));
            EXPECT_EQ(CPTree::GetItemImage(pNew), CPTree::kImageItem);
            const CPasswordItem item = data.FindItem(CPTree::GetItemData(pNew));
            CPasswordItem expected;
            expected.m_nID = CPTree::GetItemData(pNew);
            expected.m_nGroupID = nGroup;
            expected.m_strName = c.strName.toStdU16String();
            expected.m_strAddress = c.strPath.toStdU16String();
            EXPECT_EQ(item, expected);
        }
        // Sorted among the siblings.
        const QStringList labels = ChildLabels(dlg.m_tree, FindNode(dlg.m_tree, nGroup));
        QStringList sorted = labels;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) {
            return dlg.m_tree.CompareLabels(a, b) < 0;
        });
        EXPECT_EQ(labels, sorted);
        ExitAndExpectStoreIsTree(dlg);
    });
    ExpectSavedStoreMatches();
}

} // namespace
