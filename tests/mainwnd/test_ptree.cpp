// The tree control on its own: sorted insertion, copying a branch, the caret that moves
// only when its owner allows it, and what its template asks of its looks: lines, hot
// tracking and info tips.
#include "mainwndtest.h"

#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>

namespace {

TEST(PTree, ImageListHoldsTheGroupAndItemIcons) {
    CPTree tree;
    ASSERT_EQ(tree.GetImageList().size(), 2);
    EXPECT_FALSE(tree.GetImageList()[CPTree::kImageGroup].isNull());
    EXPECT_FALSE(tree.GetImageList()[CPTree::kImageItem].isNull());
    CPTreeNode* pNode = tree.InsertItem("g", CPTree::kImageGroup, 5, nullptr);
    EXPECT_FALSE(tree.GetItemIcon(pNode).isNull());
    EXPECT_EQ(CPTree::GetItemData(pNode), 5);
    EXPECT_TRUE(CPTree::IsGroupID(1000));
    EXPECT_FALSE(CPTree::IsGroupID(1001));
}

TEST(PTree, InsertSortedIgnoresCaseAndKeepsEqualLabelsInInsertionOrder) {
    CPTree tree;
    for (const char* psz : {"delta", "Bravo", "alpha", "bravo", "Charlie", "Bravo"}) {
        tree.InsertItem(psz, CPTree::kImageItem, 1001 + tree.GetChildCount(nullptr), nullptr);
    }
    EXPECT_EQ(ChildLabels(tree, nullptr),
              (QStringList{"alpha", "Bravo", "Bravo", "bravo", "Charlie", "delta"}));
    // Labels equal but for case are ordered by code unit; truly equal ones keep the order
    // they came in.
    EXPECT_LT(CPTree::GetItemData(tree.GetChildItem(nullptr, 1)),
              CPTree::GetItemData(tree.GetChildItem(nullptr, 2)));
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
    QList<CPTreeNode*> nodes;
    for (int i = 0; i < labels.size(); ++i) {
        one.InsertItem(labels[i], CPTree::kImageItem, 1001 + i, nullptr);
        nodes.append(bulk.CreateNode(labels[i], CPTree::kImageItem, 1001 + i));
    }
    bulk.InsertSortedBulk(nullptr, nodes);
    ASSERT_EQ(bulk.GetChildCount(nullptr), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(CPTree::GetItemData(bulk.GetChildItem(nullptr, i)),
                  CPTree::GetItemData(one.GetChildItem(nullptr, i)))
            << i;
    }
    // Every neighbour pair is in order by the tree's comparison.
    for (int i = 1; i < labels.size(); ++i) {
        EXPECT_LE(bulk.CompareLabels(bulk.GetChildItem(nullptr, i - 1)->Label(),
                                     bulk.GetChildItem(nullptr, i)->Label()),
                  0);
    }
}

TEST(PTree, CopyBranchRecreatesTheNodeWithAllItsDescendants) {
    CPTree tree;
    CPTreeNode* pTarget = tree.InsertItem("target", CPTree::kImageGroup, 1, nullptr);
    CPTreeNode* pSource = tree.InsertItem("source", CPTree::kImageGroup, 2, nullptr);
    CPTreeNode* pSubB = tree.InsertItem("sub b", CPTree::kImageGroup, 3, pSource);
    tree.InsertItem("sub a", CPTree::kImageGroup, 4, pSource);
    tree.InsertItem("item", CPTree::kImageItem, 1001, pSource);
    tree.InsertItem("leaf", CPTree::kImageItem, 1002, pSubB);
    tree.InsertItem("aaa", CPTree::kImageItem, 1003, pTarget);

    CPTreeNode* pCopy = tree.CopyBranch(pSource, pTarget);
    ASSERT_NE(pCopy, pSource);
    EXPECT_EQ(pCopy->Parent(), pTarget);
    EXPECT_EQ(ChildLabels(tree, pTarget), (QStringList{"aaa", "source"}));
    EXPECT_EQ(CPTree::GetItemData(pCopy), 2);
    EXPECT_EQ(CPTree::GetItemImage(pCopy), CPTree::kImageGroup);
    EXPECT_EQ(ChildLabels(tree, pCopy), (QStringList{"item", "sub a", "sub b"}));
    EXPECT_EQ(CPTree::GetItemData(pCopy->Child(0)), 1001);
    EXPECT_EQ(CPTree::GetItemImage(pCopy->Child(0)), CPTree::kImageItem);
    EXPECT_FALSE(tree.GetItemIcon(pCopy->Child(0)).isNull());
    CPTreeNode* pSubCopy = pCopy->Child(2);
    EXPECT_EQ(CPTree::GetItemData(pSubCopy), 3);
    EXPECT_EQ(ChildLabels(tree, pSubCopy), QStringList{"leaf"});
    EXPECT_EQ(CPTree::GetItemData(pSubCopy->Child(0)), 1002);
    // The old branch is still there for the caller to remove.
    EXPECT_EQ(pSource->ChildCount(), 3);
    EXPECT_EQ(tree.GetChildCount(nullptr), 2);

    // A leaf copies alone, to the top level.
    CPTreeNode* pLeaf = tree.CopyBranch(pSubB->Child(0), nullptr);
    EXPECT_EQ(pLeaf->Parent(), nullptr);
    EXPECT_EQ(pLeaf->ChildCount(), 0);
    EXPECT_EQ(CPTree::GetItemData(pLeaf), 1002);
    EXPECT_EQ(ChildLabels(tree, nullptr), (QStringList{"leaf", "source", "target"}));
}

TEST(PTree, CaretMovesOnlyWhenTheOwnerAllows) {
    CPTree tree;
    tree.resize(200, 300);
    CPTreeNode* pA = tree.InsertItem("a", CPTree::kImageItem, 1001, nullptr);
    CPTreeNode* pB = tree.InsertItem("b", CPTree::kImageItem, 1002, nullptr);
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
    tree.setCurrentIndex(tree.IndexOf(pB));
    EXPECT_EQ(tree.GetSelectedItem(), pA);
    EXPECT_EQ(tree.GetCurrentItem(), pA);
    EXPECT_TRUE(tree.IsItemSelected(pA));
    EXPECT_FALSE(tree.IsItemSelected(pB));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(nAsked, 5);

    // A click on blank space changes nothing.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      QPoint(5, tree.viewport()->height() - 5));
    EXPECT_EQ(tree.GetSelectedItem(), pA);
    EXPECT_TRUE(tree.IsItemSelected(pA));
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
    EXPECT_EQ(tree.GetChildCount(nullptr), 0);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
}

// The caret's row is always scrolled into view, whatever moved it: the keys, the program's
// own selects, or a removal that made the view pick a neighbour. A tree of three open
// groups of 20 items each, in a view a few rows tall.
TEST(PTree, TheCaretsRowIsAlwaysScrolledIntoView) {
    struct SCase {
        const char* pszName;
        const char* pszStart;                    // selected first; null: nothing
        std::function<void(CPTree&)> scrollAway; // moves the view off the caret first
        std::function<void(CPTree&)> act;
        const char* pszCaret; // expected afterwards
    };
    const auto toTop = [](CPTree& tree) { tree.verticalScrollBar()->setValue(0); };
    const auto toBottom = [](CPTree& tree) {
        tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum());
    };
    const auto keys = [](Qt::Key key, int nTimes) {
        return [key, nTimes](CPTree& tree) {
            for (int i = 0; i < nTimes; ++i) {
                QTest::keyClick(&tree, key);
            }
        };
    };
    const SCase cases[] = {
        {"End", "G1", nullptr, keys(Qt::Key_End, 1), "c19"},
        {"Home", "c19", nullptr, keys(Qt::Key_Home, 1), "G1"},
        {"Down past the last row shown", "G1", nullptr, keys(Qt::Key_Down, 15), "a14"},
        {"Up past the first row shown", "c19", nullptr, keys(Qt::Key_Up, 15), "c04"},
        {"Page down", "G1", nullptr, keys(Qt::Key_PageDown, 3), nullptr},
        {"Right into a closed group's first child", "G2", nullptr,
         [](CPTree& tree) {
             tree.collapse(tree.IndexOf(FindNodeByLabel(tree, "G2")));
             QTest::keyClick(&tree, Qt::Key_Right);
             QTest::keyClick(&tree, Qt::Key_Right);
         },
         "b00"},
        {"Down from a row scrolled out of view", "a00", toBottom, keys(Qt::Key_Down, 1), "a01"},
        {"The program selects a row out of view", "a00", nullptr,
         [](CPTree& tree) { tree.SelectItem(FindNodeByLabel(tree, "c10")); }, "c10"},
        {"The program selects the caret's own row", "c10", toTop,
         [](CPTree& tree) { tree.SelectItem(FindNodeByLabel(tree, "c10")); }, "c10"},
        {"The caret's row is removed", "c19", toTop,
         [](CPTree& tree) { tree.DeleteItem(FindNodeByLabel(tree, "c19")); }, "c18"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CPTree tree;
        for (const char* pszGroup : {"G1", "G2", "G3"}) {
            const int nGroup = tree.GetChildCount(nullptr) + 1;
            CPTreeNode* pGroup = tree.InsertItem(pszGroup, CPTree::kImageGroup, nGroup, nullptr);
            QList<CPTreeNode*> items;
            for (int i = 0; i < 20; ++i) {
                const QString strLabel =
                    QString("%1%2").arg(QChar('a' + nGroup - 1)).arg(i, 2, 10, QChar('0'));
                items.append(
                    tree.CreateNode(strLabel, CPTree::kImageItem, 1000 + nGroup * 100 + i));
            }
            tree.InsertSortedBulk(pGroup, items);
        }
        tree.expandAll();
        tree.resize(200, 150);
        tree.show();
        tree.setFocus();
        QCoreApplication::processEvents();
        if (c.pszStart) {
            ASSERT_TRUE(tree.SelectItem(FindNodeByLabel(tree, c.pszStart)));
        }
        if (c.scrollAway) {
            c.scrollAway(tree);
        }
        c.act(tree);
        QCoreApplication::processEvents();
        ASSERT_NE(tree.GetSelectedItem(), nullptr);
        if (c.pszCaret) {
            EXPECT_EQ(tree.GetSelectedItem()->Label(), c.pszCaret);
        }
        EXPECT_EQ(tree.GetCurrentItem(), tree.GetSelectedItem());
        const QRect rcRow = tree.visualRect(tree.currentIndex());
        EXPECT_TRUE(rcRow.isValid());
        EXPECT_GE(rcRow.top(), 0) << tree.GetSelectedItem()->Label().toStdString();
        EXPECT_LT(rcRow.bottom(), tree.viewport()->height())
            << tree.GetSelectedItem()->Label().toStdString();
        EXPECT_TRUE(tree.viewport()->rect().intersects(rcRow));
    }
}

// A shown tree of a fixed size, with its events handled.
void ShowTree(CPTree& tree, int nWidth, int nHeight) {
    tree.resize(nWidth, nHeight);
    tree.show();
    QCoreApplication::processEvents();
}

void MoveMouse(CPTree& tree, QPoint pt) {
    QMouseEvent move(QEvent::MouseMove, pt, tree.viewport()->mapToGlobal(pt), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &move);
}

// The middle of a node's row, where the lines towards it run.
QPoint CentreOf(CPTree& tree, CPTreeNode* pNode) {
    const QRect rc = tree.GetItemRect(pNode);
    return QPoint(rc.left() + rc.width() / 2, rc.top() + rc.height() / 2);
}

TEST(PTree, TheNodeUnderTheMouseIsHotTracked) {
    CPTree tree;
    CPTreeNode* pA = tree.InsertItem("a", CPTree::kImageItem, 1001, nullptr);
    CPTreeNode* pB = tree.InsertItem("b", CPTree::kImageItem, 1002, nullptr);
    ShowTree(tree, 200, 150);
    // Moves without a button held reach the view only with mouse tracking on.
    EXPECT_TRUE(tree.hasMouseTracking());
    EXPECT_EQ(tree.GetHotItem(), nullptr);

    MoveMouse(tree, CentreOf(tree, pB));
    EXPECT_EQ(tree.GetHotItem(), pB);
    const QStyleOptionViewItem hot = tree.NodeOption(pB);
    const QStyleOptionViewItem cold = tree.NodeOption(pA);
    EXPECT_TRUE(hot.font.underline());
    EXPECT_FALSE(cold.font.underline());
    EXPECT_EQ(hot.palette.color(QPalette::Text), tree.palette().color(QPalette::Link));
    EXPECT_NE(cold.palette.color(QPalette::Text), tree.palette().color(QPalette::Link));

    // A selected hot node keeps the selection's colours.
    ASSERT_TRUE(tree.SelectItem(pB));
    EXPECT_TRUE(tree.NodeOption(pB).font.underline());
    EXPECT_EQ(tree.NodeOption(pB).palette.color(QPalette::Text),
              tree.palette().color(QPalette::Text));

    MoveMouse(tree, CentreOf(tree, pA));
    EXPECT_EQ(tree.GetHotItem(), pA);
    MoveMouse(tree, QPoint(5, 140)); // blank space below the nodes
    EXPECT_EQ(tree.GetHotItem(), nullptr);
    MoveMouse(tree, CentreOf(tree, pA));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tree.viewport(), &leave);
    EXPECT_EQ(tree.GetHotItem(), nullptr);
    // Hot tracking never moves the caret.
    EXPECT_EQ(tree.GetSelectedItem(), pB);
}

TEST(PTree, InfoTipShowsOnlyALabelThatDoesNotFit) {
    CPTree tree;
    const QString strLong = QStringLiteral("とても長い名前のアイテム、これは木の幅には収まらない");
    CPTreeNode* pShort = tree.InsertItem("a", CPTree::kImageItem, 1001, nullptr);
    CPTreeNode* pLong = tree.InsertItem(strLong, CPTree::kImageItem, 1002, nullptr);
    CPTreeNode* pGroup = tree.InsertItem("g", CPTree::kImageGroup, 1, nullptr);
    CPTreeNode* pHidden = tree.InsertItem(strLong, CPTree::kImageItem, 1003, pGroup);
    ShowTree(tree, 140, 150);

    EXPECT_EQ(tree.GetInfoTip(pLong), strLong);
    EXPECT_EQ(tree.GetInfoTip(pShort), QString());
    EXPECT_EQ(tree.GetInfoTip(pHidden), QString()) << "a node in a closed branch shows nothing";
    EXPECT_EQ(tree.GetInfoTip(nullptr), QString());

    // Wide enough, the long label fits and has no tip.
    tree.resize(QFontMetrics(tree.font()).horizontalAdvance(strLong) + 120, 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree.GetInfoTip(pLong), QString());
    tree.resize(140, 150);
    QCoreApplication::processEvents();

    // The view's own tool tip request over a node: nothing for the short label, the whole
    // label for the long one.
    const QPoint ptShort = CentreOf(tree, pShort);
    QHelpEvent helpShort(QEvent::ToolTip, ptShort, tree.viewport()->mapToGlobal(ptShort));
    QCoreApplication::sendEvent(tree.viewport(), &helpShort);
    EXPECT_FALSE(helpShort.isAccepted());
    EXPECT_NE(QToolTip::text(), QStringLiteral("a"));
    const QPoint pt = CentreOf(tree, pLong);
    QHelpEvent help(QEvent::ToolTip, pt, tree.viewport()->mapToGlobal(pt));
    QCoreApplication::sendEvent(tree.viewport(), &help);
    EXPECT_TRUE(help.isAccepted());
    EXPECT_EQ(QToolTip::text(), strLong);
    QToolTip::hideText();
}

// Pixels of the tree's picture that are not its background, along a line.
int InkAlong(const QImage& image, QPoint from, QPoint to, QColor background) {
    int nInk = 0;
    const int nSteps = qMax(qAbs(to.x() - from.x()), qAbs(to.y() - from.y()));
    for (int i = 0; i <= nSteps; ++i) {
        const QPoint pt(from.x() + (to.x() - from.x()) * i / qMax(nSteps, 1),
                        from.y() + (to.y() - from.y()) * i / qMax(nSteps, 1));
        if (image.pixelColor(pt).rgb() != background.rgb()) {
            ++nInk;
        }
    }
    return nInk;
}

TEST(PTree, LinesJoinTheNodesAndTheTopLevelWithBoxesOnBranches) {
    CPTree tree;
    CPTreeNode* pGroup = tree.InsertItem("g", CPTree::kImageGroup, 1, nullptr);
    CPTreeNode* pChild1 = tree.InsertItem("c1", CPTree::kImageItem, 1001, pGroup);
    CPTreeNode* pChild2 = tree.InsertItem("c2", CPTree::kImageItem, 1002, pGroup);
    CPTreeNode* pLast = tree.InsertItem("z", CPTree::kImageItem, 1003, nullptr);
    tree.SetItemExpanded(pGroup, true);
    ShowTree(tree, 200, 200);
    const QColor background = tree.palette().color(QPalette::Base);
    const int nIndent = tree.indentation();
    const auto image = [&] { return tree.viewport()->grab().toImage(); };
    QImage shot = image();
    const int nTopX = nIndent / 2; // the top level's column: lines at the root
    const int nChildX = nIndent + nIndent / 2;
    const int yGroup = CentreOf(tree, pGroup).y();
    const int yChild1 = CentreOf(tree, pChild1).y();
    const int yChild2 = CentreOf(tree, pChild2).y();
    const int yLast = CentreOf(tree, pLast).y();

    // The top level's line runs from the group past its children down to the last node
    // (the group's box covers a little of it), and stops there.
    EXPECT_GT(InkAlong(shot, {nTopX, yGroup + 6}, {nTopX, yLast}, background),
              (yLast - yGroup) / 4);
    EXPECT_EQ(InkAlong(shot, {nTopX, yLast + 2}, {nTopX, yLast + 12}, background), 0);
    // The children's line, and a dotted stub towards each label.
    EXPECT_GT(InkAlong(shot, {nChildX, yChild1}, {nChildX, yChild2}, background), 2);
    EXPECT_GT(InkAlong(shot, {nChildX + 1, yChild2}, {2 * nIndent - 3, yChild2}, background), 1);
    EXPECT_GT(InkAlong(shot, {nTopX + 1, yLast}, {nIndent - 3, yLast}, background), 1);

    // The group's box: a minus when open; the plus adds a vertical stroke.
    const auto stroke = [&](const QImage& img) {
        return InkAlong(img, {nTopX, yGroup - 2}, {nTopX, yGroup - 1}, background) +
               InkAlong(img, {nTopX, yGroup + 1}, {nTopX, yGroup + 2}, background);
    };
    EXPECT_EQ(stroke(shot), 0);
    EXPECT_GT(InkAlong(shot, {nTopX - 2, yGroup}, {nTopX + 2, yGroup}, background), 3);
    tree.SetItemExpanded(pGroup, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(stroke(image()), 4);
}

} // namespace
