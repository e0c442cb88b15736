#pragma once

// The nodes of the tree of groups and items, kept compactly behind the tree's view: one
// small record per node (its record's id, image, label, parent and children) instead of a
// widget item with a value per role. A node's address is its handle for as long as it is
// in the tree; removing a node frees it with its branch.
//
// The model changes only through its own operations, which tell the view (and every
// persistent index it keeps) before and after; the nodes themselves are read-only.

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class CPTreeNode {
public:
    CPTreeNode(const QString& strLabel, int nImage, int nID)
        : m_nID(nID), m_nImage(static_cast<qint8>(nImage)) {
        SetLabel(strLabel);
    }
    ~CPTreeNode();
    CPTreeNode(const CPTreeNode&) = delete;
    CPTreeNode& operator=(const CPTreeNode&) = delete;

    // The label; copies share the node's own buffer (so that WipeLabel reaches them).
    QString Label() const { return m_strLabel; }
    int ID() const { return m_nID; }
    int Image() const { return m_nImage; }
    // The parent node; null at the top level and for a node not in a tree.
    CPTreeNode* Parent() const { return m_pParent && !m_pParent->m_bRoot ? m_pParent : nullptr; }
    int ChildCount() const { return m_pChildren ? static_cast<int>(m_pChildren->size()) : 0; }
    CPTreeNode* Child(int nRow) const { return (*m_pChildren)[static_cast<std::size_t>(nRow)]; }
    // The node's place among its siblings; -1 for a node not in a tree.
    int Row() const { return m_pParent ? m_nRow : -1; }

private:
    friend class CPTreeModel;
    CPTreeNode() : m_nID(0), m_nImage(-1), m_bRoot(true) {}
    void SetLabel(const QString& strLabel);
    // Zeroes the label's characters in place, in every copy that shares them (the views'
    // and the style's caches of what they drew), and empties it: for this node and every
    // node below it.
    void WipeLabels();
    std::vector<CPTreeNode*>& Children();

    // A hundred thousand nodes are common: only a node that has had children keeps a list
    // of them. The label is a buffer of the node's own, never one shared with its source.
    QString m_strLabel;
    CPTreeNode* m_pParent = nullptr;                       // the model's root above the top level
    std::unique_ptr<std::vector<CPTreeNode*>> m_pChildren; // owned nodes
    int m_nID;
    int m_nRow = 0;
    qint8 m_nImage;
    bool m_bRoot = false;
};

class CPTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit CPTreeModel(QObject* pParent = nullptr);
    ~CPTreeModel() override;

    // The icons the nodes' images name; an image outside the list shows none.
    void SetImageList(const QList<QIcon>& imageList) { m_imageList = imageList; }
    QIcon NodeIcon(const CPTreeNode* pNode) const;

    // The node of an index (null for none) and the index of a node in this model (invalid
    // for null or a node outside it).
    static CPTreeNode* NodeOf(const QModelIndex& index);
    QModelIndex IndexOf(const CPTreeNode* pNode) const;
    bool Contains(const CPTreeNode* pNode) const;
    // The children of a node, the top level for null.
    int ChildCount(const CPTreeNode* pParent) const;
    CPTreeNode* Child(const CPTreeNode* pParent, int nRow) const;

    // Puts nodes that belong to no tree below the parent (null: the top level; or a node
    // not yet in the tree, to build a branch before it joins), from nRow on, in the given
    // order, in one step. The parent takes them over.
    void InsertNodes(CPTreeNode* pParent, int nRow, const std::vector<CPTreeNode*>& nodes);
    // Takes the node and its branch out and frees them.
    void RemoveNode(CPTreeNode* pNode);
    // Frees every node.
    void Clear();
    // The same, with every label wiped first (WipeLabels).
    void WipeAndClear();
    // Changes a node's label where it is; its place among its siblings stays.
    void SetLabel(CPTreeNode* pNode, const QString& strLabel);

    QModelIndex index(int nRow, int nColumn, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int nRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CPTreeNode* NodeOrRoot(const CPTreeNode* pNode) const {
        return pNode ? const_cast<CPTreeNode*>(pNode) : const_cast<CPTreeNode*>(&m_root);
    }

    CPTreeNode m_root;
    QList<QIcon> m_imageList;
};
