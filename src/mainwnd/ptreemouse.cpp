// Mouse actions and drags: press, release and double click on nodes, dragging a node
// with its image and drop highlight, and files dropped from outside.

#include "mainwnd/ptree.h"

#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "mainwnd/editaccecptfile.h"
#include "mainwnd/visibletext.h"
#include "res/resourceids.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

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
    const QString strLabel = metrics.elidedText(WithVisibleControls(pNode->Label()), Qt::ElideRight,
                                                40 * metrics.averageCharWidth());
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
