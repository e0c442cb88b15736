#pragma once

// The tree of groups and items in the main window. Every node carries the id of its
// record (up to CPasswordData::kMaxGroupID: a group, above: an item), its label is the record's
// name, and nodes are kept in alphabetical order of their labels, groups and items mixed.
//
// The node the panel shows (the caret) changes in one place only: before it moves, the
// owner is asked through the selection-changing handler and may refuse; after it moved,
// SelChanged is emitted. Mouse, keyboard and the program's own selects all pass there.

#include "store/passworddata.h"

#include <QCollator>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <functional>

class CPTree : public QTreeWidget {
    Q_OBJECT

public:
    enum : int { kImageGroup = 0, kImageItem = 1 };
    explicit CPTree(QWidget* pParent = nullptr);
    ~CPTree() override;

    // The image list: image 0 is IDI_GROUP, image 1 IDI_ITEM.
    const QList<QIcon>& GetImageList() const { return m_imageList; }
    // Makes the list the one the nodes draw their images from.
    void SetImageList(const QList<QIcon>& imageList);

    // Node data and kind.
    static int GetItemData(const QTreeWidgetItem* pNode);
    static int GetItemImage(const QTreeWidgetItem* pNode);
    // Ids up to the store's group limit name groups, larger ones items.
    static bool IsGroupID(int nID) { return nID <= CPasswordData::kMaxGroupID; }

    // A new node not yet in the tree.
    QTreeWidgetItem* CreateNode(const QString& strLabel, int nImage, int nID) const;
    // Inserts the node below the parent (null: the top level) in sorted position: before
    // the first sibling whose label sorts after it, so equal labels keep insertion order.
    QTreeWidgetItem* InsertSorted(QTreeWidgetItem* pParent, QTreeWidgetItem* pNode);
    QTreeWidgetItem* InsertItem(const QString& strLabel, int nImage, int nID,
                                QTreeWidgetItem* pParent);
    // Adds many nodes below the parent in one go, sorted among themselves (stable: equal
    // labels keep the order of the list). Used when the parent has no children yet; with
    // children present each node is inserted in sorted position.
    void InsertSortedBulk(QTreeWidgetItem* pParent, QList<QTreeWidgetItem*> nodes);
    // Re-creates the node with its whole branch below the new parent (null: the top
    // level), in sorted position, and returns the new node. The old nodes stay.
    QTreeWidgetItem* CopyBranch(QTreeWidgetItem* pNode, QTreeWidgetItem* pNewParent);
    // Removes every node; no node is selected afterwards.
    void DeleteAllItems();

    // The tree's alphabetical order: Japanese collation without regard to case, ties
    // broken by code unit order. Negative, 0 or positive.
    int CompareLabels(const QString& strA, const QString& strB) const;

    // The caret node, or null.
    QTreeWidgetItem* GetSelectedItem() const;
    // Returns true to let the caret move away from the node it is on.
    using SelChangingHandler = std::function<bool()>;
    void SetSelChangingHandler(SelChangingHandler handler) { m_fnSelChanging = std::move(handler); }
    // Moves the caret to the node (null: none) after asking; false when refused.
    bool SelectItem(QTreeWidgetItem* pNode);

    // Hot tracking: the node under the mouse, drawn underlined in the link colour; null
    // when the mouse is elsewhere.
    QTreeWidgetItem* GetHotItem() const;
    // How a node is drawn now (font, colours, place), as the view and its delegate set it.
    QStyleOptionViewItem NodeOption(QTreeWidgetItem* pNode) const;
    // The info tip of a node: its whole label when the label does not fit where it is
    // shown, else empty.
    QString GetInfoTip(QTreeWidgetItem* pNode) const;

signals:
    // The caret moved (after the move was allowed).
    void SelChanged();
    // A double click anywhere in the tree, after the tree's own handling (which opens or
    // closes the node under the mouse).
    void DoubleClicked();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    QModelIndex moveCursor(CursorAction eAction, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent* pEvent) override;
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
    void ApplyImage(QTreeWidgetItem* pNode) const;
    void CopyChildren(QTreeWidgetItem* pFrom, QTreeWidgetItem* pTo);
    void SetHotIndex(const QModelIndex& index);

    QList<QIcon> m_imageList;
    QCollator m_collator;
    QPersistentModelIndex m_caret;
    QPersistentModelIndex m_approved; // a target already allowed by a mouse press
    QPersistentModelIndex m_hot;      // the node under the mouse
    SelChangingHandler m_fnSelChanging;
    bool m_bSyncing = false;
    bool m_bInFocusIn = false;
};
