#include "mainwnd/ptree.h"

#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <QCollatorSortKey>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int kRoleID = Qt::UserRole;
constexpr int kRoleImage = Qt::UserRole + 1;

// Draws the node under the mouse as the original platform's hot tracking does: underlined,
// in the link colour unless it is selected.
class CHotTrackDelegate : public QStyledItemDelegate {
public:
    explicit CHotTrackDelegate(CPTree* pTree) : QStyledItemDelegate(pTree), m_pTree(pTree) {}

protected:
    void initStyleOption(QStyleOptionViewItem* pOption, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(pOption, index);
        QTreeWidgetItem* pHot = m_pTree->GetHotItem();
        if (!pHot || m_pTree->itemFromIndex(index) != pHot) {
            return;
        }
        pOption->font.setUnderline(true);
        if (!(pOption->state & QStyle::State_Selected)) {
            pOption->palette.setColor(QPalette::Text, pOption->palette.color(QPalette::Link));
        }
    }

private:
    CPTree* m_pTree;
};

} // namespace

CPTree::CPTree(QWidget* pParent)
    : QTreeWidget(pParent), m_collator(QLocale(QLocale::Japanese, QLocale::Japan)) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_imageList = {LoadIcon(IDI_GROUP), LoadIcon(IDI_ITEM)};

    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setAcceptDrops(true);
    // Hot tracking and info tips follow the mouse without a button held.
    setMouseTracking(true);
    setItemDelegate(new CHotTrackDelegate(this));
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
    QList<QTreeWidgetItem*> copies;
    copies.reserve(pFrom->childCount());
    for (int i = 0; i < pFrom->childCount(); ++i) {
        QTreeWidgetItem* pChild = pFrom->child(i);
        QTreeWidgetItem* pNew =
            CreateNode(pChild->text(0), GetItemImage(pChild), GetItemData(pChild));
        CopyChildren(pChild, pNew);
        copies.append(pNew);
    }
    // Sorted in one go, as the tree fill adds a level: the order of one sorted insertion
    // after another, without comparing each copy with all copied before it.
    InsertSortedBulk(pTo, copies);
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

QTreeWidgetItem* CPTree::GetHotItem() const {
    return m_hot.isValid() ? itemFromIndex(m_hot) : nullptr;
}

void CPTree::SetHotIndex(const QModelIndex& index) {
    if (index == QModelIndex(m_hot)) {
        return;
    }
    const QModelIndex old = m_hot;
    m_hot = index;
    if (old.isValid()) {
        viewport()->update(visualRect(old));
    }
    if (index.isValid()) {
        viewport()->update(visualRect(index));
    }
}

QStyleOptionViewItem CPTree::NodeOption(QTreeWidgetItem* pNode) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = pNode ? indexFromItem(pNode) : QModelIndex();
    if (!index.isValid()) {
        return option;
    }
    option.rect = visualRect(index);
    option.index = index;
    if (selectionModel()->isSelected(index)) {
        option.state |= QStyle::State_Selected;
    }
    // The delegate's own settings (text, icon, font, colours), hot tracking included.
    struct SDelegateAccess : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    };
    if (auto* pDelegate = qobject_cast<QStyledItemDelegate*>(itemDelegateForIndex(index))) {
        (pDelegate->*&SDelegateAccess::initStyleOption)(&option, index);
    }
    return option;
}

QString CPTree::GetInfoTip(QTreeWidgetItem* pNode) const {
    if (!pNode) {
        return QString();
    }
    const QStyleOptionViewItem option = NodeOption(pNode);
    if (option.rect.isEmpty()) {
        return QString(); // scrolled away or inside a closed branch
    }
    // The room the style gives the text, less its margins, and no further than the view
    // shows; the label is cut when it needs more.
    QRect rcText = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    rcText.setRight(qMin(rcText.right(), viewport()->width() - 1));
    const int nMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int nRoom = rcText.width() - 2 * nMargin;
    const QString strLabel = pNode->text(0);
    if (QFontMetrics(option.font).horizontalAdvance(strLabel) <= nRoom) {
        return QString();
    }
    return strLabel;
}

bool CPTree::viewportEvent(QEvent* pEvent) {
    switch (pEvent->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::HoverEnter: {
        const QPointF pt = pEvent->type() == QEvent::MouseMove
                               ? static_cast<QMouseEvent*>(pEvent)->position()
                               : static_cast<QHoverEvent*>(pEvent)->position();
        SetHotIndex(indexAt(pt.toPoint()));
        break;
    }
    case QEvent::Leave:
    case QEvent::HoverLeave:
        SetHotIndex(QModelIndex());
        break;
    case QEvent::ToolTip: {
        const auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        QTreeWidgetItem* pNode = itemAt(pHelp->pos());
        const QString strTip = GetInfoTip(pNode);
        if (strTip.isEmpty()) {
            QToolTip::hideText();
            pEvent->ignore();
        } else {
            // Over the node itself, as long as the mouse stays on it.
            const QRect rcNode = visualRect(indexFromItem(pNode));
            QToolTip::showText(viewport()->mapToGlobal(rcNode.topLeft()), strTip, viewport(),
                               rcNode);
        }
        return true;
    }
    default:
        break;
    }
    return QTreeWidget::viewportEvent(pEvent);
}

void CPTree::drawBranches(QPainter* pPainter, const QRect& rect, const QModelIndex& index) const {
    const int nIndent = indentation();
    if (nIndent <= 0 || !index.isValid()) {
        return;
    }
    pPainter->save();
    pPainter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(palette().color(QPalette::Disabled, QPalette::Text));
    pen.setStyle(Qt::CustomDashLine);
    pen.setDashPattern({1, 1}); // every other pixel, as the original platform draws them
    pen.setCosmetic(true);
    pen.setWidth(0);
    pPainter->setPen(pen);

    const QAbstractItemModel* pModel = index.model();
    const int nMidY = rect.top() + rect.height() / 2;
    // The node's own column is the last one before its label.
    int nRight = rect.right() + 1;
    int nLeft = nRight - nIndent;
    int nMidX = nLeft + nIndent / 2;
    const bool bHasNext = index.sibling(index.row() + 1, 0).isValid();
    const bool bFirstAtTop = !index.parent().isValid() && index.row() == 0;
    pPainter->drawLine(QPoint(nMidX, nMidY), QPoint(nRight - 2, nMidY));
    if (!bFirstAtTop) {
        pPainter->drawLine(QPoint(nMidX, rect.top()), QPoint(nMidX, nMidY));
    }
    if (bHasNext) {
        pPainter->drawLine(QPoint(nMidX, nMidY), QPoint(nMidX, rect.bottom()));
    }
    // Each ancestor that has a sibling below it carries its line through this row.
    for (QModelIndex ancestor = index.parent(); ancestor.isValid(); ancestor = ancestor.parent()) {
        nRight = nLeft;
        nLeft = nRight - nIndent;
        if (nRight <= rect.left()) {
            break;
        }
        nMidX = nLeft + nIndent / 2;
        if (ancestor.sibling(ancestor.row() + 1, 0).isValid()) {
            pPainter->drawLine(QPoint(nMidX, rect.top()), QPoint(nMidX, rect.bottom()));
        }
    }

    // The expand button: a small box with a minus when open, a plus when closed.
    if (pModel->hasChildren(index)) {
        const int nOwnMidX = rect.right() + 1 - nIndent + nIndent / 2;
        const int nHalf = 4;
        const QRect rcBox(nOwnMidX - nHalf, nMidY - nHalf, 2 * nHalf, 2 * nHalf);
        pPainter->setPen(QPen(palette().color(QPalette::Mid), 0));
        pPainter->setBrush(palette().color(QPalette::Base));
        pPainter->drawRect(rcBox);
        pPainter->setPen(QPen(palette().color(QPalette::Text), 0));
        // The outline covers one pixel more than the rectangle: centre the signs on it.
        pPainter->drawLine(QPoint(nOwnMidX - 2, nMidY), QPoint(nOwnMidX + 2, nMidY));
        if (!isExpanded(index)) {
            pPainter->drawLine(QPoint(nOwnMidX, nMidY - 2), QPoint(nOwnMidX, nMidY + 2));
        }
    }
    pPainter->restore();
}
