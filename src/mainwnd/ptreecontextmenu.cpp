// The context menu: which popup a point asks for, and showing it over the node.

#include "mainwnd/ptree.h"

#include "framework/dialogbase.h"
#include "res/resourceids.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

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
