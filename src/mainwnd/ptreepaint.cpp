// Painting: hot tracking of the node under the mouse, the drop target drawn as selected,
// info tips for cut labels, and the dotted branch lines with their + and - boxes.

#include "mainwnd/ptree.h"
#include "mainwnd/visibletext.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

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

void CPTree::InstallHotTracking() {
    // Hot tracking and info tips follow the mouse without a button held.
    setMouseTracking(true);
    setItemDelegate(new CHotTrackDelegate(this));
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
    const QString strLabel = WithVisibleControls(pNode->Label()); // as the row shows it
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
            // As plain text: a name is never read as markup.
            QToolTip::showText(viewport()->mapToGlobal(rcNode.topLeft()), PlainTip(strTip),
                               viewport(), rcNode);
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
