/*
 * Implements the storage and the Qt item model behind the tree view. Nodes own their children
 * through plain pointers, while the model holds one hidden root whose children form the top level.
 * A model index carries the node's address and its row, so each change of a child list must
 * renumber the siblings behind it. Insertions and removals are announced to the view only when the
 * parent hangs below this root; a branch built outside it changes silently. Nodes leave the tree
 * first and are freed after the view has been told.
 */
#include "mainwnd/ptreemodel.h"

#include "mainwnd/visibletext.h"
#include "platform/securewipe.h"

#include <algorithm>

// Deleting a node deletes its branch recursively, but neither unlinks it from its parent nor tells
// a view; RemoveNode does both first.
CPTreeNode::~CPTreeNode() {
    if (m_pChildren) {
        for (CPTreeNode* pChild : *m_pChildren) {
            delete pChild;
        }
    }
}

void CPTreeNode::SetLabel(const QString& strLabel) {
    // A copy of its own, exactly as long as the text: nothing else holds this buffer
    // but copies handed out by Label().
    m_strLabel = strLabel.isEmpty() ? QString() : QString(strLabel.constData(), strLabel.size());
}

void CPTreeNode::WipeLabels() {
    // The data pointer is reached directly because QString's non-const data() would detach a
    // shared string, and the wipe would then hit a fresh copy instead of the common buffer. A null
    // header means the string owns no buffer to overwrite.
    QString::DataPointer& data = m_strLabel.data_ptr();
    if (data.d_ptr() != nullptr && data.size > 0) {
        SecureWipe(data.data(), std::size_t(data.size) * sizeof(char16_t));
    }
    m_strLabel = QString();
    if (m_pChildren) {
        for (CPTreeNode* pChild : *m_pChildren) {
            pChild->WipeLabels();
        }
    }
}

std::vector<CPTreeNode*>& CPTreeNode::Children() {
    if (!m_pChildren) {
        m_pChildren = std::make_unique<std::vector<CPTreeNode*>>();
    }
    return *m_pChildren;
}

CPTreeModel::CPTreeModel(QObject* pParent) : QAbstractItemModel(pParent) {}

// Destroying m_root frees every node still in the tree.
CPTreeModel::~CPTreeModel() = default;

QIcon CPTreeModel::NodeIcon(const CPTreeNode* pNode) const {
    const int nImage = pNode ? pNode->Image() : -1;
    return nImage >= 0 && nImage < m_imageList.size() ? m_imageList[nImage] : QIcon();
}

CPTreeNode* CPTreeModel::NodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<CPTreeNode*>(index.internalPointer()) : nullptr;
}

// Climbs to the topmost ancestor, so the cost grows with depth; a detached branch ends at its own
// top node, not at m_root.
bool CPTreeModel::Contains(const CPTreeNode* pNode) const {
    if (!pNode) {
        return false;
    }
    while (pNode->m_pParent) {
        pNode = pNode->m_pParent;
    }
    return pNode == &m_root;
}

// The root yields an invalid index, which is how Qt names the top level, so callers can pass the
// result straight on as a parent.
QModelIndex CPTreeModel::IndexOf(const CPTreeNode* pNode) const {
    if (!pNode || pNode->m_bRoot || !Contains(pNode)) {
        return QModelIndex();
    }
    return createIndex(pNode->m_nRow, 0, const_cast<CPTreeNode*>(pNode));
}

int CPTreeModel::ChildCount(const CPTreeNode* pParent) const {
    return NodeOrRoot(pParent)->ChildCount();
}

CPTreeNode* CPTreeModel::Child(const CPTreeNode* pParent, int nRow) const {
    const CPTreeNode* pNode = NodeOrRoot(pParent);
    return nRow >= 0 && nRow < pNode->ChildCount() ? pNode->Child(nRow) : nullptr;
}

void CPTreeModel::InsertNodes(CPTreeNode* pParent, int nRow,
                              const std::vector<CPTreeNode*>& nodes) {
    if (nodes.empty()) {
        return;
    }
    CPTreeNode* pTo = NodeOrRoot(pParent);
    nRow = qBound(0, nRow, pTo->ChildCount());
    // A branch still being built is nobody's business but its builder's.
    const bool bInModel = Contains(pTo);
    if (bInModel) {
        // The last row is inclusive: two nodes put at row 1 are announced as rows 1 to 2.
        beginInsertRows(IndexOf(pTo), nRow, nRow + static_cast<int>(nodes.size()) - 1);
    }
    pTo->Children().insert(pTo->Children().begin() + nRow, nodes.begin(), nodes.end());
    // Covers the new nodes and the siblings they pushed back: with four children and two nodes
    // inserted at row 1, old rows 1 to 3 become 3 to 5.
    for (std::size_t i = static_cast<std::size_t>(nRow); i < pTo->Children().size(); ++i) {
        CPTreeNode* pChild = pTo->Children()[i];
        pChild->m_pParent = pTo;
        pChild->m_nRow = static_cast<int>(i);
    }
    if (bInModel) {
        endInsertRows();
    }
}

void CPTreeModel::RemoveNode(CPTreeNode* pNode) {
    if (!pNode || pNode->m_bRoot) {
        return;
    }
    CPTreeNode* pFrom = pNode->m_pParent;
    if (!pFrom) {
        delete pNode; // in no tree
        return;
    }
    // The view and the persistent indexes let go of the branch while it can still be
    // walked; it is freed only afterwards.
    const bool bInModel = Contains(pFrom);
    const int nRow = pNode->m_nRow;
    if (bInModel) {
        beginRemoveRows(IndexOf(pFrom), nRow, nRow);
    }
    pFrom->Children().erase(pFrom->Children().begin() + nRow);
    for (std::size_t i = static_cast<std::size_t>(nRow); i < pFrom->Children().size(); ++i) {
        pFrom->Children()[i]->m_nRow = static_cast<int>(i);
    }
    // Once unlinked, the node no longer counts as contained, so IndexOf gives an invalid index for
    // it.
    pNode->m_pParent = nullptr;
    if (bInModel) {
        endRemoveRows();
    }
    delete pNode;
}

void CPTreeModel::Clear() {
    beginResetModel();
    std::vector<CPTreeNode*> nodes;
    // Emptying the root inside the reset lets the view drop its indexes before any node they point
    // to is freed.
    nodes.swap(m_root.Children());
    endResetModel();
    for (CPTreeNode* pNode : nodes) {
        delete pNode;
    }
}

void CPTreeModel::WipeAndClear() {
    beginResetModel();
    std::vector<CPTreeNode*> nodes;
    nodes.swap(m_root.Children());
    endResetModel();
    for (CPTreeNode* pNode : nodes) {
        pNode->WipeLabels();
        delete pNode;
    }
}

void CPTreeModel::SetLabel(CPTreeNode* pNode, const QString& strLabel) {
    if (!pNode || pNode->m_bRoot) {
        return;
    }
    pNode->SetLabel(strLabel);
    const QModelIndex index = IndexOf(pNode);
    if (index.isValid()) {
        emit dataChanged(index, index, {Qt::DisplayRole});
    }
}

QModelIndex CPTreeModel::index(int nRow, int nColumn, const QModelIndex& parent) const {
    if (nColumn != 0 || nRow < 0) {
        return QModelIndex();
    }
    const CPTreeNode* pParent = parent.isValid() ? NodeOf(parent) : &m_root;
    if (nRow >= pParent->ChildCount()) {
        return QModelIndex();
    }
    return createIndex(nRow, 0, pParent->Child(nRow));
}

// Top-level nodes report an invalid parent, so the hidden root never reaches the view.
QModelIndex CPTreeModel::parent(const QModelIndex& index) const {
    const CPTreeNode* pNode = NodeOf(index);
    if (!pNode || !pNode->m_pParent || pNode->m_pParent->m_bRoot) {
        return QModelIndex();
    }
    return createIndex(pNode->m_pParent->m_nRow, 0, pNode->m_pParent);
}

// By Qt's convention only column 0 has children.
int CPTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) {
        return 0;
    }
    return parent.isValid() ? NodeOf(parent)->ChildCount() : m_root.ChildCount();
}

int CPTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool CPTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant CPTreeModel::data(const QModelIndex& index, int nRole) const {
    const CPTreeNode* pNode = NodeOf(index);
    if (!pNode) {
        return QVariant();
    }
    switch (nRole) {
    case Qt::DisplayRole:
        // One line whatever the name holds; the label itself keeps its characters.
        return WithVisibleControls(pNode->Label());
    case Qt::DecorationRole:
        return NodeIcon(pNode);
    default:
        return QVariant();
    }
}

Qt::ItemFlags CPTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
