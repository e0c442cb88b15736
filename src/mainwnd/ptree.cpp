#include "mainwnd/ptree.h"

#include "framework/dialogbase.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "mainwnd/editaccecptfile.h"
#include "res/resourceids.h"

#include <QAction>
#include <QApplication>
#include <QCollatorSortKey>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Draws the node under the mouse as the original platform's hot tracking does: underlined,
// in the link colour unless it is selected. While a drag shows a drop target, that node is
// drawn as the selected one and the selected node as any other, so that the one
// highlighted row is where the drop would go.
class CHotTrackDelegate : public QStyledItemDelegate {
public:
    explicit CHotTrackDelegate(CPTree* pTree) : QStyledItemDelegate(pTree), m_pTree(pTree) {}

protected:
    void initStyleOption(QStyleOptionViewItem* pOption, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(pOption, index);
        if (CPTreeNode* pTarget = m_pTree->GetDropHilightItem()) {
            if (CPTree::NodeOf(index) == pTarget) {
                pOption->state |= QStyle::State_Selected | QStyle::State_Active;
            } else {
                pOption->state &= ~QStyle::State_Selected;
            }
        }
        CPTreeNode* pHot = m_pTree->GetHotItem();
        if (!pHot || CPTree::NodeOf(index) != pHot) {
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
    // Hot tracking and info tips follow the mouse without a button held.
    setMouseTracking(true);
    setItemDelegate(new CHotTrackDelegate(this));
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

bool CPTree::IsItemSelected(const CPTreeNode* pNode) const {
    const QModelIndex index = IndexOf(pNode);
    return index.isValid() && selectionModel()->isSelected(index);
}

CPTreeNode* CPTree::GetSelectedItem() const {
    return m_caret.isValid() ? NodeOf(m_caret) : nullptr;
}

bool CPTree::AskSelChanging() {
    return !m_fnSelChanging || m_fnSelChanging();
}

bool CPTree::SelectItem(CPTreeNode* pNode) {
    const QModelIndex index = pNode ? IndexOf(pNode) : QModelIndex();
    if (index == QModelIndex(m_caret)) {
        SyncViewToCaret();
        ScrollToCaret();
        return true;
    }
    if (!AskSelChanging()) {
        return false;
    }
    ApplyCaret(index);
    return true;
}

void CPTree::ApplyCaret(const QModelIndex& index) {
    m_caret = index;
    m_approved = QPersistentModelIndex();
    SyncViewToCaret();
    ScrollToCaret();
    emit SelChanged();
}

void CPTree::ScrollToCaret() {
    // The view scrolls to its current row only with auto-scroll, which is off so that a
    // drag does not scroll; the selected row must show whatever moved it (keys, removals,
    // the program's selects). Its parents open if they were closed.
    if (m_caret.isValid()) {
        scrollTo(m_caret);
    }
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
    if (m_bDragging) {
        // Another button during a drag ends it without a drop.
        CancelDrag();
        pEvent->accept();
        return;
    }
    m_pressed = QPersistentModelIndex();
    if (pEvent->button() == Qt::RightButton) {
        ShowContextMenu(pt);
        pEvent->accept();
        return;
    }
    const QModelIndex index = indexAt(pt);
    if (!index.isValid()) {
        // Blank space: the selected node stays selected and highlighted.
        pEvent->accept();
        return;
    }
    // A press on the expand button only opens or closes the node; elsewhere on a row it
    // moves the caret, which the owner may refuse before anything changes.
    EHit eHit = kHitNowhere;
    HitTest(pt, &eHit);
    const QRect rcItem = visualRect(index);
    const bool bOnButton = pt.x() < rcItem.left() && pt.x() >= rcItem.left() - indentation();
    if (!bOnButton && pEvent->button() == Qt::LeftButton &&
        pEvent->type() == QEvent::MouseButtonPress) {
        // Whether this is a click or the start of a drag shows only when the mouse moves or
        // the button comes up; a drag leaves the selection where it is.
        m_pressed = index;
        m_ptPressed = pt;
        m_bPressedOnNode = IsOnNode(eHit);
        pEvent->accept();
        return;
    }
    if (!bOnButton && index != QModelIndex(m_caret)) {
        if (!AskSelChanging()) {
            pEvent->accept();
            return;
        }
        m_approved = index;
    }
    QTreeView::mousePressEvent(pEvent);
    m_approved = QPersistentModelIndex();
}

void CPTree::SelectPressed(QMouseEvent* pRelease) {
    const QModelIndex index = m_pressed;
    m_pressed = QPersistentModelIndex();
    if (!index.isValid()) {
        QTreeView::mouseReleaseEvent(pRelease);
        return;
    }
    if (index != QModelIndex(m_caret)) {
        if (!AskSelChanging()) {
            pRelease->accept();
            return;
        }
        m_approved = index;
    }
    // The view's own press handling, now that the press turned out to be a click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(m_ptPressed),
                      QPointF(viewport()->mapToGlobal(m_ptPressed)), Qt::LeftButton, Qt::LeftButton,
                      pRelease->modifiers());
    QTreeView::mousePressEvent(&press);
    m_approved = QPersistentModelIndex();
    QTreeView::mouseReleaseEvent(pRelease);
}

void CPTree::mouseMoveEvent(QMouseEvent* pEvent) {
    const QPoint pt = pEvent->position().toPoint();
    if (m_bDragging) {
        if (pEvent->buttons() & Qt::LeftButton) {
            MoveDrag(pt);
        } else {
            CancelDrag(); // the button came up where the tree did not see it
        }
        pEvent->accept();
        return;
    }
    if (m_pressed.isValid()) {
        if (!(pEvent->buttons() & Qt::LeftButton)) {
            m_pressed = QPersistentModelIndex();
        } else if (m_bPressedOnNode &&
                   (pt - m_ptPressed).manhattanLength() >= QApplication::startDragDistance()) {
            const QModelIndex index = m_pressed;
            m_pressed = QPersistentModelIndex();
            BeginDrag(index, pt);
        }
        pEvent->accept();
        return;
    }
    // Sweeping over rows with the button held does not move the caret, as in a tree of
    // the original platform; only a press does.
    if ((pEvent->buttons() & Qt::LeftButton) && !dragEnabled()) {
        pEvent->accept();
        return;
    }
    QTreeView::mouseMoveEvent(pEvent);
}

void CPTree::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton) {
        if (m_bDragging) {
            EndDrag(pEvent->position().toPoint());
            pEvent->accept();
            return;
        }
        if (m_pressed.isValid()) {
            SelectPressed(pEvent);
            return;
        }
    }
    QTreeView::mouseReleaseEvent(pEvent);
}

void CPTree::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    QTreeView::mouseDoubleClickEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton) {
        emit DoubleClicked();
    }
}

void CPTree::keyPressEvent(QKeyEvent* pEvent) {
    if (m_bDragging) {
        // The drag holds the keyboard too: Escape ends it, other keys do nothing.
        if (pEvent->key() == Qt::Key_Escape) {
            CancelDrag();
        }
        pEvent->accept();
        return;
    }
    QTreeView::keyPressEvent(pEvent);
    // A target allowed in moveCursor but not taken (a disabled node, say) is no longer
    // allowed afterwards.
    m_approved = QPersistentModelIndex();
}

void CPTree::focusInEvent(QFocusEvent* pEvent) {
    // Qt puts the current index on the first row when a tree without one gets the
    // focus; the tree here keeps "nothing selected" until the user picks a node.
    m_bInFocusIn = true;
    QTreeView::focusInEvent(pEvent);
    m_bInFocusIn = false;
}

QModelIndex CPTree::moveCursor(CursorAction eAction, Qt::KeyboardModifiers modifiers) {
    if (m_bInFocusIn) {
        return QModelIndex();
    }
    const QModelIndex target = QTreeView::moveCursor(eAction, modifiers);
    if (!target.isValid() || target == QModelIndex(m_caret)) {
        return target;
    }
    if (!AskSelChanging()) {
        return m_caret;
    }
    m_approved = target;
    return target;
}

CPTreeNode* CPTree::GetHotItem() const {
    return m_hot.isValid() ? NodeOf(m_hot) : nullptr;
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

QStyleOptionViewItem CPTree::NodeOption(CPTreeNode* pNode) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = pNode ? IndexOf(pNode) : QModelIndex();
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

QString CPTree::GetInfoTip(CPTreeNode* pNode) const {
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
    const QString strLabel = pNode->Label();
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
        // During a drag the drop highlight alone marks the node under the mouse.
        SetHotIndex(m_bDragging ? QModelIndex() : indexAt(pt.toPoint()));
        break;
    }
    case QEvent::Leave:
    case QEvent::HoverLeave:
        SetHotIndex(QModelIndex());
        break;
    case QEvent::ToolTip: {
        const auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        CPTreeNode* pNode = NodeOf(indexAt(pHelp->pos()));
        const QString strTip = GetInfoTip(pNode);
        if (strTip.isEmpty()) {
            QToolTip::hideText();
            pEvent->ignore();
        } else {
            // Over the node itself, as long as the mouse stays on it.
            const QRect rcNode = visualRect(IndexOf(pNode));
            QToolTip::showText(viewport()->mapToGlobal(rcNode.topLeft()), strTip, viewport(),
                               rcNode);
        }
        return true;
    }
    default:
        break;
    }
    return QTreeView::viewportEvent(pEvent);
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

CPTreeNode* CPTree::HitTest(const QPoint& pt, EHit* pHit) const {
    EHit eHit = kHitNowhere;
    CPTreeNode* pNode = nullptr;
    const QModelIndex index = viewport()->rect().contains(pt) ? indexAt(pt) : QModelIndex();
    // The row's index covers its indentation and expand button as well.
    if (index.isValid()) {
        pNode = NodeOf(index);
    }
    if (pNode) {
        const QStyleOptionViewItem option = NodeOption(pNode);
        const QRect rcItem = option.rect;
        if (pt.x() < rcItem.left()) {
            const bool bButtonColumn = pt.x() >= rcItem.left() - indentation();
            eHit = bButtonColumn && pNode->ChildCount() > 0 ? kHitOnButton : kHitOnIndent;
        } else {
            const QRect rcText =
                style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
            // The label ends where its text does (with the margins the view draws), not
            // where the column ends.
            const int nMargin =
                style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
            const int nLabelRight = rcText.left() +
                                    QFontMetrics(option.font).horizontalAdvance(pNode->Label()) +
                                    2 * nMargin;
            if (pt.x() < rcText.left()) {
                eHit = kHitOnIcon;
            } else if (pt.x() < nLabelRight) {
                eHit = kHitOnLabel;
            } else {
                eHit = kHitOnRight;
            }
        }
    }
    if (pHit) {
        *pHit = eHit;
    }
    return pNode;
}

CPTreeNode* CPTree::GetDropParent(const CPTreeNode* pDragged, CPTreeNode* pTarget) {
    if (!pDragged || !pTarget || pTarget == pDragged) {
        return nullptr;
    }
    // Items hold no children: a drop on one goes to its group, which must pass the same
    // tests (a group dropped on an item of its own branch stays where it is).
    if (!IsGroupID(GetItemData(pTarget))) {
        pTarget = pTarget->Parent();
        if (!pTarget || pTarget == pDragged || !IsGroupID(GetItemData(pTarget))) {
            return nullptr;
        }
    }
    for (const CPTreeNode* pAncestor = pTarget->Parent(); pAncestor;
         pAncestor = pAncestor->Parent()) {
        if (pAncestor == pDragged) {
            return nullptr;
        }
    }
    return pTarget;
}

int CPTree::ContextPopupAt(const QPoint& pt) const {
    EHit eHit = kHitNowhere;
    CPTreeNode* pNode = HitTest(pt, &eHit);
    if (!pNode || !IsOnNode(eHit)) {
        return kPopupTop;
    }
    return IsGroupID(GetItemData(pNode)) ? kPopupGroup : kPopupItem;
}

void CPTree::ShowContextMenu(const QPoint& pt) {
    EHit eHit = kHitNowhere;
    CPTreeNode* pNode = HitTest(pt, &eHit);
    const int nPopup = ContextPopupAt(pt);
    if (pNode && IsOnNode(eHit)) {
        // The popup follows the node under the mouse even when the owner keeps the old
        // selection; the commands check what is selected when they run.
        SelectItem(pNode);
    }
    auto* pOwner = qobject_cast<CDialogBase*>(window());
    if (!pOwner) {
        return;
    }
    QPointer<QMenu> pMenu = pOwner->CreatePopupMenu(IDR_TREEMENU, nPopup, this);
    if (!pMenu) {
        return;
    }
    for (QAction* pAction : pMenu->actions()) {
        pAction->setEnabled(true); // the commands check their own preconditions
    }
    TrackPopupMenu(pMenu, viewport()->mapToGlobal(pt));
    if (pMenu) {
        pMenu->deleteLater();
    }
}

CPTreeNode* CPTree::GetDragItem() const {
    return m_bDragging && m_dragged.isValid() ? NodeOf(m_dragged) : nullptr;
}

CPTreeNode* CPTree::GetDropHilightItem() const {
    return m_dropHilite.isValid() ? NodeOf(m_dropHilite) : nullptr;
}

const QWidget* CPTree::GetDragImageWindow() const {
    return m_pDragImage.get();
}

QPixmap CPTree::CreateDragImage(CPTreeNode* pNode) const {
    if (!pNode) {
        return QPixmap();
    }
    const QFontMetrics metrics(font());
    const int nGap = 3;
    // A label of any length makes an image the screen can show.
    const QString strLabel =
        metrics.elidedText(pNode->Label(), Qt::ElideRight, 40 * metrics.averageCharWidth());
    const QSize szIcon = iconSize();
    const int nWidth = szIcon.width() + nGap + metrics.horizontalAdvance(strLabel) + nGap;
    const int nHeight = qMax(szIcon.height(), metrics.height()) + 2;
    const qreal dRatio = devicePixelRatioF();
    QPixmap image(QSize(nWidth, nHeight) * dRatio);
    image.setDevicePixelRatio(dRatio);
    image.fill(palette().color(QPalette::Base));
    QPainter painter(&image);
    GetItemIcon(pNode).paint(&painter, QRect(QPoint(0, (nHeight - szIcon.height()) / 2), szIcon));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(szIcon.width() + nGap, 0, nWidth - szIcon.width() - nGap, nHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, strLabel);
    return image;
}

void CPTree::BeginDrag(const QModelIndex& index, const QPoint& pt) {
    CPTreeNode* pNode = NodeOf(index);
    const QPixmap image = CreateDragImage(pNode);
    if (image.isNull()) {
        return;
    }
    m_dragged = index;
    m_bDragging = true;
    SetHotIndex(QModelIndex());
    // The one highlighted row is where the drop would go: the selected node is drawn as
    // any other until the drag ends. The caret itself stays where it is.
    m_bSyncing = true;
    selectionModel()->clearSelection();
    m_bSyncing = false;
    // A window of its own that follows the cursor, above everything, never taking the
    // focus or the mouse; its top left corner is the hot spot.
    m_pDragImage = std::make_unique<QLabel>(
        nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                     Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pDragImage->setAttribute(Qt::WA_ShowWithoutActivating);
    m_pDragImage->setObjectName(QStringLiteral("dragImage"));
    m_pDragImage->setPixmap(image);
    m_pDragImage->resize(image.deviceIndependentSize().toSize());
    m_pDragImage->setWindowOpacity(0.75);
    m_pDragImage->move(viewport()->mapToGlobal(pt));
    m_pDragImage->show();
    MoveDrag(pt);
}

void CPTree::MoveDrag(const QPoint& pt) {
    if (!m_bDragging) {
        return;
    }
    if (m_pDragImage) {
        m_pDragImage->move(viewport()->mapToGlobal(pt));
    }
    CPTreeNode* pNode = HitTest(pt);
    // Over no node the last target stays highlighted.
    if (pNode) {
        SetDropHilite(IndexOf(pNode));
    }
}

void CPTree::EndDrag(const QPoint& pt) {
    CPTreeNode* pDragged = GetDragItem();
    CPTreeNode* pTarget = HitTest(pt);
    StopDrag();
    CPTreeNode* pNewParent = GetDropParent(pDragged, pTarget);
    if (pNewParent) {
        emit MoveRequested(pDragged, pNewParent);
    }
}

void CPTree::CancelDrag() {
    StopDrag();
}

void CPTree::StopDrag() {
    const bool bWasDragging = m_bDragging;
    m_bDragging = false;
    m_dragged = QPersistentModelIndex();
    m_pressed = QPersistentModelIndex();
    if (m_pDragImage) {
        m_pDragImage->hide();
        m_pDragImage.reset();
    }
    SetDropHilite(QModelIndex());
    if (bWasDragging) {
        SyncViewToCaret();
        viewport()->update();
    }
}

void CPTree::SetDropHilite(const QModelIndex& index) {
    if (index == QModelIndex(m_dropHilite)) {
        return;
    }
    m_dropHilite = index;
    // The selected row changes its look too while a target is shown.
    viewport()->update();
}

bool CPTree::event(QEvent* pEvent) {
    switch (pEvent->type()) {
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        // The mouse went elsewhere: the drag ends where it is, without a drop.
        if (m_bDragging) {
            CancelDrag();
        }
        m_pressed = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QTreeView::event(pEvent);
}

void CPTree::dragEnterEvent(QDragEnterEvent* pEvent) {
    // Files from outside; what to do with them is decided when they are dropped.
    if (pEvent->mimeData()->hasUrls()) {
        pEvent->acceptProposedAction();
    } else {
        pEvent->ignore();
    }
}

void CPTree::dragMoveEvent(QDragMoveEvent* pEvent) {
    if (pEvent->mimeData()->hasUrls()) {
        pEvent->acceptProposedAction();
    } else {
        pEvent->ignore();
    }
}

void CPTree::dragLeaveEvent(QDragLeaveEvent* pEvent) {
    pEvent->accept();
}

void CPTree::dropEvent(QDropEvent* pEvent) {
    if (!pEvent->mimeData()->hasUrls()) {
        pEvent->ignore();
        return;
    }
    pEvent->acceptProposedAction();
    // Where the file lands plays no part: the selected node decides where the item goes.
    const QString strPath = CEditAccecptFile::SingleDroppedFile(pEvent->mimeData());
    if (strPath.isEmpty() || !GetSelectedItem()) {
        return;
    }
    if (AfxMessageBox(LoadString(IDS_DROP_ADD), MB_YESNO, window()) == IDYES) {
        emit AddFileRequested(strPath);
    }
}
