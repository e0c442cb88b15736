// The tree's own model of its nodes: after every kind of change the nodes, the model's
// indexes and the rows the view shows agree with each other; a removed branch leaves no
// handle behind in the view (caret, hot node, dragged node, drop highlight); a label
// changes in place.
#include "../support/rowname.h"
#include "mainwndtest.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// Counts the model tester's complaints (it reports them as warnings).
class CModelWarnings {
public:
    // Qt takes a plain function as message handler, so the tally has to be static; resetting it
    // here gives each test a fresh count. Two of these objects must not be alive at once, since
    // they would share that tally.
    CModelWarnings() {
        s_nCount = 0;
        s_strFirst.clear();
        m_previous = qInstallMessageHandler(&CModelWarnings::Handle);
    }
    // Puts back the handler that was there before, so later tests print their messages as usual.
    ~CModelWarnings() { qInstallMessageHandler(m_previous); }
    int Count() const { return s_nCount; }
    const QString& First() const { return s_strFirst; }

private:
    static void Handle(QtMsgType eType, const QMessageLogContext&, const QString& strMessage) {
        // The tester's complaints carry the word FAIL. Nothing is passed on to the previous
        // handler, so while this one is installed other messages are swallowed too.
        if (eType != QtDebugMsg && strMessage.contains(QLatin1String("FAIL"))) {
            // Keeps the text of the first complaint alone: once a model is inconsistent, later
            // complaints tend to follow from it.
            if (s_nCount++ == 0) {
                s_strFirst = strMessage;
            }
        }
    }
    static inline int s_nCount = 0;
    static inline QString s_strFirst;
    QtMessageHandler m_previous;
};

// A shown tree, every group open:
//   A (1)        a (1002)
//                A1 (2)       a1 (1001)
//   B (3)        b (1003)
//   C (4)
struct STree {
    // Parents go in before their children. "a" is inserted after "A1" yet stands above it, because
    // siblings are placed by label and case does not decide: "a" sorts before "A1".
    STree() {
        CPTreeNode* pA = tree.InsertItem("A", CPTree::kImageGroup, 1, nullptr);
        CPTreeNode* pA1 = tree.InsertItem("A1", CPTree::kImageGroup, 2, pA);
        tree.InsertItem("a1", CPTree::kImageItem, 1001, pA1);
        tree.InsertItem("a", CPTree::kImageItem, 1002, pA);
        CPTreeNode* pB = tree.InsertItem("B", CPTree::kImageGroup, 3, nullptr);
        tree.InsertItem("b", CPTree::kImageItem, 1003, pB);
        tree.InsertItem("C", CPTree::kImageGroup, 4, nullptr);
        tree.resize(240, 400);
        tree.expandAll();
        tree.show();
        // Lets the show and layout events run, so that item rectangles and indexBelow() describe a
        // laid-out view before a test uses them.
        QCoreApplication::processEvents();
    }
    // Looks the node up afresh each time. The labels built above are unique; after a copy two
    // nodes can share one, and the caller has to hold a pointer instead.
    CPTreeNode* Node(const char* pszLabel) const {
        return FindNodeByLabel(tree, QString::fromUtf8(pszLabel));
    }
    CPTree tree;
};

// Checks that the model's indexes agree with the nodes below pParent (null: everything):
// rows, parents, counts and labels, and that a node's handle and its index name each other.
void ExpectConsistent(const CPTree& tree, const CPTreeNode* pParent, const QModelIndex& parent) {
    const QAbstractItemModel* pModel = tree.model();
    // The loop below pairs nodes and indexes by row number, which makes sense only if both sides
    // count the same. A failed ASSERT leaves just this call; the callers further up the recursion
    // go on.
    ASSERT_EQ(pModel->rowCount(parent), tree.GetChildCount(pParent));
    EXPECT_EQ(pModel->hasChildren(parent), tree.GetChildCount(pParent) > 0);
    for (int i = 0; i < tree.GetChildCount(pParent); ++i) {
        const CPTreeNode* pChild = tree.GetChildItem(pParent, i);
        const QModelIndex index = pModel->index(i, 0, parent);
        ASSERT_TRUE(index.isValid());
        // Checks both directions, index to node here and node to index on the next line, since one
        // mapping could be right while the other is stale.
        EXPECT_EQ(CPTree::NodeOf(index), pChild) << pChild->Label().toStdString();
        EXPECT_EQ(tree.IndexOf(pChild), index);
        EXPECT_EQ(pModel->parent(index), parent);
        EXPECT_EQ(pChild->Row(), i);
        EXPECT_EQ(pChild->Parent(), pParent);
        EXPECT_EQ(pModel->data(index).toString(), pChild->Label());
        // Goes down one level, with the child as the new parent, so every node of the tree is
        // compared whether its group is open or closed.
        ExpectConsistent(tree, pChild, index);
    }
    // One row past the last must give an invalid index. For a leaf, this asks for row 0.
    EXPECT_FALSE(pModel->index(tree.GetChildCount(pParent), 0, parent).isValid());
}

// The rows the view shows, top to bottom, as it walks them itself.
QStringList ShownRows(const CPTree& tree) {
    QStringList rows;
    // Uses the view's own idea of what is open, not the node tree. An empty model gives an invalid
    // first index, and the list stays empty.
    for (QModelIndex index = tree.model()->index(0, 0); index.isValid();
         index = tree.indexBelow(index)) {
        rows.append(CPTree::NodeOf(index)->Label());
    }
    return rows;
}

// The rows that should be shown: every node whose ancestors are all open.
QStringList ExpectedRows(const CPTree& tree) {
    QStringList rows;
    // A stack in place of recursion. Siblings are pushed last to first so that they pop in display
    // order: C, B, A go in, A comes out, then A1 and a go in and a comes out next, before A1 and
    // B.
    std::vector<const CPTreeNode*> pending;
    for (int i = tree.GetChildCount(nullptr) - 1; i >= 0; --i) {
        pending.push_back(tree.GetChildItem(nullptr, i));
    }
    while (!pending.empty()) {
        const CPTreeNode* pNode = pending.back();
        pending.pop_back();
        rows.append(pNode->Label());
        // A closed node is listed itself, but its children are never pushed, so the whole branch
        // below it drops out.
        if (tree.IsItemExpanded(pNode)) {
            for (int i = pNode->ChildCount() - 1; i >= 0; --i) {
                pending.push_back(pNode->Child(i));
            }
        }
    }
    return rows;
}

// --- A table of changes, each checked against the walks above --------------------------

struct SChangeCase {
    const char* pszName;
    // Runs on a fresh, shown tree with the model tester already attached.
    std::function<void(STree&)> change;
    // The expected nodes from top to bottom, each as its path of labels joined by slashes.
    QStringList shape;
};

class TreeModelChange : public ::testing::TestWithParam<SChangeCase> {};

TEST_P(TreeModelChange, NodesIndexesAndShownRowsAgree) {
    const SChangeCase& c = GetParam();
    STree t;
    // Declared after the tree and before the tester: the handler is in place for the tester's
    // first checks, and is still there when the tester is destroyed, ahead of the tree.
    CModelWarnings warnings;
    // Warning mode reports a broken model rule as a message instead of ending the run, so the
    // count below can fail the one row concerned.
    QAbstractItemModelTester tester(t.tree.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    c.change(t);
    // Delivers whatever the change left queued, such as a delayed layout, before the view's rows
    // are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(warnings.Count(), 0) << warnings.First().toStdString();
    EXPECT_EQ(TreeShape(t.tree), c.shape);
    ExpectConsistent(t.tree, nullptr, QModelIndex());
    EXPECT_EQ(ShownRows(t.tree), ExpectedRows(t.tree));
    // Painting walks every shown row's data; it must find live nodes only.
    EXPECT_FALSE(t.tree.viewport()->grab().isNull());
}

CPTreeNode* NewItem(CPTree& tree, const char* pszLabel, int nID) {
    // The node belongs to no tree yet: its row is -1 and it has no parent until an insert takes it
    // in. One that is never inserted has to be deleted by the caller.
    return tree.CreateNode(QString::fromLatin1(pszLabel), CPTree::kImageItem, nID);
}

// Has to stay above the table, which copies it during static initialisation; within one source
// file that runs from top to bottom.
const QStringList kInitial = {"A", "A/a", "A/A1", "A/A1/a1", "B", "B/b", "C"};

const SChangeCase kChangeCases[] = {
    SChangeCase{"Nothing", [](STree&) {}, kInitial},
    SChangeCase{"InsertIntoAnOpenGroup",
                [](STree& t) { t.tree.InsertItem("a0", CPTree::kImageItem, 1010, t.Node("A")); },
                {"A", "A/a", "A/a0", "A/A1", "A/A1/a1", "B", "B/b", "C"}},
    SChangeCase{"InsertAtTheTopLevel",
                [](STree& t) { t.tree.InsertItem("Ba", CPTree::kImageGroup, 5, nullptr); },
                {"A", "A/a", "A/A1", "A/A1/a1", "B", "B/b", "Ba", "C"}},
    SChangeCase{"BulkIntoAnEmptyGroup",
                [](STree& t) {
                    // Handed over as z, x, y and expected as x, y, z: the bulk insert does the
                    // sorting, not the caller.
                    t.tree.InsertSortedBulk(t.Node("C"),
                                            {NewItem(t.tree, "z", 1010), NewItem(t.tree, "x", 1011),
                                             NewItem(t.tree, "y", 1012)});
                    // C had no children when the tree was first expanded. Opening it now brings
                    // the new rows into the comparison of shown rows.
                    t.tree.SetItemExpanded(t.Node("C"), true);
                },
                {"A", "A/a", "A/A1", "A/A1/a1", "B", "B/b", "C", "C/x", "C/y", "C/z"}},
    SChangeCase{"BulkIntoAGroupWithChildren",
                [](STree& t) {
                    // The new labels fall on both sides of the existing "b", so the bulk has to
                    // merge with the children already there instead of appending.
                    t.tree.InsertSortedBulk(
                        t.Node("B"), {NewItem(t.tree, "c", 1010), NewItem(t.tree, "a", 1011)});
                },
                {"A", "A/a", "A/A1", "A/A1/a1", "B", "B/a", "B/b", "B/c", "C"}},
    SChangeCase{"ABranchBuiltOutsideThenInserted",
                [](STree& t) {
                    // The group gets its children while it is still outside the tree, where the
                    // model has no index for it; the final insert then brings in three nodes at
                    // once.
                    CPTreeNode* pGroup = t.tree.CreateNode("D", CPTree::kImageGroup, 6);
                    t.tree.InsertSortedBulk(
                        pGroup, {NewItem(t.tree, "y", 1010), NewItem(t.tree, "x", 1011)});
                    t.tree.InsertSorted(nullptr, pGroup);
                },
                {"A", "A/a", "A/A1", "A/A1/a1", "B", "B/b", "C", "D", "D/x", "D/y"}},
    SChangeCase{"CopyBranchBelowAnotherGroup",
                [](STree& t) {
                    // The returned pointer is needed, as two nodes are labelled "A1" from here on.
                    CPTreeNode* pCopy = t.tree.CopyBranch(t.Node("A1"), t.Node("B"));
                    t.tree.SetItemExpanded(pCopy, true);
                },
                {"A", "A/a", "A/A1", "A/A1/a1", "B", "B/A1", "B/A1/a1", "B/b", "C"}},
    SChangeCase{"MoveBranchCopiedThenRemoved",
                [](STree& t) {
                    // Fetched before the copy. Afterwards a lookup by label could find the copy,
                    // and the wrong branch would be deleted.
                    CPTreeNode* pOld = t.Node("A1");
                    t.tree.CopyBranch(pOld, t.Node("C"));
                    t.tree.DeleteItem(pOld);
                },
                {"A", "A/a", "B", "B/b", "C", "C/A1", "C/A1/a1"}},
    SChangeCase{"RemoveALeaf",
                [](STree& t) { t.tree.DeleteItem(t.Node("a")); },
                {"A", "A/A1", "A/A1/a1", "B", "B/b", "C"}},
    SChangeCase{"RemoveTheFirstBranch",
                [](STree& t) { t.tree.DeleteItem(t.Node("A")); },
                {"B", "B/b", "C"}},
    SChangeCase{"RemoveAMiddleBranch",
                [](STree& t) { t.tree.DeleteItem(t.Node("B")); },
                {"A", "A/a", "A/A1", "A/A1/a1", "C"}},
    SChangeCase{"RemoveTheLastChildOfAGroup",
                [](STree& t) {
                    // B goes from one child to none and back to one, so the model has to report it
                    // as childless in between and then take a first child again.
                    t.tree.DeleteItem(t.Node("b"));
                    t.tree.InsertItem("b2", CPTree::kImageItem, 1010, t.Node("B"));
                },
                {"A", "A/a", "A/A1", "A/A1/a1", "B", "B/b2", "C"}},
    SChangeCase{"RemoveEverythingThenFillAgain",
                [](STree& t) {
                    // After this no node pointer from the setup may be used; the refill goes to
                    // the top level through a null parent.
                    t.tree.DeleteAllItems();
                    t.tree.InsertSortedBulk(
                        nullptr, {NewItem(t.tree, "q", 1010), NewItem(t.tree, "p", 1011)});
                },
                {"p", "q"}},
    SChangeCase{"RenameKeepsThePlace",
                [](STree& t) { t.tree.SetItemText(t.Node("a"), "zz"); },
                {"A", "A/zz", "A/A1", "A/A1/a1", "B", "B/b", "C"}},
    SChangeCase{"InsertAfterARenameComparesWithTheNewLabel",
                [](STree& t) {
                    // The rename leaves the node in first place although "zz" would sort last.
                    // "b0" then goes in front of it, because "b0" sorts before "zz"; compared with
                    // the old label "a" it would have gone behind.
                    t.tree.SetItemText(t.Node("a"), "zz");
                    t.tree.InsertItem("b0", CPTree::kImageItem, 1010, t.Node("A"));
                },
                {"A", "A/b0", "A/zz", "A/A1", "A/A1/a1", "B", "B/b", "C"}}};

INSTANTIATE_TEST_SUITE_P(Table, TreeModelChange, testing::ValuesIn(kChangeCases), SRowName());

// --- Handles the view keeps ------------------------------------------------------------

void MoveMouse(CPTree& tree, QPoint pt, Qt::MouseButtons buttons = Qt::NoButton) {
    // Sent straight to the viewport, so the handlers have run when this returns and the real
    // pointer plays no part. A drag needs the held button passed in, since a move event names no
    // button of its own.
    QMouseEvent move(QEvent::MouseMove, pt, tree.viewport()->mapToGlobal(pt), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &move);
}

void SendButton(CPTree& tree, QEvent::Type eType, QPoint pt) {
    // The held buttons describe the state after the event: left for a press, none for a release.
    QMouseEvent event(eType, QPointF(pt), QPointF(tree.viewport()->mapToGlobal(pt)), Qt::LeftButton,
                      eType == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &event);
}

// The left part of a node's label, where a press starts a drag.
QPoint LabelPoint(CPTree& tree, CPTreeNode* pNode) {
    // Asks the style for the text rectangle, so the point follows indentation and icon width. It
    // is valid only until rows move.
    const QStyleOptionViewItem option = tree.NodeOption(pNode);
    const QRect rc = tree.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &tree);
    return QPoint(rc.left() + 4, rc.center().y());
}

TEST(TreeModelHandles, RemovingTheCaretsBranchLeavesNoHandleBehind) {
    STree t;
    CPTreeNode* pA1Item = t.Node("a1");
    CPTreeNode* pB = t.Node("B");
    ASSERT_TRUE(t.tree.SelectItem(pA1Item));
    MoveMouse(t.tree, t.tree.GetItemRect(t.Node("A1")).center());
    ASSERT_EQ(t.tree.GetHotItem(), t.Node("A1"));
    // Persistent indexes are kept up to date by the model as rows go; a plain QModelIndex would be
    // stale after the removal.
    const QPersistentModelIndex removed(t.tree.IndexOf(pA1Item));
    const QPersistentModelIndex later(t.tree.IndexOf(pB));
    ASSERT_EQ(later.row(), 1);
    QSignalSpy changed(&t.tree, &CPTree::SelChanged);

    // Takes a, A1 and a1 along, so the caret on a1 and the hot node A1 both lie inside the removed
    // branch, while B moves from row 1 to row 0.
    t.tree.DeleteItem(t.Node("A"));

    EXPECT_FALSE(removed.isValid());
    EXPECT_EQ(later.row(), 0) << "a later sibling's index follows it up";
    EXPECT_EQ(CPTree::NodeOf(later), pB);
    EXPECT_EQ(t.tree.GetHotItem(), nullptr);
    // A caret below the removed node goes with it (callers move it first).
    EXPECT_EQ(t.tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(t.tree.GetCurrentItem(), nullptr);
    EXPECT_EQ(ExpectedRows(t.tree), ShownRows(t.tree));
    EXPECT_FALSE(t.tree.viewport()->grab().isNull());

    // A caret on the removed node itself moves to a neighbour, asking as any move does.
    ASSERT_TRUE(t.tree.SelectItem(pB));
    // Drops the signals of the removal above and of the selection just made, so the count covers
    // the next removal alone.
    changed.clear();
    t.tree.DeleteItem(pB);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(t.tree.GetSelectedItem(), t.Node("C"));
    EXPECT_EQ(t.tree.GetCurrentItem(), t.Node("C"));
    EXPECT_EQ(ExpectedRows(t.tree), ShownRows(t.tree));
}

TEST(TreeModelHandles, RemovingTheDraggedBranchEndsInNoMove) {
    STree t;
    QSignalSpy moves(&t.tree, &CPTree::MoveRequested);
    const QPoint ptStart = LabelPoint(t.tree, t.Node("a1"));
    SendButton(t.tree, QEvent::MouseButtonPress, ptStart);
    // Two pixels beyond the platform's drag distance, as a shorter move would still count as a
    // click.
    MoveMouse(t.tree, ptStart + QPoint(QApplication::startDragDistance() + 2, 0), Qt::LeftButton);
    ASSERT_TRUE(t.tree.IsDragging());
    MoveMouse(t.tree, LabelPoint(t.tree, t.Node("A1")), Qt::LeftButton);
    ASSERT_EQ(t.tree.GetDropHilightItem(), t.Node("A1"));

    // The dragged node and the highlighted one go while the button is still down.
    t.tree.DeleteItem(t.Node("A"));
    // Both handles must be cleared by the removal itself, before another mouse event arrives that
    // would use them.
    EXPECT_EQ(t.tree.GetDragItem(), nullptr);
    EXPECT_EQ(t.tree.GetDropHilightItem(), nullptr);
    EXPECT_FALSE(t.tree.viewport()->grab().isNull());

    // Measured after the removal, because C has moved up by the rows of the lost branch.
    const QPoint ptC = LabelPoint(t.tree, t.Node("C"));
    MoveMouse(t.tree, ptC, Qt::LeftButton);
    // Completes the gesture over a node that still exists, so a request could only come from a
    // leftover dragged node.
    SendButton(t.tree, QEvent::MouseButtonRelease, ptC);
    EXPECT_FALSE(t.tree.IsDragging());
    EXPECT_EQ(moves.count(), 0) << "nothing is left to move";
}

TEST(TreeModelHandles, ALabelChangeReachesTheViewWithoutMovingTheNode) {
    STree t;
    CPTreeNode* pItem = t.Node("a");
    // Watches the model's signal, which is how the view learns of a new label.
    QSignalSpy dataChanged(t.tree.model(), &QAbstractItemModel::dataChanged);
    t.tree.SetItemText(pItem, QStringLiteral("新しい名前"));
    ASSERT_EQ(dataChanged.count(), 1);
    // The first argument is the top left index of the changed range, which must be the renamed
    // node's own.
    EXPECT_EQ(dataChanged[0][0].value<QModelIndex>(), t.tree.IndexOf(pItem));
    EXPECT_EQ(pItem->Label(), QStringLiteral("新しい名前"));
    EXPECT_EQ(t.tree.NodeOption(pItem).text, QStringLiteral("新しい名前"));
    EXPECT_EQ(pItem->Row(), 0);
    // A node outside the tree takes a label too, without a word to the view.
    CPTreeNode* pLoose = NewItem(t.tree, "loose", 1010);
    t.tree.SetItemText(pLoose, "still loose");
    EXPECT_EQ(pLoose->Label(), "still loose");
    // Still the one signal from the first rename: a node without an index has nothing to report.
    EXPECT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(pLoose->Row(), -1);
    EXPECT_EQ(pLoose->Parent(), nullptr);
    // It never entered the tree, so the tree will not delete it.
    delete pLoose;
}

} // namespace
