// The selection: the caret node, the owner's veto on every change, and the keyboard's
// moves of the caret.

#include "mainwnd/ptree.h"

#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>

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

void CPTree::keyPressEvent(QKeyEvent* pEvent) {
    if (m_bDragging) {
        // The drag holds the keyboard too: Escape ends it, other keys do nothing.
        if (pEvent->key() == Qt::Key_Escape) {
            CancelDrag();
        }
        pEvent->accept();
        return;
    }
    if (pEvent->key() == Qt::Key_Delete &&
        (pEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        pEvent->accept();
        if (GetSelectedItem()) {
            emit DeleteRequested();
        }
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
