// The tree and the mouse: where a press lands, the context menu, dragging a node onto a
// group, and files dropped on the tree and on the address box.
#include "mainwnd/editaccecptfile.h"
#include "mainwndtest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QUrl>

namespace {

// A tree of groups and items, shown and opened:
//   A (1)        A1 (2)       a1 (1001)
//                a (1002)
//   B (3)        b (1003)
//   C (4)
struct STree {
    // A parent must be inserted before its children, because InsertItem takes the parent node. The
    // tree is sized, opened and shown before the event loop runs once, so the row rectangles that
    // the tests ask for belong to a laid out, visible tree.
    STree() {
        pA = tree.InsertItem("A", CPTree::kImageGroup, 1, nullptr);
        pA1 = tree.InsertItem("A1", CPTree::kImageGroup, 2, pA);
        pA1Item = tree.InsertItem("a1", CPTree::kImageItem, 1001, pA1);
        pAItem = tree.InsertItem("a", CPTree::kImageItem, 1002, pA);
        pB = tree.InsertItem("B", CPTree::kImageGroup, 3, nullptr);
        pBItem = tree.InsertItem("b", CPTree::kImageItem, 1003, pB);
        pC = tree.InsertItem("C", CPTree::kImageGroup, 4, nullptr);
        tree.resize(240, 300);
        tree.expandAll();
        tree.show();
        QCoreApplication::processEvents();
    }
    // Finds a node by its label, also one that a test inserted after the constructor ran. Group
    // and item labels differ by case alone ("A" and "a"), so the lookup has to respect case.
    CPTreeNode* Node(const char* pszLabel) const {
        return FindNodeByLabel(tree, QString::fromLatin1(pszLabel));
    }

    // The pointers below refer to nodes inside this tree; the struct never deletes them, and they
    // are of no use once the tree is gone.
    CPTree tree;
    CPTreeNode *pA, *pA1, *pA1Item, *pAItem, *pB, *pBItem, *pC;
};

QStyleOptionViewItem Option(CPTree& tree, CPTreeNode* pNode) {
    return tree.NodeOption(pNode);
}

// Gives a viewport point 5 pixels into the text area of the row. The centre of that area would not
// do: the style can give the text a rectangle wider than the words, and its centre could then lie
// to the right of the label.
QPoint LabelPoint(CPTree& tree, CPTreeNode* pNode) {
    const QStyleOptionViewItem option = Option(tree, pNode);
    const QRect rc = tree.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &tree);
    return QPoint(rc.left() + 5, rc.center().y());
}

QPoint IconPoint(CPTree& tree, CPTreeNode* pNode) {
    const QStyleOptionViewItem option = Option(tree, pNode);
    return tree.style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, &tree).center();
}

// Sends the event to the viewport, which is where a Qt scroll area gets its mouse events, so pt is
// in viewport coordinates. The global position goes along because the drag image and the popup are
// placed by it. sendEvent delivers at once, so a test can check the outcome on its next line.
void SendMouse(CPTree& tree, QEvent::Type eType, QPoint pt, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(eType, QPointF(pt), QPointF(tree.viewport()->mapToGlobal(pt)), button,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &event);
}

void Press(CPTree& tree, QPoint pt, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(tree, QEvent::MouseButtonPress, pt, button, button);
}

// A move has no button as its cause, hence NoButton, but reports the left one as still held.
// Without that held button the tree takes the drag as over, as the "release never seen" case below
// shows.
void DragTo(CPTree& tree, QPoint pt) {
    SendMouse(tree, QEvent::MouseMove, pt, Qt::NoButton, Qt::LeftButton);
}

// The held buttons are those after the event, so a release reports none, while Press reports the
// button that just went down.
void Release(CPTree& tree, QPoint pt, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(tree, QEvent::MouseButtonRelease, pt, button, Qt::NoButton);
}

// Presses on the node's label and moves far enough for a drag to begin.
void BeginDrag(CPTree& tree, CPTreeNode* pNode) {
    const QPoint pt = LabelPoint(tree, pNode);
    Press(tree, pt);
    // The move is horizontal, so it stays in the row, and goes 2 pixels beyond the platform's
    // threshold: with a drag distance of 10 it is 12 pixels long.
    DragTo(tree, pt + QPoint(QApplication::startDragDistance() + 2, 0));
}

// How many pixels of the node's row show the selection colour.
int HighlightedPixels(CPTree& tree, CPTreeNode* pNode) {
    const QImage image = tree.viewport()->grab().toImage();
    const QRect rcRow = tree.GetItemRect(pNode);
    // Both colour groups count, because the test window may or may not be the active one when the
    // picture is taken.
    const QColor active = tree.palette().color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = tree.palette().color(QPalette::Inactive, QPalette::Highlight);
    // The grabbed image is in device pixels, the row rectangle in logical ones. At a ratio of 2
    // the logical point (10, 20) is read at (20, 40), so the count is in logical pixels whatever
    // the screen.
    const qreal dRatio = image.devicePixelRatio();
    int nCount = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence <= in both
    // loops.
    for (int y = rcRow.top(); y <= rcRow.bottom(); ++y) {
        for (int x = rcRow.left(); x <= rcRow.right(); ++x) {
            const QColor c = image.pixelColor(int(x * dRatio), int(y * dRatio));
            if (c == active || c == inactive) {
                ++nCount;
            }
        }
    }
    return nCount;
}

// --- The drop decision -----------------------------------------------------------------

struct SDropCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // characters that GoogleTest allows there: letters and digits, no spaces.
    const char* pszName;
    const char* pszDragged;
    const char* pszTarget; // nullptr: no node under the release point
    const char* pszParent; // nullptr: refused
};

class DropDecision : public ::testing::TestWithParam<SDropCase> {};

TEST_P(DropDecision, GivesTheNewParentGroupOrRefuses) {
    const SDropCase& c = GetParam();
    STree t;
    // A's branch goes deeper here: A / A1 / A2 / A3 / a3.
    CPTreeNode* pA2 = t.tree.InsertItem("A2", CPTree::kImageGroup, 5, t.pA1);
    CPTreeNode* pA3 = t.tree.InsertItem("A3", CPTree::kImageGroup, 6, pA2);
    t.tree.InsertItem("a3", CPTree::kImageItem, 1004, pA3);
    // The lookups come after the inserts above, so a case can also name A2, A3 and a3. A null
    // target stands for a release over no node and is handed on as it is.
    CPTreeNode* pTarget = c.pszTarget ? t.Node(c.pszTarget) : nullptr;
    CPTreeNode* pParent = CPTree::GetDropParent(t.Node(c.pszDragged), pTarget);
    if (c.pszParent) {
        ASSERT_NE(pParent, nullptr);
        EXPECT_EQ(pParent->Label(), QString::fromLatin1(c.pszParent));
        EXPECT_TRUE(CPTree::IsGroupID(CPTree::GetItemData(pParent)));
    } else {
        // The streamed text is evaluated only when the expectation fails, that is when pParent is
        // not null, so the dereference does no harm in the passing case.
        EXPECT_EQ(pParent, nullptr) << pParent->Label().toStdString();
    }
}

// An item as target counts as its group, and the result is refused when it is the dragged group or
// lies below it. A onto a: the group of a is A itself, so null. A1 onto a: the group is again A,
// which is not inside A1, so A. Dropping a group on its current parent is not refused here. The
// branch check must climb more than one level, hence the cases with A2, A3 and a3.
INSTANTIATE_TEST_SUITE_P(
    Pairs, DropDecision,
    ::testing::Values(SDropCase{"ItemOntoAnotherGroup", "a", "B", "B"},
                      SDropCase{"ItemOntoAnItemGoesToThatItemsGroup", "a", "b", "B"},
                      SDropCase{"ItemOntoASiblingStaysInItsGroup", "a", "A1", "A1"},
                      SDropCase{"ItemOntoItself", "a", "a", nullptr},
                      SDropCase{"ItemOntoNothing", "a", nullptr, nullptr},
                      SDropCase{"GroupOntoAnotherGroup", "A", "B", "B"},
                      SDropCase{"GroupOntoAnItemOfAnotherGroup", "A", "b", "B"},
                      SDropCase{"GroupOntoItsCurrentParent", "A1", "A", "A"},
                      SDropCase{"GroupOntoAnItemBesideIt", "A1", "a", "A"},
                      SDropCase{"GroupOntoAnEmptyGroup", "B", "C", "C"},
                      SDropCase{"GroupOntoItself", "A", "A", nullptr},
                      SDropCase{"GroupOntoItsSubgroup", "A", "A1", nullptr},
                      SDropCase{"GroupOntoAnItemDeepInItsBranch", "A", "a1", nullptr},
                      SDropCase{"GroupOntoAnItemDirectlyInIt", "A", "a", nullptr},
                      SDropCase{"SubgroupOntoItsOwnItem", "A1", "a1", nullptr},
                      SDropCase{"GroupOntoASubgroupTwoLevelsDown", "A", "A2", nullptr},
                      SDropCase{"GroupOntoASubgroupThreeLevelsDown", "A", "A3", nullptr},
                      SDropCase{"GroupOntoAnItemThreeLevelsDown", "A", "a3", nullptr},
                      SDropCase{"SubgroupOntoAGroupTwoLevelsBelowIt", "A1", "A3", nullptr},
                      SDropCase{"DeepGroupOntoTheTopOfItsBranch", "A3", "A", "A"},
                      SDropCase{"GroupOntoNothing", "C", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<SDropCase>& param) { return param.param.pszName; });

TEST(DropDecisionStore, AnItemOutsideAnyGroupIsNoTarget) {
    // Not something the store makes; the tree still never hands out an item as a parent.
    STree t;
    CPTreeNode* pLoose = t.tree.InsertItem("loose", CPTree::kImageItem, 1009, nullptr);
    // The loose item has no group to stand in for it, so the answer is null instead of the item. A
    // missing dragged node gives null as well, even with a valid group as target.
    EXPECT_EQ(CPTree::GetDropParent(t.pA, pLoose), nullptr);
    EXPECT_EQ(CPTree::GetDropParent(nullptr, t.pB), nullptr);
}

// --- Hit test --------------------------------------------------------------------------

TEST(TreeHitTest, TellsTheIconAndTheLabelFromTheRestOfTheRow) {
    STree t;
    CPTree& tree = t.tree;
    const QRect rcA = tree.GetItemRect(t.pA);
    const QRect rcItem = tree.GetItemRect(t.pAItem);
    const QRect rcC = tree.GetItemRect(t.pC);
    // One indent is the width of the button column left of a node's rectangle, so half an indent
    // to the left hits its middle. For the nested item another whole indent is taken off: with an
    // indent of 20 and a rectangle starting at 40, x is 40 - 20 - 10 = 10, in the column of its
    // parent's button.
    const int nIndent = tree.indentation();
    struct SCase {
        const char* pszWhere;
        QPoint pt;
        CPTreeNode* pNode;
        CPTree::EHit eHit;
        // The item and group popups belong to the icon and the label. In the other places the top
        // popup is expected, even where HitTest still returns the node of the row.
        int nPopup;
    } cases[] = {
        {"label of an item", LabelPoint(tree, t.pAItem), t.pAItem, CPTree::kHitOnLabel,
         CPTree::kPopupItem},
        {"icon of an item", IconPoint(tree, t.pAItem), t.pAItem, CPTree::kHitOnIcon,
         CPTree::kPopupItem},
        {"label of a group", LabelPoint(tree, t.pA), t.pA, CPTree::kHitOnLabel,
         CPTree::kPopupGroup},
        {"icon of a group", IconPoint(tree, t.pB), t.pB, CPTree::kHitOnIcon, CPTree::kPopupGroup},
        {"expand button", QPoint(rcA.left() - nIndent / 2, rcA.center().y()), t.pA,
         CPTree::kHitOnButton, CPTree::kPopupTop},
        {"button column of a group without children",
         QPoint(rcC.left() - nIndent / 2, rcC.center().y()), t.pC, CPTree::kHitOnIndent,
         CPTree::kPopupTop},
        {"indent of a nested item",
         QPoint(rcItem.left() - nIndent - nIndent / 2, rcItem.center().y()), t.pAItem,
         CPTree::kHitOnIndent, CPTree::kPopupTop},
        {"right of a label", QPoint(tree.viewport()->width() - 4, rcItem.center().y()), t.pAItem,
         CPTree::kHitOnRight, CPTree::kPopupTop},
        {"blank space below the nodes", QPoint(30, tree.viewport()->height() - 4), nullptr,
         CPTree::kHitNowhere, CPTree::kPopupTop},
        {"outside the tree", QPoint(-5, rcA.center().y()), nullptr, CPTree::kHitNowhere,
         CPTree::kPopupTop},
    };
    // Guards the "right of a label" case: if the label reached that far, the point 4 pixels from
    // the edge would hit the label and the case would test something else.
    ASSERT_LT(LabelPoint(tree, t.pAItem).x() + 30, tree.viewport()->width() - 4)
        << "the label must leave room on its right";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhere);
        CPTree::EHit eHit = CPTree::kHitNowhere;
        EXPECT_EQ(tree.HitTest(c.pt, &eHit), c.pNode);
        EXPECT_EQ(eHit, c.eHit);
        EXPECT_EQ(tree.ContextPopupAt(c.pt), c.nPopup);
    }
}

// --- Dragging a node -------------------------------------------------------------------

TEST(TreeDrag, DraggingAnItemOntoAGroupAsksForTheMoveAndLeavesNothingBehind) {
    STree t;
    CPTree& tree = t.tree;
    // Another node than the dragged one is selected first, so the checks below can tell the
    // selection, the dragged node and the drop target apart.
    ASSERT_TRUE(tree.SelectItem(t.pBItem));
    QSignalSpy moves(&tree, &CPTree::MoveRequested);
    // Created after the SelectItem above, so the signal of that selection is not counted and the
    // expected number at the end is 0.
    QSignalSpy selections(&tree, &CPTree::SelChanged);

    BeginDrag(tree, t.pAItem);
    ASSERT_TRUE(tree.IsDragging());
    EXPECT_EQ(tree.GetDragItem(), t.pAItem);
    // The image of the node follows the cursor, its top left corner on the hot spot.
    const QWidget* pImage = tree.GetDragImageWindow();
    ASSERT_NE(pImage, nullptr);
    EXPECT_TRUE(pImage->isVisible());
    // The image must not take the activation from the tree's window: a WindowDeactivate event ends
    // a drag, so the drag would stop as soon as its own image appeared.
    EXPECT_FALSE(pImage->isActiveWindow());
    const QPoint ptC = LabelPoint(tree, t.pC);
    DragTo(tree, ptC);
    EXPECT_EQ(pImage->pos(), tree.viewport()->mapToGlobal(ptC));
    EXPECT_EQ(tree.GetDropHilightItem(), t.pC);
    // The target row is drawn highlighted, the selected one not while the drag lasts.
    EXPECT_GT(HighlightedPixels(tree, t.pC), 100);
    EXPECT_EQ(HighlightedPixels(tree, t.pBItem), 0);
    EXPECT_FALSE(tree.IsItemSelected(t.pBItem)) << "not even drawn selected beside its label";
    // Two different questions: IsItemSelected follows what is drawn and is false during the drag,
    // while GetSelectedItem still names the node that will be selected when the drag is over.
    EXPECT_EQ(tree.GetSelectedItem(), t.pBItem);
    // Over blank space the last target stays highlighted.
    DragTo(tree, QPoint(30, tree.viewport()->height() - 4));
    EXPECT_EQ(tree.GetDropHilightItem(), t.pC);
    const QPoint ptB = IconPoint(tree, t.pB);
    DragTo(tree, ptB);
    // The highlight moves on as soon as another node is under the cursor; a node's icon counts as
    // well as its label.
    EXPECT_EQ(tree.GetDropHilightItem(), t.pB);
    Release(tree, ptB);

    EXPECT_FALSE(tree.IsDragging());
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
    EXPECT_EQ(tree.GetDragImageWindow(), nullptr);
    ASSERT_EQ(moves.count(), 1);
    // The spy keeps the signal's arguments as variants: the dragged node first, then the group it
    // should go into. The tree itself moves nothing here, it asks through this signal.
    EXPECT_EQ(moves[0][0].value<CPTreeNode*>(), t.pAItem);
    EXPECT_EQ(moves[0][1].value<CPTreeNode*>(), t.pB);
    // The drag moved no selection; the selected row is highlighted again.
    EXPECT_EQ(tree.GetSelectedItem(), t.pBItem);
    EXPECT_EQ(selections.count(), 0);
    // A lower bound and not an exact number, since the font, the style and the icon decide how
    // much of the row shows the plain selection colour.
    EXPECT_GT(HighlightedPixels(tree, t.pBItem), 100);
    EXPECT_TRUE(tree.IsItemSelected(t.pBItem));
    EXPECT_EQ(tree.GetCurrentItem(), t.pBItem);
    EXPECT_EQ(HighlightedPixels(tree, t.pC), 0);
}

TEST(TreeDrag, ADropOnAnItemAsksForItsGroup) {
    STree t;
    QSignalSpy moves(&t.tree, &CPTree::MoveRequested);
    BeginDrag(t.tree, t.pC);
    const QPoint pt = LabelPoint(t.tree, t.pA1Item);
    DragTo(t.tree, pt);
    Release(t.tree, pt);
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves[0][0].value<CPTreeNode*>(), t.pC);
    // The second argument is A1, the group of the item under the cursor. A receiver of the signal
    // therefore gets a group that can take the node, not the item a1 that the mouse was on.
    EXPECT_EQ(moves[0][1].value<CPTreeNode*>(), t.pA1);
}

TEST(TreeDrag, RefusedReleasesAskForNothingAndRemoveTheHighlight) {
    struct SCase {
        const char* pszWhere;
        // A function and not a fixed point, because each case builds a new tree and the point can
        // be worked out only once that tree is laid out.
        std::function<QPoint(STree&)> release;
    } cases[] = {
        {"on itself", [](STree& t) { return LabelPoint(t.tree, t.pA); }},
        {"on its subgroup", [](STree& t) { return LabelPoint(t.tree, t.pA1); }},
        {"on an item of its branch", [](STree& t) { return IconPoint(t.tree, t.pA1Item); }},
        {"on blank space", [](STree& t) { return QPoint(30, t.tree.viewport()->height() - 4); }},
        {"outside the tree", [](STree& t) { return QPoint(t.tree.viewport()->width() + 40, 10); }},
        {"left of the tree", [](STree& t) { return QPoint(-20, LabelPoint(t.tree, t.pB).y()); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhere);
        STree t;
        QSignalSpy moves(&t.tree, &CPTree::MoveRequested);
        BeginDrag(t.tree, t.pA);
        DragTo(t.tree, LabelPoint(t.tree, t.pB)); // a target shown before the release
        // B is highlighted before the move to the refused place. Over blank space the last
        // highlight stays, so a release that went by the highlight instead of the node under the
        // cursor would move A into B; the count of 0 below rules that out.
        ASSERT_EQ(t.tree.GetDropHilightItem(), t.pB);
        const QPoint pt = c.release(t);
        DragTo(t.tree, pt);
        Release(t.tree, pt);
        EXPECT_EQ(moves.count(), 0);
        EXPECT_FALSE(t.tree.IsDragging());
        EXPECT_EQ(t.tree.GetDropHilightItem(), nullptr);
        EXPECT_EQ(t.tree.GetDragImageWindow(), nullptr);
        // Nothing is selected in this tree, so a row that still shows the selection colour could
        // only be a drop highlight left behind.
        EXPECT_EQ(HighlightedPixels(t.tree, t.pB), 0);
    }
}

TEST(TreeDrag, EscapeOrLosingTheMouseEndsTheDragWithoutADrop) {
    struct SCase {
        const char* pszHow;
        std::function<void(CPTree&)> end;
    } cases[] = {
        {"Escape", [](CPTree& tree) { QTest::keyClick(&tree, Qt::Key_Escape); }},
        {"focus taken",
         [](CPTree& tree) {
             // sendEvent does not take ownership of the event, so it can live on the stack. It
             // goes to the tree itself and not to the viewport, as the focus belongs to the tree.
             QFocusEvent event(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
             QCoreApplication::sendEvent(&tree, &event);
         }},
        {"window deactivated",
         [](CPTree& tree) {
             QEvent event(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(&tree, &event);
         }},
        {"release never seen",
         [](CPTree& tree) {
             // A move without any held button means that the release went to some other window.
             // The tree must end the drag then, or the node would stick to the cursor.
             SendMouse(tree, QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::NoButton);
         }},
        {"other button pressed",
         [](CPTree& tree) { Press(tree, QPoint(20, 20), Qt::RightButton); }},
        {"tree hidden", [](CPTree& tree) { tree.hide(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszHow);
        STree t;
        QSignalSpy moves(&t.tree, &CPTree::MoveRequested);
        int nMenus = 0;
        // The handler stands in for showing the menu, so a popup opened by mistake is counted
        // instead of waiting for a user.
        SetPopupMenuHandler([&](QMenu&, const QPoint&) { ++nMenus; });
        BeginDrag(t.tree, t.pAItem);
        const QPoint ptB = LabelPoint(t.tree, t.pB);
        DragTo(t.tree, ptB);
        ASSERT_EQ(t.tree.GetDropHilightItem(), t.pB);
        c.end(t.tree);
        EXPECT_FALSE(t.tree.IsDragging());
        EXPECT_EQ(t.tree.GetDropHilightItem(), nullptr);
        EXPECT_EQ(t.tree.GetDragImageWindow(), nullptr);
        // What follows is no drop.
        DragTo(t.tree, ptB);
        // The left button is still reported as held in the move before this, and the release falls
        // on a valid target. If any part of the old drag or its press were remembered, the move
        // would start it again or the release would send a request.
        Release(t.tree, ptB);
        EXPECT_EQ(moves.count(), 0);
        EXPECT_EQ(t.tree.GetDropHilightItem(), nullptr);
        EXPECT_EQ(nMenus, 0) << "a press that ends a drag opens no menu";
        // The handler refers to this pass's nMenus, so it is removed before that variable goes out
        // of scope.
        SetPopupMenuHandler(nullptr);
    }
}

TEST(TreeDrag, AShortMoveIsAClickAndOnlyTheIconOrLabelStartsADrag) {
    STree t;
    CPTree& tree = t.tree;
    QSignalSpy moves(&tree, &CPTree::MoveRequested);
    // Within the drag distance: the release selects the pressed node.
    const QPoint pt = LabelPoint(tree, t.pAItem);
    // The selection waits for the release because at the press it is still open whether a click or
    // a drag follows. Selecting at once would change the selection with every drag.
    Press(tree, pt);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr) << "a press alone selects nothing yet";
    DragTo(tree, pt + QPoint(1, 0));
    EXPECT_FALSE(tree.IsDragging());
    Release(tree, pt + QPoint(1, 0));
    EXPECT_EQ(tree.GetSelectedItem(), t.pAItem);

    // From the space right of a label no drag starts; the release is a click.
    const QPoint ptRight(tree.viewport()->width() - 4, tree.GetItemRect(t.pB).center().y());
    Press(tree, ptRight);
    // This move is long enough for a drag; what prevents one is the place of the press, beside the
    // label.
    DragTo(tree, LabelPoint(tree, t.pC));
    EXPECT_FALSE(tree.IsDragging());
    Release(tree, LabelPoint(tree, t.pC));
    EXPECT_EQ(moves.count(), 0);
    // The release was over C, yet B is selected: the click counts for the node of the press, not
    // for the one under the release.
    EXPECT_EQ(tree.GetSelectedItem(), t.pB);
}

TEST(TreeDrag, TheDragImageShowsTheNodesIconAndLabel) {
    STree t;
    const QImage image = t.tree.CreateDragImage(t.pAItem).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.height(), t.tree.iconSize().height());
    // The icon's pixels on the left, the label's text right of it.
    const QImage icon =
        t.tree.GetItemIcon(t.pAItem).pixmap(t.tree.iconSize(), image.devicePixelRatio()).toImage();
    const QColor base = t.tree.palette().color(QPalette::Base);
    // Counts the pixels between two columns that differ from the plain background; the comparison
    // adds 0 or 1. qMin keeps the loop inside the image when the right limit lies beyond its edge,
    // as it would if the image held less than a whole icon.
    auto drawn = [&](int nLeft, int nRight) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = nLeft; x < qMin(nRight, image.width()); ++x) {
                n += image.pixelColor(x, y) != base;
            }
        }
        return n;
    };
    // The icon was rendered with the device pixel ratio of the drag image, so its width can be
    // used as a column of that image without scaling.
    EXPECT_GT(drawn(0, icon.width()), 20);
    // Starts 2 pixels beyond the icon, so the icon's own edge is not taken for text.
    EXPECT_GT(drawn(icon.width() + 2, image.width()), 5);
    const QImage longer = t.tree
                              .CreateDragImage(t.tree.InsertItem("a much longer label",
                                                                 CPTree::kImageItem, 1010, t.pB))
                              .toImage();
    EXPECT_GT(longer.width(), image.width());
    // No node gives a null image, not an empty picture of some default size.
    EXPECT_TRUE(t.tree.CreateDragImage(nullptr).isNull());
}

// --- Files dropped on the tree ---------------------------------------------------------

QMimeData* MimeWithUrls(const QList<QUrl>& urls) {
    // The caller owns the result. In these tests it goes straight to DropOn, which deletes it.
    auto* pData = new QMimeData;
    pData->setUrls(urls);
    return pData;
}

// Drops the data on the widget as a file manager would: enter, move, drop. Whether the
// widget took the drop.
bool DropOn(QWidget* pTarget, QMimeData* pData, QPoint pt = QPoint(5, 5)) {
    // Takes over the data, so it is freed on the early return too. The owner is declared before
    // the events, so it is destroyed after them and their plain pointer stays valid throughout.
    std::unique_ptr<QMimeData> owner(pData);
    QDragEnterEvent enter(pt, Qt::CopyAction, pData, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &enter);
    // A widget that refuses the enter gets no move and no drop from a real drag, so the sequence
    // stops here and counts as refused.
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(pt, Qt::CopyAction, pData, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &move);
    QDropEvent drop(QPointF(pt), Qt::CopyAction, pData, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &drop);
    // A QDropEvent starts out ignored, so this is true only when the widget has accepted the drop.
    return drop.isAccepted();
}

// The start has 4 characters and each folder adds 17, so the loop stops after 24 folders at 412
// (23 would give 395). With the 14 characters of the file name the path is 426 long. The folders
// have dots too, so code that cuts at a dot in the wrong place would show.
QString LongPath() {
    QString strPath = "/tmp";
    while (strPath.size() < 400) {
        strPath += QStringLiteral("/ディレクトリ.with.dots");
    }
    return strPath + "/file.name.txt";
}

TEST(TreeFileDrop, OneLocalFileWithANodeSelectedAsksAndHandsOverTheWholePath) {
    CTestHooksGuard guard;
    struct SCase {
        const char* pszName;
        QList<QUrl> urls;
        bool bSelect;
        int nAnswer;
        QString strAdded; // empty: nothing added
    } cases[] = {
        {"one file, Yes",
         {QUrl::fromLocalFile("/home/u/メモ.backup.txt")},
         true,
         IDYES,
         "/home/u/メモ.backup.txt"},
        {"a path longer than 260 characters",
         {QUrl::fromLocalFile(LongPath())},
         true,
         IDYES,
         LongPath()},
        {"one file, No", {QUrl::fromLocalFile("/home/u/a.txt")}, true, IDNO, {}},
        {"two files",
         {QUrl::fromLocalFile("/home/u/a.txt"), QUrl::fromLocalFile("/home/u/b.txt")},
         true,
         IDYES,
         {}},
        {"a web address", {QUrl("https://example.com/a.txt")}, true, IDYES, {}},
        {"a file and a web address",
         {QUrl::fromLocalFile("/home/u/a.txt"), QUrl("https://example.com/")},
         true,
         IDYES,
         {}},
        {"nothing selected", {QUrl::fromLocalFile("/home/u/a.txt")}, false, IDYES, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        STree t;
        if (c.bSelect) {
            ASSERT_TRUE(t.tree.SelectItem(t.pBItem));
        }
        QList<unsigned> types;
        // Recorded messages add up over the passes, so they are cleared to let the check below see
        // this case's box alone.
        ClearRecordedMessages();
        // Answers in place of a user and notes the box type. It reads the answer from the current
        // case, so it is set anew in each pass.
        SetMessageBoxHandler([&](const QString&, unsigned nType) {
            types.append(nType);
            return c.nAnswer;
        });
        QSignalSpy added(&t.tree, &CPTree::AddFileRequested);
        // The drop is accepted in all the cases, also for two files or a web address. Whether
        // anything comes of it is decided afterwards, so such a drop is taken and then has no
        // effect.
        EXPECT_TRUE(DropOn(t.tree.viewport(), MimeWithUrls(c.urls), LabelPoint(t.tree, t.pC)));
        // The question needs all three: a selected node, exactly one URL, and a local file behind
        // it. The answer does not matter here: with No the box has still been shown, and only the
        // request is missing.
        if (c.bSelect && c.urls.size() == 1 && c.urls[0].isLocalFile()) {
            ASSERT_EQ(RecordedMessages(), QStringList{LoadString(IDS_DROP_ADD)});
            // Yes and No, no icon.
            EXPECT_EQ(types, QList<unsigned>{MB_YESNO});
        } else {
            EXPECT_TRUE(RecordedMessages().isEmpty());
        }
        if (c.strAdded.isEmpty()) {
            EXPECT_EQ(added.count(), 0);
        } else {
            ASSERT_EQ(added.count(), 1);
            // The path arrives whole, with its dots and its Japanese characters, and longer than
            // 260 characters where the case says so.
            EXPECT_EQ(added[0][0].toString(), c.strAdded);
        }
        // The drop does not move the selection to the node under it.
        EXPECT_EQ(t.tree.GetSelectedItem(), c.bSelect ? t.pBItem : nullptr);
    }
    // The loop compares the box with the loaded string and would pass with any wording, so the
    // text itself is checked once here.
    EXPECT_EQ(LoadString(IDS_DROP_ADD),
              QStringLiteral("ドラッグ＆ドロップされたファイルを元に新しい項目を追加しますか?"));
}

TEST(TreeFileDrop, DraggedTextIsNoFile) {
    STree t;
    ASSERT_TRUE(t.tree.SelectItem(t.pB));
    auto* pData = new QMimeData;
    // The text looks like a path but the data holds no URL. Unlike a web address, which is taken
    // and then ignored, this is refused at the enter event already.
    pData->setText("/home/u/a.txt");
    QSignalSpy added(&t.tree, &CPTree::AddFileRequested);
    EXPECT_FALSE(DropOn(t.tree.viewport(), pData));
    EXPECT_EQ(added.count(), 0);
    // The refusal depends on the data of that one drag; the viewport goes on taking drops.
    EXPECT_TRUE(t.tree.viewport()->acceptDrops());
}

// --- The address box -------------------------------------------------------------------

TEST(AddressBox, TakesOneDroppedFilesPathAsItsWholeText) {
    struct SCase {
        const char* pszName;
        QList<QUrl> urls;
        QString strText;
    } cases[] = {
        {"one file", {QUrl::fromLocalFile("/home/u/a b.txt")}, "/home/u/a b.txt"},
        {"a path longer than Qt's default limit",
         {QUrl::fromLocalFile("/" + QString(40000, QLatin1Char('x')))},
         "/" + QString(40000, QLatin1Char('x'))},
        {"two files",
         {QUrl::fromLocalFile("/home/u/a.txt"), QUrl::fromLocalFile("/home/u/b.txt")},
         "typed"},
        {"a web address", {QUrl("https://example.com/")}, "typed"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CEditAccecptFile edit;
        edit.setText("typed");
        // Switched on by hand, as there is no main window here to do it when the edit mode begins.
        edit.setAcceptDrops(true);
        // QLineEdit sends textEdited for changes by the user but not for setText. The drop has to
        // count as an edit, so that whoever listens for typing hears of it too; the setText above
        // is no edit and adds nothing to the count.
        QSignalSpy edited(&edit, &QLineEdit::textEdited);
        // True for the refused lists as well: the box takes the drop and keeps its text.
        EXPECT_TRUE(DropOn(&edit, MimeWithUrls(c.urls)));
        // The path replaces "typed" and is not inserted into it. QLineEdit cuts text at 32767
        // characters by default, so the path of 40001 characters comes back whole only if the box
        // allows more.
        EXPECT_EQ(edit.text(), c.strText);
        EXPECT_EQ(edited.count(), c.strText == "typed" ? 0 : 1);
    }
}

// --- In the main window ----------------------------------------------------------------

class TreeMouseWindow : public CMainWindowTest {
protected:
    struct SPopup {
        QString strTitle;
        QStringList texts;
        bool bAllEnabled = true;
        // Where the menu would open, in global coordinates.
        QPoint pt;
    };

    // Records every popup; chooses the entry with m_nChoose when it has one.
    void RecordPopups() {
        // The handler reads m_nChoose when a popup opens, not when it is installed, so a test can
        // set a new choice before each press.
        SetPopupMenuHandler([this](QMenu& menu, const QPoint& pt) {
            SPopup popup{menu.title(), {}, true, pt};
            QAction* pChoice = nullptr;
            for (QAction* pAction : menu.actions()) {
                popup.texts.append(pAction->text());
                popup.bAllEnabled = popup.bAllEnabled && pAction->isEnabled();
                // An entry without data gives 0 from toInt, so 0 must mean "choose nothing";
                // otherwise such an entry would be triggered by the default value.
                if (pAction->data().toInt() == m_nChoose && m_nChoose != 0) {
                    pChoice = pAction;
                }
            }
            m_popups.append(popup);
            // Triggered after the loop and after the popup was recorded, so whatever the command
            // does, the list already holds this popup and the menu's actions are no longer being
            // walked.
            if (pChoice) {
                pChoice->trigger();
            }
        });
    }

    QList<SPopup> m_popups;
    int m_nChoose = 0;
};

TEST_F(TreeMouseWindow, RightPressShowsThePopupOfThePlaceAndSelectsTheNodeUnderIt) {
    int nGroup = 0, nItem = 0, nOther = 0;
    MakeStore([&](CPasswordData& d) {
        nGroup = AddGroup(d, "g");
        nItem = AddItem(d, nGroup, "i");
        nOther = AddGroup(d, "h");
    });
    RecordPopups();
    Run([&](CMainDialog& dlg) {
        CPTree& tree = dlg.m_tree;
        // The item's row must be open to have a place on the screen where the mouse can press it.
        tree.expandAll();
        QCoreApplication::processEvents();
        CPTreeNode* pGroup = FindNode(tree, nGroup);
        CPTreeNode* pItem = FindNode(tree, nItem);
        CPTreeNode* pOther = FindNode(tree, nOther);

        const QPoint ptItem = LabelPoint(tree, pItem);
        Press(tree, ptItem, Qt::RightButton);
        Release(tree, ptItem, Qt::RightButton);
        ASSERT_EQ(m_popups.size(), 1);
        EXPECT_EQ(m_popups[0].strTitle, "Item");
        EXPECT_EQ(m_popups[0].texts, (QStringList{"複製", "削除"}));
        EXPECT_TRUE(m_popups[0].bAllEnabled);
        EXPECT_EQ(m_popups[0].pt, tree.viewport()->mapToGlobal(ptItem));
        EXPECT_EQ(tree.GetSelectedItem(), pItem);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), "i") << "the panel shows the node";

        // No release follows this time: the popup opens on the press, and the node is selected
        // before it shows.
        Press(tree, IconPoint(tree, pOther), Qt::RightButton);
        ASSERT_EQ(m_popups.size(), 2);
        EXPECT_EQ(m_popups[1].strTitle, "Group");
        EXPECT_EQ(m_popups[1].texts, (QStringList{"サブグループを作る", "アイテムの追加",
                                                  "トップグループにする", "削除"}));
        EXPECT_TRUE(m_popups[1].bAllEnabled) << "never greyed, whatever the main menu shows";
        EXPECT_EQ(tree.GetSelectedItem(), pOther);

        // Beside a node: the top popup, and the selection stays.
        const QRect rcGroup = tree.GetItemRect(pGroup);
        for (const QPoint& pt : {QPoint(rcGroup.left() - tree.indentation() / 2,
                                        rcGroup.center().y()), // expand button
                                 QPoint(tree.viewport()->width() - 3, rcGroup.center().y()),
                                 QPoint(10, tree.viewport()->height() - 3)}) {
            Press(tree, pt, Qt::RightButton);
            EXPECT_EQ(m_popups.last().strTitle, "Top");
            EXPECT_EQ(m_popups.last().texts, QStringList{"トップグループを作る"});
            // The selection from the second popup is still there: a press beside a node opens the
            // top popup without selecting the node of that row.
            EXPECT_EQ(tree.GetSelectedItem(), pOther);
        }
        // Two popups from the nodes and one for each of the three places beside them.
        EXPECT_EQ(m_popups.size(), 5);
        EXPECT_TRUE(tree.isExpanded(tree.IndexOf(pGroup))) << "the button was not pressed";

        // When the selection cannot move, the popup still follows the node under the mouse.
        tree.SetSelChangingHandler([] { return false; });
        Press(tree, LabelPoint(tree, pItem), Qt::RightButton);
        EXPECT_EQ(m_popups.last().strTitle, "Item");
        EXPECT_EQ(tree.GetSelectedItem(), pOther);
    });
}

TEST_F(TreeMouseWindow, TheChosenEntryReachesTheMainWindowAsItsCommand) {
    MakeStore([](CPasswordData& d) { AddGroup(d, "g"); });
    RecordPopups();
    Run([&](CMainDialog& dlg) {
        QList<int> commands;
        for (int nId : {ID_GROUP_NEWTOP, ID_GROUP_NEWSUB, ID_ITEM_ADD, ID_GROUP_MAKETOP,
                        ID_GROUP_DELETE, ID_ITEM_DUPLICATE, ID_ITEM_DELETE}) {
            // The id is captured by value, since the loop variable is gone when the command runs;
            // the list is captured by reference, so the test sees what was added. All seven
            // commands are watched, so a wrong one would show up in the list too.
            dlg.OnCommand(nId, [&commands, nId] { commands.append(nId); });
        }
        CPTree& tree = dlg.m_tree;
        m_nChoose = ID_GROUP_NEWTOP;
        Press(tree, QPoint(10, tree.viewport()->height() - 3), Qt::RightButton);
        m_nChoose = ID_GROUP_MAKETOP;
        Press(tree, LabelPoint(tree, tree.GetChildItem(nullptr, 0)), Qt::RightButton);
        // The whole list is compared, so each choice must have sent its command once and no other
        // watched command with it.
        EXPECT_EQ(commands, (QList<int>{ID_GROUP_NEWTOP, ID_GROUP_MAKETOP}));
    });
}

TEST_F(TreeMouseWindow, TheAddressBoxTakesDropsOnlyInEditModeAndTheWindowNone) {
    int nItem = 0;
    MakeStore([&](CPasswordData& d) { nItem = AddItem(d, AddGroup(d, "g"), "i"); });
    Run([&](CMainDialog& dlg) {
        EXPECT_FALSE(dlg.acceptDrops());
        auto* pAddress = dlg.GetItem<CEditAccecptFile>(IDC_ADDRESS);
        ASSERT_NE(pAddress, nullptr);
        EXPECT_EQ(pAddress, &dlg.m_editAddress);
        // Nothing is selected yet, and the box refuses drops in this state as well as in view
        // mode.
        EXPECT_FALSE(pAddress->acceptDrops());
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        EXPECT_FALSE(pAddress->acceptDrops()) << "view mode";
        QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton);
        // 0 is the edit mode. The checks after this need it, so the test stops here if the click
        // did not unlock.
        ASSERT_EQ(dlg.m_bLock, 0);
        EXPECT_TRUE(pAddress->acceptDrops());
        EXPECT_TRUE(DropOn(pAddress, MimeWithUrls({QUrl::fromLocalFile("/srv/files/鍵.kdbx")})));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_ADDRESS), QStringLiteral("/srv/files/鍵.kdbx"));
        // Locking commits it as the item's address.
        QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton);
        EXPECT_EQ(dlg.m_bLock, 1);
        // Read from the stored record and not from the box, so it proves that locking wrote the
        // dropped path.
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nItem).m_strAddress, u"/srv/files/鍵.kdbx");
        EXPECT_FALSE(pAddress->acceptDrops());
    });
}

// Drags the data onto the middle of a control and drops it, through the window as the
// window system delivers a drag: to the widget under the point that takes drops, that
// control or one of its parents. Whether any widget took the drop.
bool DropThroughWindow(CMainDialog& dlg, int nId, const QMimeData& data) {
    QWidget* pControl = dlg.GetDlgItem(nId);
    QWindow* pWindow = dlg.windowHandle();
    if (!pControl || !pWindow) {
        // The function returns a bool, and GoogleTest's ASSERT macros work only in functions
        // returning void, so the failure is added by hand.
        ADD_FAILURE() << "no control " << nId << " or no window";
        return false;
    }
    // The events go to the window, so the control's centre has to be given in the dialog's
    // coordinates.
    const QPoint pt = pControl->mapTo(&dlg, pControl->rect().center());
    // Ends a refused drag as the window system would, so that the window forgets the widget it was
    // over and the next call starts afresh.
    const auto leave = [pWindow] {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(pWindow, &event);
    };
    // Sent to the QWindow and not to the control. This way Qt looks for the receiving widget
    // itself, and a parent that takes drops by mistake would be found out, which DropOn cannot
    // show.
    QDragEnterEvent enter(pt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pWindow, &enter);
    if (!enter.isAccepted()) {
        leave();
        return false;
    }
    QDragMoveEvent move(pt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pWindow, &move);
    // Checked apart from the enter, since a widget may take the enter and still refuse at the
    // position of the move.
    if (!move.isAccepted()) {
        leave();
        return false;
    }
    QDropEvent drop(QPointF(pt), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pWindow, &drop);
    return drop.isAccepted();
}

// Only the tree and the address box take drops: a file or text dropped on any other box
// of the panel, in either mode, is refused and changes nothing.
TEST_F(TreeMouseWindow, NoBoxButTheTreeAndTheAddressTakesADrop) {
    int nItem = 0;
    MakeStore([&](CPasswordData& d) {
        // The boxes get known contents, so an emptied box or changed text can be told from one
        // that was left alone.
        nItem = AddItem(d, AddGroup(d, "g"), "i", [](CPasswordItem& item) {
            item.m_strAddress = u"https://example.com/";
            item.m_strDescription = u"説明";
            SetField(item, 0, "user", "alice");
        });
    });
    const QString strFile = QStringLiteral("/home/u/秘密.txt");
    QMimeData fileData; // as a file manager offers a file: its URL, and as text
    fileData.setUrls({QUrl::fromLocalFile(strFile)});
    // A plain line edit takes dropped text. Offering the file as text too makes sure that the
    // boxes refuse it for what they are and not because they found no text.
    fileData.setText(QUrl::fromLocalFile(strFile).toString());
    QMimeData textData;
    textData.setText("dragged text");
    const struct {
        const char* pszName;
        const QMimeData* pData;
    } drops[] = {{"a file", &fileData}, {"text", &textData}};

    QList<int> boxes = {IDC_NAME, IDC_DESCRIPTION};
    for (int i = 0; i < kPanelRows; ++i) {
        boxes << kValueEditIds[i] << kLabelEditIds[i];
    }
    // What the panel shows in each box.
    const auto texts = [&boxes](CMainDialog& dlg) {
        QStringList list;
        for (int nId : boxes) {
            list.append(dlg.GetDlgItemText(nId));
        }
        return list;
    };
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        for (const bool bEdit : {false, true}) {
            if (bEdit) {
                QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton);
                ASSERT_EQ(dlg.m_bLock, 0);
            }
            // Taken again for each mode, after the switch, so that a change made by unlocking is
            // not blamed on a drop.
            const QStringList before = texts(dlg);
            for (int nId : boxes) {
                if (!dlg.GetDlgItem(nId)->isVisible()) {
                    continue; // the label edits show in edit mode only
                }
                for (const auto& drop : drops) {
                    SCOPED_TRACE(testing::Message() << (bEdit ? "edit mode, " : "view mode, ")
                                                    << drop.pszName << " on " << nId);
                    EXPECT_FALSE(DropThroughWindow(dlg, nId, *drop.pData));
                    // Compares all the boxes and not just the one under the cursor, as a drop
                    // could also end up in a neighbour.
                    EXPECT_EQ(texts(dlg), before);
                }
            }
            // The address box takes a file in edit mode only.
            EXPECT_EQ(DropThroughWindow(dlg, IDC_ADDRESS, fileData), bEdit);
            // View mode comes first and must leave the web address as it was; in edit mode the
            // file's path replaces it and stays for the final check.
            EXPECT_EQ(dlg.GetDlgItemText(IDC_ADDRESS), bEdit ? strFile : "https://example.com/");
        }
        // The tree still takes one: it asks whether to add an item for it.
        ClearRecordedMessages();
        EXPECT_TRUE(DropThroughWindow(dlg, IDC_TREE, fileData));
        EXPECT_EQ(RecordedMessages(), QStringList{LoadString(IDS_DROP_ADD)});
        // Committed: none of the refused drops reached the record.
        QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton);
        ASSERT_EQ(dlg.m_bLock, 1);
        const CPasswordItem item = dlg.m_PasswordFile.m_data.FindItem(nItem);
        EXPECT_EQ(item.m_strName, u"i");
        EXPECT_EQ(item.m_strDescription, u"説明");
        EXPECT_EQ(item.m_fields[0].m_strValue, u"alice");
        EXPECT_EQ(item.m_fields[0].m_strLabel, u"user");
        // The address is the one value that the drops may change: the path taken in edit mode was
        // committed by the lock.
        EXPECT_EQ(item.m_strAddress, strFile.toStdU16String());
    });
}

// Every record reachable from the top level, as "group/sub/item" paths in store order;
// an item's address follows after " -> " when it has one.
void Outline(const CPasswordData& data, int nParentID, const QString& strPrefix,
             QStringList& lines) {
    // Goes depth first: a group's own line, then its whole branch with the longer prefix, then the
    // next group. The items directly in nParentID come after all its groups.
    for (const CPasswordGroup& group : data.ChildGroups(nParentID)) {
        const QString strPath = strPrefix + QString::fromStdU16String(group.m_strName);
        lines.append(strPath + "/");
        Outline(data, group.m_nID, strPath + "/", lines);
    }
    for (const CItemView& view : data.GroupItems(nParentID)) {
        const CPasswordItem item = view.ToItem();
        QString strLine = strPrefix + QString::fromStdU16String(item.m_strName);
        if (!item.m_strAddress.empty()) {
            strLine += " -> " + QString::fromStdU16String(item.m_strAddress);
        }
        lines.append(strLine);
    }
}

QStringList Outline(const CPasswordData& data) {
    QStringList lines;
    Outline(data, 0, QString(), lines);
    // Sorted, so the expected lists need not follow the store's order and a wrong order there
    // would not be noticed: "g/" comes before "g/i", and both before "other/".
    lines.sort();
    return lines;
}

TEST_F(TreeMouseWindow, ADroppedFileBecomesAnItemOfTheSelectedGroupAndIsSaved) {
    int nItem = 0;
    MakeStore([&](CPasswordData& d) {
        nItem = AddItem(d, AddGroup(d, "g"), "i");
        AddGroup(d, "other");
    });
    int nAnswer = IDNO;
    // Captured by reference, so setting nAnswer later changes the answer for the second drop
    // without a new handler.
    SetMessageBoxHandler([&](const QString&, unsigned) { return nAnswer; });
    const QString strPath = "/home/u/報告.final.pdf";
    Run([&](CMainDialog& dlg) {
        CPTree& tree = dlg.m_tree;
        ASSERT_TRUE(tree.SelectItem(FindNode(tree, nItem)));
        // Counted before the drops, so the check after No does not depend on how many records the
        // store began with.
        const int nRecords = int(dlg.m_PasswordFile.m_data.GetItems().size());
        auto dropFile = [&] {
            // Dropped on another group: the selection decides where the item goes.
            EXPECT_TRUE(DropOn(tree.viewport(), MimeWithUrls({QUrl::fromLocalFile(strPath)}),
                               LabelPoint(tree, FindNodeByLabel(tree, "other"))));
        };
        dropFile();
        EXPECT_EQ(int(dlg.m_PasswordFile.m_data.GetItems().size()), nRecords) << "No adds nothing";
        nAnswer = IDYES;
        dropFile();
        CPTreeNode* pNew = tree.GetSelectedItem();
        ASSERT_NE(pNew, nullptr);
        // Just the last extension is dropped from the name: "報告.final.pdf" becomes "報告.final". The
        // address keeps the full path.
        EXPECT_EQ(pNew->Label(), QStringLiteral("報告.final"));
        // The selection was the item i, so the new item goes beside it into g, although the file
        // was let go over "other".
        EXPECT_EQ(pNew->Parent()->Label(), "g");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_ADDRESS), strPath);
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(Outline(LoadStore()),
              (QStringList{"g/", "g/i", QStringLiteral("g/報告.final -> ") + strPath, "other/"}));
}

TEST_F(TreeMouseWindow, DraggingMovesTheBranchInTheTreeAndTheStore) {
    MakeStore([&](CPasswordData& d) {
        const int nA = AddGroup(d, "A");
        const int nA1 = AddGroup(d, "A1", nA);
        AddItem(d, nA1, "x");
        AddItem(d, AddGroup(d, "sub", nA1), "y");
        AddItem(d, AddGroup(d, "B"), "b");
    });
    Run([&](CMainDialog& dlg) {
        CPTree& tree = dlg.m_tree;
        // Ids are numbered afresh by the load: the nodes are found by their labels.
        auto node = [&](const char* pszLabel) { return FindNodeByLabel(tree, pszLabel); };
        // The ids are kept instead of node pointers: after the move the nodes are looked up again
        // by id, so the test does not depend on whether the tree keeps the old node objects.
        const int nA = CPTree::GetItemData(node("A"));
        const int nA1 = CPTree::GetItemData(node("A1"));
        const int nB = CPTree::GetItemData(node("B"));
        const int nX = CPTree::GetItemData(node("x"));
        for (const char* psz : {"A", "A1", "B"}) {
            tree.SetItemExpanded(node(psz), true); // "sub" stays closed
        }
        ASSERT_TRUE(tree.SelectItem(FindNode(tree, nX)));
        QSignalSpy moves(&tree, &CPTree::MoveRequested);

        // A refused drop changes nothing.
        BeginDrag(tree, FindNode(tree, nA));
        // The item x lies in A1, which is in A's branch, so A would end up below itself and the
        // release must be refused.
        QPoint pt = LabelPoint(tree, FindNode(tree, nX));
        DragTo(tree, pt);
        Release(tree, pt);
        EXPECT_EQ(moves.count(), 0);
        EXPECT_EQ(FindNode(tree, nA1)->Parent(), FindNode(tree, nA));

        // Makes sure that "sub" is closed before the move, otherwise the check after it would say
        // nothing about a kept state.
        ASSERT_FALSE(tree.IsItemExpanded(node("sub")));
        // A1 dropped on the item b goes into b's group B, with its branch.
        BeginDrag(tree, FindNode(tree, nA1));
        pt = LabelPoint(tree, node("b"));
        DragTo(tree, pt);
        Release(tree, pt);
        ASSERT_EQ(moves.count(), 1);
        CPTreeNode* pMoved = FindNode(tree, nA1);
        ASSERT_NE(pMoved, nullptr);
        EXPECT_EQ(pMoved->Parent(), FindNode(tree, nB));
        // The subgroup comes before the item, although x was added to the store first.
        EXPECT_EQ(ChildLabels(tree, pMoved), (QStringList{"sub", "x"}));
        EXPECT_FALSE(tree.IsItemExpanded(node("sub"))) << "open/closed states kept";
        EXPECT_TRUE(tree.IsItemExpanded(pMoved));
        EXPECT_EQ(ChildLabels(tree, FindNode(tree, nA)), QStringList{});
        // The store has to follow the tree: the group keeps its id and gets B as its parent.
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindGroup(nA1).m_nParentID, nB);
        // Here the moved group ends up selected in place of x. The tree alone leaves the selection
        // as it was, as the drag test without a window shows, so this comes from the main window's
        // handling of the request.
        EXPECT_EQ(tree.GetSelectedItem(), pMoved);
        EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
        dlg.SendCommand(ID_EXIT);
    });
    // Read back from the saved store after the exit. Only A1 was dragged, but sub, y and x hang
    // below it and come along; A stays as an empty group.
    EXPECT_EQ(Outline(LoadStore()),
              (QStringList{"A/", "B/", "B/A1/", "B/A1/sub/", "B/A1/sub/y", "B/A1/x", "B/b"}));
}

TEST_F(TreeMouseWindow, TheContextMenuBuildsATreeFromAnEmptyStore) {
    RecordPopups();
    Run([&](CMainDialog& dlg) {
        CPTree& tree = dlg.m_tree;
        // Near the lower edge, so the point is still free of nodes; the first press there opens
        // the top popup.
        const QPoint ptBlank(10, tree.viewport()->height() - 3);
        m_nChoose = ID_GROUP_NEWTOP;
        Press(tree, ptBlank, Qt::RightButton);
        // Must hold before the next line uses the first child, so the test stops here if the
        // command made no group.
        ASSERT_EQ(tree.GetChildCount(nullptr), 1);
        CPTreeNode* pGroup = tree.GetChildItem(nullptr, 0);
        EXPECT_EQ(pGroup->Label(), "Group1");
        m_nChoose = ID_ITEM_ADD;
        Press(tree, LabelPoint(tree, pGroup), Qt::RightButton);
        ASSERT_EQ(pGroup->ChildCount(), 1);
        EXPECT_EQ(pGroup->Child(0)->Label(), "Item1001");
        m_nChoose = ID_ITEM_DUPLICATE;
        // The new item can be pressed only where its row is visible, so this step also relies on
        // the group being open after the item was added.
        Press(tree, LabelPoint(tree, pGroup->Child(0)), Qt::RightButton);
        EXPECT_EQ(ChildLabels(tree, pGroup),
                  (QStringList{"Item1001", QStringLiteral("Item1001のコピー")}));
        // Three presses, three popups: the place of each press decides which menu opens, and so
        // which of the chosen commands can be found in it.
        EXPECT_EQ((QStringList{m_popups[0].strTitle, m_popups[1].strTitle, m_popups[2].strTitle}),
                  (QStringList{"Top", "Group", "Item"}));
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(Outline(LoadStore()), (QStringList{"Group1/", "Group1/Item1001",
                                                 QStringLiteral("Group1/Item1001のコピー")}));
}

} // namespace
