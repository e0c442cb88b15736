#pragma once

// The find (IDD_FIND): a small modeless window over the main window. The words in its box
// are searched at every change of the text, with no delay, over the data set as it is at
// that moment (find/itemfinder.h); the list shows the matching items with their group
// paths, best first, and the count says how many there are ("3件", or "見つかりません").
//
// Enter (in the box or the list) and a double click select the list's item in the tree as
// a click would: the tree asks its owner first, so a refused commit leaves the selection
// where it was and opens nothing; otherwise the item's groups open and the tree scrolls to
// it. Up, Down, Page Up and Page Down in the box move in the list. F3 and Shift+F3 (here or
// in the main window) select the next or previous match in the tree after the item selected
// there, around the end. Escape and the close box hide the find and give the focus back to
// the tree; the find hides with the main window too.
//
// Every key that acts on the matches acts on those of the text in the box and of the data
// set at that moment: when the data set changed since the list was made (an item added,
// renamed or deleted), the search runs again first.

#include "find/itemfinder.h"
#include "framework/dialogbase.h"

#include <cstdint>
#include <memory>
#include <vector>

class ITimer;

// The main window's finder, built while the window waits for input: once the store is
// open, a slice of the finder's folded copy (CItemFinder::PrepareSome) at each tick of a
// timer of the clock (framework/services.h), every millisecond until all is built, so that
// neither the open nor a keystroke waits for it; then once a second it checks the data set
// and brings the copy up to date (a few items changed: at once; groups changed: in slices
// again). A search before all is built finishes the build first.
class CFindBuilder {
public:
    static constexpr int kSliceIntervalMs = 1;
    static constexpr int kCheckIntervalMs = 1000;

    explicit CFindBuilder(const CPasswordData& data);
    ~CFindBuilder();
    CFindBuilder(const CFindBuilder&) = delete;
    CFindBuilder& operator=(const CFindBuilder&) = delete;

    // Begins to build (the store is open and shown).
    void Start();
    CItemFinder& Finder() { return m_finder; }
    // Whether a slice is due at the next tick (false once all is built).
    bool IsBuilding() const { return m_nIntervalMs == kSliceIntervalMs; }

private:
    void OnTick();

    const CPasswordData& m_data;
    CItemFinder m_finder;
    std::unique_ptr<ITimer> m_pTimer;
    int m_nIntervalMs = 0;
};

class CPasswordData;
class CPTree;
class CPTreeNode;
class CFindResultModel;
class QListView;
class QModelIndex;

class CDialogFind : public CDialogBase {
    Q_OBJECT

public:
    // The find over the tree and the data set it shows, with the finder built for that data
    // set; pOwner is the main window.
    CDialogFind(CPTree& tree, const CPasswordData& dataSet, CItemFinder& finder, QWidget* pOwner);
    ~CDialogFind() override;

    // Shows the find, active, with the focus in the box and its text selected.
    void Open();
    // Selects the next (or previous) match in the tree after the tree's selected item, the
    // first (or last) when that is not a match. False when nothing matches or the tree
    // refused to move.
    bool StepInTree(bool bForward);

    // The ids of the items listed, best first, and the list's current row (-1: none).
    const std::vector<std::int32_t>& GetResults() const;
    int GetCurrentRow() const;

    void OnOK() override;     // Enter: the list's item in the tree
    void OnCancel() override; // Escape: hide, the focus back to the tree
    bool OnSysClose() override;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // Searches for the text in the box now and fills the list; the current row stays on
    // the same item when it is still found, else goes to the first.
    void Search();
    // Searches again when the data set changed since the list was made.
    void Refresh();
    // Selects the item of the row in the tree; false when refused or gone from the tree.
    bool GoToRow(int nRow);
    // A double click on the list: the item of that row (if any) in the tree, as Enter.
    void OnDoubleClick(const QModelIndex& index);
    bool SelectInTree(std::int32_t nID);
    // The item's node, found through its groups from the top level; null when the item is
    // not in the tree.
    CPTreeNode* FindItemNode(std::int32_t nID) const;
    void SetCurrentRow(int nRow);
    // At the first opening: beside the main window where the screen has room for it (on
    // the right, else on the left), so that the item it selects stays in view; else over
    // the tree's side, below or above the main window, cut to the room if it must be, but
    // never over the detail panel (mainwnd/findplacement.h); where the screen has no room
    // even for that, where the window system puts it. Later openings keep where the user
    // left it.
    void PlaceBesideOwner();
    // The smallest the find may be cut to, and the cut: the box, the count and the list as
    // wide as the window allows, the list as high.
    QSize LeastClientSize() const;
    void FitClient(const QSize& szClient);
    // Up, Down, Page Up or Page Down typed in the box; false for any other key.
    bool MoveInList(int nKey);

    CPTree& m_tree;
    const CPasswordData& m_data;
    CItemFinder& m_finder;
    CFindResultModel* m_pModel;
    QListView* m_pList;
    QString m_strSearched; // the text the list was made for
    std::uint64_t m_nSearchedRevision = 0;
    bool m_bPlaced = false;
};
