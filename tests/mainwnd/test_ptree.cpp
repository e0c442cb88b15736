// The tree control on its own: sorted insertion, copying a branch, and the caret that
// moves only when its owner allows it.
#include "mainwndtest.h"

#include <QSignalSpy>

namespace {

TEST(PTree, ImageListHoldsTheGroupAndItemIcons) {
    CPTree tree;
    ASSERT_EQ(tree.GetImageList().size(), 2);
    EXPECT_FALSE(tree.GetImageList()[CPTree::kImageGroup].isNull());
    EXPECT_FALSE(tree.GetImageList()[CPTree::kImageItem].isNull());
    QTreeWidgetItem* pNode = tree.InsertItem("g", CPTree::kImageGroup, 5, nullptr);
    EXPECT_FALSE(pNode->icon(0).isNull());
    EXPECT_EQ(CPTree::GetItemData(pNode), 5);
    EXPECT_TRUE(CPTree::IsGroupID(1000));
    EXPECT_FALSE(CPTree::IsGroupID(1001));
}

TEST(PTree, InsertSortedIgnoresCaseAndKeepsEqualLabelsInInsertionOrder) {
    CPTree tree;
    for (const char* psz : {"delta", "Bravo", "alpha", "bravo", "Charlie", "Bravo"}) {
        tree.InsertItem(psz, CPTree::kImageItem, 1001 + tree.topLevelItemCount(), nullptr);
    }
    EXPECT_EQ(ChildLabels(tree, nullptr),
              (QStringList{"alpha", "Bravo", "Bravo", "bravo", "Charlie", "delta"}));
    // Labels equal but for case are ordered by code unit; truly equal ones keep the order
    // they came in.
    EXPECT_LT(CPTree::GetItemData(tree.topLevelItem(1)), CPTree::GetItemData(tree.topLevelItem(2)));
}

TEST(PTree, BulkInsertionGivesTheSameOrderAsOneByOne) {
    const QStringList labels = {"zeta",
                                QStringLiteral("あいう"),
                                "Alpha",
                                QStringLiteral("アイウ"),
                                "alpha",
                                "10",
                                "9",
                                "beta",
                                QStringLiteral("漢字"),
                                "_under",
                                "Éclair",
                                "eclair"};
    CPTree one, bulk;
    QList<QTreeWidgetItem*> nodes;
    for (int i = 0; i < labels.size(); ++i) {
        one.InsertItem(labels[i], CPTree::kImageItem, 1001 + i, nullptr);
        nodes.append(bulk.CreateNode(labels[i], CPTree::kImageItem, 1001 + i));
    }
    bulk.InsertSortedBulk(nullptr, nodes);
    ASSERT_EQ(bulk.topLevelItemCount(), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(CPTree::GetItemData(bulk.topLevelItem(i)),
                  CPTree::GetItemData(one.topLevelItem(i)))
            << i;
    }
    // Every neighbour pair is in order by the tree's comparison.
    for (int i = 1; i < labels.size(); ++i) {
        EXPECT_LE(
            bulk.CompareLabels(bulk.topLevelItem(i - 1)->text(0), bulk.topLevelItem(i)->text(0)),
            0);
    }
}

TEST(PTree, CopyBranchRecreatesTheNodeWithAllItsDescendants) {
    CPTree tree;
    QTreeWidgetItem* pTarget = tree.InsertItem("target", CPTree::kImageGroup, 1, nullptr);
    QTreeWidgetItem* pSource = tree.InsertItem("source", CPTree::kImageGroup, 2, nullptr);
    QTreeWidgetItem* pSubB = tree.InsertItem("sub b", CPTree::kImageGroup, 3, pSource);
    tree.InsertItem("sub a", CPTree::kImageGroup, 4, pSource);
    tree.InsertItem("item", CPTree::kImageItem, 1001, pSource);
    tree.InsertItem("leaf", CPTree::kImageItem, 1002, pSubB);
    tree.InsertItem("aaa", CPTree::kImageItem, 1003, pTarget);

    QTreeWidgetItem* pCopy = tree.CopyBranch(pSource, pTarget);
    ASSERT_NE(pCopy, pSource);
    EXPECT_EQ(pCopy->parent(), pTarget);
    EXPECT_EQ(ChildLabels(tree, pTarget), (QStringList{"aaa", "source"}));
    EXPECT_EQ(CPTree::GetItemData(pCopy), 2);
    EXPECT_EQ(CPTree::GetItemImage(pCopy), CPTree::kImageGroup);
    EXPECT_EQ(ChildLabels(tree, pCopy), (QStringList{"item", "sub a", "sub b"}));
    EXPECT_EQ(CPTree::GetItemData(pCopy->child(0)), 1001);
    EXPECT_EQ(CPTree::GetItemImage(pCopy->child(0)), CPTree::kImageItem);
    EXPECT_FALSE(pCopy->child(0)->icon(0).isNull());
    QTreeWidgetItem* pSubCopy = pCopy->child(2);
    EXPECT_EQ(CPTree::GetItemData(pSubCopy), 3);
    EXPECT_EQ(ChildLabels(tree, pSubCopy), QStringList{"leaf"});
    EXPECT_EQ(CPTree::GetItemData(pSubCopy->child(0)), 1002);
    // The old branch is still there for the caller to remove.
    EXPECT_EQ(pSource->childCount(), 3);
    EXPECT_EQ(tree.topLevelItemCount(), 2);

    // A leaf copies alone, to the top level.
    QTreeWidgetItem* pLeaf = tree.CopyBranch(pSubB->child(0), nullptr);
    EXPECT_EQ(pLeaf->parent(), nullptr);
    EXPECT_EQ(pLeaf->childCount(), 0);
    EXPECT_EQ(CPTree::GetItemData(pLeaf), 1002);
    EXPECT_EQ(ChildLabels(tree, nullptr), (QStringList{"leaf", "source", "target"}));
}

TEST(PTree, CaretMovesOnlyWhenTheOwnerAllows) {
    CPTree tree;
    tree.resize(200, 300);
    QTreeWidgetItem* pA = tree.InsertItem("a", CPTree::kImageItem, 1001, nullptr);
    QTreeWidgetItem* pB = tree.InsertItem("b", CPTree::kImageItem, 1002, nullptr);
    tree.show();
    bool bAllow = true;
    int nAsked = 0;
    tree.SetSelChangingHandler([&] {
        ++nAsked;
        return bAllow;
    });
    QSignalSpy changed(&tree, &CPTree::SelChanged);

    EXPECT_TRUE(tree.SelectItem(pA));
    EXPECT_EQ(tree.GetSelectedItem(), pA);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(tree.SelectItem(pA)); // already there: nothing asked
    EXPECT_EQ(nAsked, 1);

    bAllow = false;
    EXPECT_FALSE(tree.SelectItem(pB));
    ClickNode(tree, pB);
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Down);
    // A move made behind the tree's back is put back too.
    tree.setCurrentItem(pB);
    EXPECT_EQ(tree.GetSelectedItem(), pA);
    EXPECT_EQ(tree.currentItem(), pA);
    EXPECT_TRUE(pA->isSelected());
    EXPECT_FALSE(pB->isSelected());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(nAsked, 5);

    // A click on blank space changes nothing.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      QPoint(5, tree.viewport()->height() - 5));
    EXPECT_EQ(tree.GetSelectedItem(), pA);
    EXPECT_TRUE(pA->isSelected());
    EXPECT_EQ(nAsked, 5);

    bAllow = true;
    ClickNode(tree, pB);
    EXPECT_EQ(tree.GetSelectedItem(), pB);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(nAsked, 6) << "one question per move";
    QTest::keyClick(&tree, Qt::Key_Up);
    EXPECT_EQ(tree.GetSelectedItem(), pA);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(nAsked, 7);
}

TEST(PTree, FocusAloneSelectsNothing) {
    CPTree tree;
    tree.InsertItem("a", CPTree::kImageItem, 1001, nullptr);
    tree.show();
    tree.activateWindow();
    tree.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    tree.DeleteAllItems();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
}

} // namespace
