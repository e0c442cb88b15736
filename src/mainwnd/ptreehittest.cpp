// Hit tests: which node and which part of it lies under a point, and where a dragged
// node would land.

#include "mainwnd/ptree.h"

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
