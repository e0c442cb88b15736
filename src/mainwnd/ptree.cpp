#include "mainwnd/ptree.h"

#include "framework/resourcetypes.h"

#include <QCollatorSortKey>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int kRoleID = Qt::UserRole;
constexpr int kRoleImage = Qt::UserRole + 1;

} // namespace

CPTree::CPTree(QWidget* pParent)
    : QTreeWidget(pParent), m_collator(QLocale(QLocale::Japanese, QLocale::Japan)) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_imageList = {LoadIcon(132), LoadIcon(133)};

    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setAcceptDrops(true);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { OnCurrentChanged(current); });
}

CPTree::~CPTree() = default;

void CPTree::SetImageList(const QList<QIcon>& imageList) {
    m_imageList = imageList;
    QList<QTreeWidgetItem*> pending;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        pending.append(topLevelItem(i));
    }
    while (!pending.isEmpty()) {
        QTreeWidgetItem* pNode = pending.takeLast();
        ApplyImage(pNode);
        for (int i = 0; i < pNode->childCount(); ++i) {
            pending.append(pNode->child(i));
        }
    }
}

int CPTree::GetItemData(const QTreeWidgetItem* pNode) {
    return pNode ? pNode->data(0, kRoleID).toInt() : 0;
}

int CPTree::GetItemImage(const QTreeWidgetItem* pNode) {
    return pNode ? pNode->data(0, kRoleImage).toInt() : -1;
}

void CPTree::ApplyImage(QTreeWidgetItem* pNode) const {
    const int nImage = GetItemImage(pNode);
    pNode->setIcon(0, nImage >= 0 && nImage < m_imageList.size() ? m_imageList[nImage] : QIcon());
}

QTreeWidgetItem* CPTree::CreateNode(const QString& strLabel, int nImage, int nID) const {
    auto* pNode = new QTreeWidgetItem(QStringList{strLabel});
    pNode->setData(0, kRoleID, nID);
    pNode->setData(0, kRoleImage, nImage);
    ApplyImage(pNode);
    return pNode;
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

QTreeWidgetItem* CPTree::InsertSorted(QTreeWidgetItem* pParent, QTreeWidgetItem* pNode) {
    const QString strLabel = pNode->text(0);
    const int nCount = pParent ? pParent->childCount() : topLevelItemCount();
    int nPos = nCount;
    for (int i = 0; i < nCount; ++i) {
        const QTreeWidgetItem* pSibling = pParent ? pParent->child(i) : topLevelItem(i);
        if (CompareLabels(pSibling->text(0), strLabel) > 0) {
            nPos = i;
            break;
        }
    }
    if (pParent) {
        pParent->insertChild(nPos, pNode);
    } else {
        insertTopLevelItem(nPos, pNode);
    }
    return pNode;
}

QTreeWidgetItem* CPTree::InsertItem(const QString& strLabel, int nImage, int nID,
                                    QTreeWidgetItem* pParent) {
    return InsertSorted(pParent, CreateNode(strLabel, nImage, nID));
}

struct CPTree::SSortEntry {
    QCollatorSortKey key;
    QTreeWidgetItem* pNode;
};

void CPTree::InsertSortedBulk(QTreeWidgetItem* pParent, QList<QTreeWidgetItem*> nodes) {
    const int nExisting = pParent ? pParent->childCount() : topLevelItemCount();
    if (nExisting > 0) {
        for (QTreeWidgetItem* pNode : nodes) {
            InsertSorted(pParent, pNode);
        }
        return;
    }
    // Sort keys once per label; comparing them is much cheaper than collating strings.
    std::vector<SSortEntry> entries;
    entries.reserve(nodes.size());
    for (QTreeWidgetItem* pNode : nodes) {
        entries.push_back({m_collator.sortKey(pNode->text(0)), pNode});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const SSortEntry& a, const SSortEntry& b) {
        const int nOrder = a.key.compare(b.key);
        if (nOrder != 0) {
            return nOrder < 0;
        }
        return QString::compare(a.pNode->text(0), b.pNode->text(0), Qt::CaseSensitive) < 0;
    });
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(qsizetype(entries.size()));
    for (const SSortEntry& entry : entries) {
        sorted.append(entry.pNode);
    }
    if (pParent) {
        pParent->addChildren(sorted);
    } else {
        addTopLevelItems(sorted);
    }
}

QTreeWidgetItem* CPTree::CopyBranch(QTreeWidgetItem* pNode, QTreeWidgetItem* pNewParent) {
    QTreeWidgetItem* pNew = CreateNode(pNode->text(0), GetItemImage(pNode), GetItemData(pNode));
    // The copy's children go in before it joins the tree: one insertion, no repaints per node.
    CopyChildren(pNode, pNew);
    return InsertSorted(pNewParent, pNew);
}

void CPTree::CopyChildren(QTreeWidgetItem* pFrom, QTreeWidgetItem* pTo) {
    for (int i = 0; i < pFrom->childCount(); ++i) {
        QTreeWidgetItem* pChild = pFrom->child(i);
        QTreeWidgetItem* pNew =
            CreateNode(pChild->text(0), GetItemImage(pChild), GetItemData(pChild));
        CopyChildren(pChild, pNew);
        // Sorted among the children copied so far, as each insertion is.
        int nPos = pTo->childCount();
        for (int j = 0; j < pTo->childCount(); ++j) {
            if (CompareLabels(pTo->child(j)->text(0), pNew->text(0)) > 0) {
                nPos = j;
                break;
            }
        }
        pTo->insertChild(nPos, pNew);
    }
}

void CPTree::DeleteAllItems() {
    {
        QSignalBlocker blocker(selectionModel());
        m_bSyncing = true;
        clear();
        m_bSyncing = false;
    }
    m_caret = QPersistentModelIndex();
    m_approved = QPersistentModelIndex();
}

QTreeWidgetItem* CPTree::GetSelectedItem() const {
    return m_caret.isValid() ? itemFromIndex(m_caret) : nullptr;
}

bool CPTree::AskSelChanging() {
    return !m_fnSelChanging || m_fnSelChanging();
}

bool CPTree::SelectItem(QTreeWidgetItem* pNode) {
    const QModelIndex index = pNode ? indexFromItem(pNode) : QModelIndex();
    if (index == QModelIndex(m_caret)) {
        SyncViewToCaret();
        return true;
    }
    if (!AskSelChanging()) {
        return false;
    }
    ApplyCaret(index);
    if (pNode) {
        scrollToItem(pNode);
    }
    return true;
}

void CPTree::ApplyCaret(const QModelIndex& index) {
    m_caret = index;
    m_approved = QPersistentModelIndex();
    SyncViewToCaret();
    emit SelChanged();
}

void CPTree::SyncViewToCaret() {
    m_bSyncing = true;
    if (m_caret.isValid()) {
        selectionModel()->setCurrentIndex(m_caret, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clear();
    }
    m_bSyncing = false;
}

void CPTree::OnCurrentChanged(const QModelIndex& current) {
    if (m_bSyncing || current == QModelIndex(m_caret)) {
        return;
    }
    if (current.isValid() && current == QModelIndex(m_approved)) {
        ApplyCaret(current);
        return;
    }
    // A move that did not ask first (a key search, a removed node, ...): ask now, while
    // the caret is still on the old node, and put the view back when refused.
    if (AskSelChanging()) {
        ApplyCaret(current);
    } else {
        SyncViewToCaret();
    }
}

void CPTree::mousePressEvent(QMouseEvent* pEvent) {
    const QPoint pt = pEvent->position().toPoint();
    const QModelIndex index = indexAt(pt);
    if (!index.isValid()) {
        // Blank space: the selected node stays selected and highlighted.
        pEvent->accept();
        return;
    }
    // A press on the expand button only opens or closes the node; elsewhere on a row it
    // moves the caret, which the owner may refuse before anything changes.
    const QRect rcItem = visualRect(index);
    const bool bOnButton =
        index.isValid() && pt.x() < rcItem.left() && pt.x() >= rcItem.left() - indentation();
    if (index.isValid() && !bOnButton && index != QModelIndex(m_caret)) {
        if (!AskSelChanging()) {
            pEvent->accept();
            return;
        }
        m_approved = index;
    }
    QTreeWidget::mousePressEvent(pEvent);
    m_approved = QPersistentModelIndex();
}

void CPTree::mouseMoveEvent(QMouseEvent* pEvent) {
    // Sweeping over rows with the button held does not move the caret, as in a tree of
    // the original platform; only a press does.
    if ((pEvent->buttons() & Qt::LeftButton) && !dragEnabled()) {
        pEvent->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(pEvent);
}

void CPTree::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    QTreeWidget::mouseDoubleClickEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton) {
        emit DoubleClicked();
    }
}

void CPTree::keyPressEvent(QKeyEvent* pEvent) {
    QTreeWidget::keyPressEvent(pEvent);
    // A target allowed in moveCursor but not taken (a disabled node, say) is no longer
    // allowed afterwards.
    m_approved = QPersistentModelIndex();
}

void CPTree::focusInEvent(QFocusEvent* pEvent) {
    // Qt puts the current index on the first row when a tree without one gets the
    // focus; the tree here keeps "nothing selected" until the user picks a node.
    m_bInFocusIn = true;
    QTreeWidget::focusInEvent(pEvent);
    m_bInFocusIn = false;
}

QModelIndex CPTree::moveCursor(CursorAction eAction, Qt::KeyboardModifiers modifiers) {
    if (m_bInFocusIn) {
        return QModelIndex();
    }
    const QModelIndex target = QTreeWidget::moveCursor(eAction, modifiers);
    if (!target.isValid() || target == QModelIndex(m_caret)) {
        return target;
    }
    if (!AskSelChanging()) {
        return m_caret;
    }
    m_approved = target;
    return target;
}
