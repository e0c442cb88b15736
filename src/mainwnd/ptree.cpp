// The tree control's interface: nodes, their data and images, sorted insertion, copies of
// branches, deletion, labels and the open or closed state of groups.

#include "mainwnd/ptree.h"

#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <QCollatorSortKey>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <algorithm>
#include <vector>

CPTree::CPTree(QWidget* pParent)
    : QTreeView(pParent), m_collator(QLocale(QLocale::Japanese, QLocale::Japan)) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_imageList = {LoadIcon(IDI_GROUP), LoadIcon(IDI_ITEM)};
    m_pModel = new CPTreeModel(this);
    m_pModel->SetImageList(m_imageList);
    setModel(m_pModel);

    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    // Files dropped from outside; nodes are dragged with the tree's own mouse handling.
    setAcceptDrops(true);
    setDragEnabled(false);
    setAutoScroll(false); // a drag neither scrolls the tree nor opens groups by itself
    // The context menu comes with the right button press, handled here alone.
    setContextMenuPolicy(Qt::PreventContextMenu);
    InstallHotTracking();
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { OnCurrentChanged(current); });
}

CPTree::~CPTree() {
    m_pDragImage.reset();
}

void CPTree::SetImageList(const QList<QIcon>& imageList) {
    m_imageList = imageList;
    m_pModel->SetImageList(imageList);
    viewport()->update(); // the nodes name their images; the view asks for them as it paints
}

int CPTree::GetItemData(const CPTreeNode* pNode) {
    return pNode ? pNode->ID() : 0;
}

int CPTree::GetItemImage(const CPTreeNode* pNode) {
    return pNode ? pNode->Image() : -1;
}

CPTreeNode* CPTree::CreateNode(const QString& strLabel, int nImage, int nID) const {
    return new CPTreeNode(strLabel, nImage, nID);
}

int CPTree::CompareLabels(const QString& strA, const QString& strB) const {
    const int nOrder = m_collator.compare(strA, strB);
    if (nOrder != 0) {
        return nOrder;
    }
    // The collator takes kana and letter case as equal; keep such labels apart in a
    // fixed order so that the result does not depend on insertion order alone.
    return QString::compare(strA, strB, Qt::CaseSensitive);
}

CPTreeNode* CPTree::InsertSorted(CPTreeNode* pParent, CPTreeNode* pNode) {
    const QString& strLabel = pNode->Label();
    const int nCount = GetChildCount(pParent);
    int nPos = nCount;
    for (int i = 0; i < nCount; ++i) {
        if (CompareLabels(GetChildItem(pParent, i)->Label(), strLabel) > 0) {
            nPos = i;
            break;
        }
    }
    m_pModel->InsertNodes(pParent, nPos, {pNode});
    return pNode;
}

CPTreeNode* CPTree::InsertItem(const QString& strLabel, int nImage, int nID, CPTreeNode* pParent) {
    return InsertSorted(pParent, CreateNode(strLabel, nImage, nID));
}

struct CPTree::SSortEntry {
    QCollatorSortKey key;
    CPTreeNode* pNode;
};

void CPTree::InsertSortedBulk(CPTreeNode* pParent, QList<CPTreeNode*> nodes) {
    if (GetChildCount(pParent) > 0) {
        for (CPTreeNode* pNode : nodes) {
            InsertSorted(pParent, pNode);
        }
        return;
    }
    // Sort keys once per label; comparing them is much cheaper than collating strings.
    std::vector<SSortEntry> entries;
    entries.reserve(nodes.size());
    for (CPTreeNode* pNode : nodes) {
        entries.push_back({m_collator.sortKey(pNode->Label()), pNode});
    }
    nodes.clear();
    std::stable_sort(entries.begin(), entries.end(), [](const SSortEntry& a, const SSortEntry& b) {
        const int nOrder = a.key.compare(b.key);
        if (nOrder != 0) {
            return nOrder < 0;
        }
        return QString::compare(a.pNode->Label(), b.pNode->Label(), Qt::CaseSensitive) < 0;
    });
    std::vector<CPTreeNode*> sorted;
    sorted.reserve(entries.size());
    for (const SSortEntry& entry : entries) {
        sorted.push_back(entry.pNode);
    }
    entries.clear();
    entries.shrink_to_fit(); // the keys go before the view hears of the new rows
    m_pModel->InsertNodes(pParent, 0, sorted);
}

CPTreeNode* CPTree::CopyBranch(CPTreeNode* pNode, CPTreeNode* pNewParent) {
    CPTreeNode* pNew = CreateNode(pNode->Label(), GetItemImage(pNode), GetItemData(pNode));
    // The copy's children go in before it joins the tree: one insertion, no repaints per node.
    CopyChildren(pNode, pNew);
    return InsertSorted(pNewParent, pNew);
}

void CPTree::CopyChildren(const CPTreeNode* pFrom, CPTreeNode* pTo) {
    QList<CPTreeNode*> copies;
    copies.reserve(pFrom->ChildCount());
    for (int i = 0; i < pFrom->ChildCount(); ++i) {
        const CPTreeNode* pChild = pFrom->Child(i);
        CPTreeNode* pNew = CreateNode(pChild->Label(), GetItemImage(pChild), GetItemData(pChild));
        CopyChildren(pChild, pNew);
        copies.append(pNew);
    }
    // Sorted in one go, as the tree fill adds a level: the order of one sorted insertion
    // after another, without comparing each copy with all copied before it.
    InsertSortedBulk(pTo, copies);
}

void CPTree::DeleteItem(CPTreeNode* pNode) {
    m_pModel->RemoveNode(pNode);
}

void CPTree::DeleteAllItems() {
    {
        QSignalBlocker blocker(selectionModel());
        m_bSyncing = true;
        m_pModel->Clear();
        m_bSyncing = false;
    }
    m_caret = QPersistentModelIndex();
    m_approved = QPersistentModelIndex();
}

void CPTree::WipeAllItems() {
    {
        QSignalBlocker blocker(selectionModel());
        m_bSyncing = true;
        m_pModel->WipeAndClear();
        m_bSyncing = false;
    }
    m_caret = QPersistentModelIndex();
    m_approved = QPersistentModelIndex();
}

void CPTree::SetItemText(CPTreeNode* pNode, const QString& strLabel) {
    m_pModel->SetLabel(pNode, strLabel);
}

bool CPTree::IsItemExpanded(const CPTreeNode* pNode) const {
    const QModelIndex index = IndexOf(pNode);
    return index.isValid() && isExpanded(index);
}

void CPTree::SetItemExpanded(const CPTreeNode* pNode, bool bExpanded) {
    const QModelIndex index = IndexOf(pNode);
    if (index.isValid()) {
        setExpanded(index, bExpanded);
    }
}
