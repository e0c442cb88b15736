#pragma once

// The tree of groups and items in the main window. Every node carries the id of its
// record (up to CPasswordData::kMaxGroupID: a group, above: an item), its label is the record's
// name, and nodes are kept in alphabetical order of their labels, groups and items mixed.
// The nodes live in a compact model of the tree's own (ptreemodel.h); a CPTreeNode* is a
// node's handle while it is in the tree. Labels and open/closed states change through the
// tree, so that the view follows.
//
// The node the panel shows (the caret) changes in one place only: before it moves, the
// owner is asked through the selection-changing handler and may refuse; after it moved,
// SelChanged is emitted. Mouse, keyboard and the program's own selects all pass there.
//
// With the mouse the tree offers its owner's context menu, lets a node be dragged onto a
// group, and takes one dropped file for a new item; the moves and the new items themselves
// are the owner's work, asked for through MoveRequested and AddFileRequested.

#include "mainwnd/ptreemodel.h"
#include "store/passworddata.h"

#include <QCollator>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <functional>
#include <memory>

class QLabel;

class CPTree : public QTreeView {
    Q_OBJECT

public:
    enum : int { kImageGroup = 0, kImageItem = 1 };
    // Where a point lies, as HitTest reports it.
    enum EHit : int {
        kHitNowhere,  // below the last node or outside the tree
        kHitOnIndent, // left of a node, in its indentation
        kHitOnButton, // on the expand button of a node with children
        kHitOnIcon,
        kHitOnLabel,
        kHitOnRight // on a node's row, right of its label
    };
    explicit CPTree(QWidget* pParent = nullptr);
    ~CPTree() override;

    // The image list: image 0 is IDI_GROUP, image 1 IDI_ITEM.
    const QList<QIcon>& GetImageList() const { return m_imageList; }
    // Makes the list the one the nodes draw their images from.
    void SetImageList(const QList<QIcon>& imageList);

    // Node data and kind.
    static int GetItemData(const CPTreeNode* pNode);
    static int GetItemImage(const CPTreeNode* pNode);
    // Ids up to the store's group limit name groups, larger ones items.
    static bool IsGroupID(int nID) { return nID <= CPasswordData::kMaxGroupID; }

    // A new node not yet in the tree. It joins the tree through one of the insertions
    // below; one that never does is the caller's to delete.
    CPTreeNode* CreateNode(const QString& strLabel, int nImage, int nID) const;
    // Inserts the node below the parent (null: the top level) in sorted position: before
    // the first sibling whose label sorts after it, so equal labels keep insertion order.
    CPTreeNode* InsertSorted(CPTreeNode* pParent, CPTreeNode* pNode);
    CPTreeNode* InsertItem(const QString& strLabel, int nImage, int nID, CPTreeNode* pParent);
    // Adds many nodes below the parent in one go, sorted among themselves (stable: equal
    // labels keep the order of the list). Used when the parent has no children yet; with
    // children present each node is inserted in sorted position.
    void InsertSortedBulk(CPTreeNode* pParent, QList<CPTreeNode*> nodes);
    // Re-creates the node with its whole branch below the new parent (null: the top
    // level), in sorted position, and returns the new node. The old nodes stay.
    CPTreeNode* CopyBranch(CPTreeNode* pNode, CPTreeNode* pNewParent);
    // Removes the node with its branch and frees them. A caret inside the branch goes to
    // a neighbour the way the view picks one (asking the owner, as any move does); the
    // caller normally moves it first.
    void DeleteItem(CPTreeNode* pNode);
    // Removes every node; no node is selected afterwards.
    void DeleteAllItems();
    // The same, every label wiped first, also where a view or the style keeps a copy of it
    // (a locked sealed store leaves no name behind).
    void WipeAllItems();
    // Changes the node's label where it is: it keeps its place among its siblings until it
    // is inserted again.
    void SetItemText(CPTreeNode* pNode, const QString& strLabel);

    // The children of a node, the top level for null.
    int GetChildCount(const CPTreeNode* pParent) const { return m_pModel->ChildCount(pParent); }
    CPTreeNode* GetChildItem(const CPTreeNode* pParent, int nRow) const {
        return m_pModel->Child(pParent, nRow);
    }
    // Open (its children shown) or closed; only a node with children can be open.
    bool IsItemExpanded(const CPTreeNode* pNode) const;
    void SetItemExpanded(const CPTreeNode* pNode, bool bExpanded);
    // Drawn selected: the caret's node, except while a drag shows its target.
    bool IsItemSelected(const CPTreeNode* pNode) const;
    // The view's current node, which follows the caret.
    CPTreeNode* GetCurrentItem() const { return m_pModel->NodeOf(currentIndex()); }
    QIcon GetItemIcon(const CPTreeNode* pNode) const { return m_pModel->NodeIcon(pNode); }
    // The node's row in the viewport's coordinates; empty when it is not shown.
    QRect GetItemRect(const CPTreeNode* pNode) const { return visualRect(IndexOf(pNode)); }
    // Scrolls the node into view (its ancestors must be open).
    void EnsureVisible(const CPTreeNode* pNode) { scrollTo(IndexOf(pNode)); }
    QModelIndex IndexOf(const CPTreeNode* pNode) const { return m_pModel->IndexOf(pNode); }
    static CPTreeNode* NodeOf(const QModelIndex& index) { return CPTreeModel::NodeOf(index); }

    // The tree's alphabetical order: Japanese collation without regard to case, ties
    // broken by code unit order. Negative, 0 or positive.
    int CompareLabels(const QString& strA, const QString& strB) const;

    // The caret node, or null.
    CPTreeNode* GetSelectedItem() const;
    // Returns true to let the caret move away from the node it is on.
    using SelChangingHandler = std::function<bool()>;
    void SetSelChangingHandler(SelChangingHandler handler) { m_fnSelChanging = std::move(handler); }
    // Moves the caret to the node (null: none) after asking; false when refused.
    bool SelectItem(CPTreeNode* pNode);

    // The node whose row holds the point (in the viewport's coordinates), null when none,
    // and which part of it the point is on.
    CPTreeNode* HitTest(const QPoint& pt, EHit* pHit = nullptr) const;
    static bool IsOnNode(EHit eHit) { return eHit == kHitOnIcon || eHit == kHitOnLabel; }

    // Where a dragged node dropped on the target would go: the target group, or the group
    // of a target item. Null when the drop is refused: no target, the node itself, one of
    // its descendants, or an item outside any group. Never an item.
    static CPTreeNode* GetDropParent(const CPTreeNode* pDragged, CPTreeNode* pTarget);

    // Dragging a node.
    bool IsDragging() const { return m_bDragging; }
    CPTreeNode* GetDragItem() const;
    // The node drawn as the drop target, null when none.
    CPTreeNode* GetDropHilightItem() const;
    // The window that shows the drag image while a drag is under way, else null.
    const QWidget* GetDragImageWindow() const;
    // The node's icon and label, as the drag shows them; null for no node.
    QPixmap CreateDragImage(CPTreeNode* pNode) const;
    // Ends a drag without a drop (Escape, the mouse lost).
    void CancelDrag();

    // The context menu's popup for a point (in the viewport's coordinates): "Group" or
    // "Item" on a node's icon or label, else "Top".
    int ContextPopupAt(const QPoint& pt) const;
    enum : int { kPopupTop = 0, kPopupGroup = 1, kPopupItem = 2 };

    // Hot tracking: the node under the mouse, drawn underlined in the link colour; null
    // when the mouse is elsewhere.
    CPTreeNode* GetHotItem() const;
    // How a node is drawn now (font, colours, place), as the view and its delegate set it.
    QStyleOptionViewItem NodeOption(CPTreeNode* pNode) const;
    // The info tip of a node: its whole label when the label does not fit where it is
    // shown, else empty.
    QString GetInfoTip(CPTreeNode* pNode) const;

signals:
    // The caret moved (after the move was allowed).
    void SelChanged();
    // A double click anywhere in the tree, after the tree's own handling (which opens or
    // closes the node under the mouse).
    void DoubleClicked();
    // A node was dropped where it may go: the owner moves its branch below the new parent.
    void MoveRequested(CPTreeNode* pNode, CPTreeNode* pNewParent);
    // One file was dropped while a node was selected and the user agreed to add it.
    void AddFileRequested(const QString& strPath);
    // The Delete key was pressed while a node was selected: the owner deletes it as its
    // menu's delete command of the node's kind does.
    void DeleteRequested();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    QModelIndex moveCursor(CursorAction eAction, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent* pEvent) override;
    bool event(QEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;
    // Dotted lines between the nodes and at the top level, and a box with + or - on each
    // node that has children.
    void drawBranches(QPainter* pPainter, const QRect& rect,
                      const QModelIndex& index) const override;

private:
    struct SSortEntry;
    bool AskSelChanging();
    void OnCurrentChanged(const QModelIndex& current);
    void ApplyCaret(const QModelIndex& index);
    void SyncViewToCaret();
    void ScrollToCaret();
    void CopyChildren(const CPTreeNode* pFrom, CPTreeNode* pTo);
    void SetHotIndex(const QModelIndex& index);
    // Mouse tracking and the delegate that draws the node under the mouse.
    void InstallHotTracking();
    void ShowContextMenu(const QPoint& pt);
    void BeginDrag(const QModelIndex& index, const QPoint& pt);
    void MoveDrag(const QPoint& pt);
    void EndDrag(const QPoint& pt);
    void StopDrag(); // the flag, the image and the highlight go
    void SetDropHilite(const QModelIndex& index);
    void SelectPressed(QMouseEvent* pRelease);

    QList<QIcon> m_imageList;
    CPTreeModel* m_pModel; // a child of the view, as the view expects
    QCollator m_collator;
    QPersistentModelIndex m_caret;
    QPersistentModelIndex m_approved; // a target already allowed by a mouse press
    QPersistentModelIndex m_hot;      // the node under the mouse
    SelChangingHandler m_fnSelChanging;
    // A left press on a node waits for the mouse: a move starts a drag, a release selects.
    QPersistentModelIndex m_pressed;
    QPoint m_ptPressed;
    bool m_bPressedOnNode = false; // on the icon or the label, where a drag may start
    // The drag under way.
    bool m_bDragging = false;
    QPersistentModelIndex m_dragged;
    QPersistentModelIndex m_dropHilite;
    std::unique_ptr<QLabel> m_pDragImage;
    bool m_bSyncing = false;
    bool m_bInFocusIn = false;
};
