// The tree commands: new groups and items, duplicating, deleting and moving, and the item
// made from a dropped file. Each acts on the selected node, changes the data set and the
// tree in step, and selects what it made through the panel's selection handling.

#include "mainwnd/maindialog.h"

#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <QSet>
#include <QSignalBlocker>
#include <optional>
#include <vector>

namespace {

bool IsGroupNode(const CPTreeNode* pNode) {
    return pNode && CPTree::IsGroupID(CPTree::GetItemData(pNode));
}

// True when pNode is pBranch or lies below it.
bool IsInBranch(const CPTreeNode* pNode, const CPTreeNode* pBranch) {
    for (; pNode; pNode = pNode->Parent()) {
        if (pNode == pBranch) {
            return true;
        }
    }
    return false;
}

// Ids are unique in the tree, so they name the nodes of a branch across its re-creation.
// Only nodes with children can be open.
QSet<int> ExpandedIDs(const CPTree& tree, const CPTreeNode* pBranch) {
    QSet<int> ids;
    std::vector<const CPTreeNode*> pending{pBranch};
    while (!pending.empty()) {
        const CPTreeNode* pNode = pending.back();
        pending.pop_back();
        if (pNode->ChildCount() > 0 && tree.IsItemExpanded(pNode)) {
            ids.insert(CPTree::GetItemData(pNode));
            for (int i = 0; i < pNode->ChildCount(); ++i) {
                pending.push_back(pNode->Child(i));
            }
        }
    }
    return ids;
}

void ApplyExpanded(CPTree& tree, CPTreeNode* pBranch, const QSet<int>& ids) {
    std::vector<CPTreeNode*> pending{pBranch};
    while (!pending.empty()) {
        CPTreeNode* pNode = pending.back();
        pending.pop_back();
        if (pNode->ChildCount() > 0 && ids.contains(CPTree::GetItemData(pNode))) {
            tree.SetItemExpanded(pNode, true);
            for (int i = 0; i < pNode->ChildCount(); ++i) {
                pending.push_back(pNode->Child(i));
            }
        }
    }
}

CPTreeNode* FindInBranch(CPTreeNode* pBranch, int nID) {
    std::vector<CPTreeNode*> pending{pBranch};
    while (!pending.empty()) {
        CPTreeNode* pNode = pending.back();
        pending.pop_back();
        if (CPTree::GetItemData(pNode) == nID) {
            return pNode;
        }
        for (int i = 0; i < pNode->ChildCount(); ++i) {
            pending.push_back(pNode->Child(i));
        }
    }
    return nullptr;
}

// The base name of a path: its last component, without a trailing separator, up to the
// last dot (the whole component when it has none).
QString BaseNameOf(const QString& strPath) {
    qsizetype nEnd = strPath.size();
    while (nEnd > 0 && strPath[nEnd - 1] == QLatin1Char('/')) {
        --nEnd;
    }
    const qsizetype nStart = strPath.lastIndexOf(QLatin1Char('/'), nEnd - 1) + 1;
    const QString strName = strPath.mid(nStart, nEnd - nStart);
    const qsizetype nDot = strName.lastIndexOf(QLatin1Char('.'));
    return nDot < 0 ? strName : strName.left(nDot);
}

// The groups reachable from the top level: those the user has. Deleted groups and their
// branches stay in the lists, unreachable, until the next load.
int CountLiveGroups(const CPasswordData& dataSet) {
    int nCount = 0;
    std::vector<int> pending{0};
    while (!pending.empty()) {
        const int nParentID = pending.back();
        pending.pop_back();
        for (const CPasswordGroup& group : dataSet.ChildGroups(nParentID)) {
            ++nCount;
            pending.push_back(group.m_nID);
        }
    }
    return nCount;
}

} // namespace

CPTreeNode* CMainDialog::InsertRecordNode(CPTreeNode* pParent, const QString& strName, int nID) {
    const int nImage = CPTree::IsGroupID(nID) ? CPTree::kImageGroup : CPTree::kImageItem;
    return m_tree.InsertItem(strName, nImage, nID, pParent);
}

void CMainDialog::OnNewTopGroup() {
    AddNewGroup(nullptr, 0);
}

void CMainDialog::OnNewSubGroup() {
    CPTreeNode* pNode = GetSelectedNode();
    if (!IsGroupNode(pNode)) {
        return;
    }
    AddNewGroup(pNode, CPTree::GetItemData(pNode));
}

void CMainDialog::AddNewGroup(CPTreeNode* pParentNode, int nParentID) {
    CPasswordData& dataSet = m_PasswordFile.m_data;
    const int nID = dataSet.GetNewGroupID();
    if (nID > CPasswordData::kMaxGroupID) {
        // A larger id would read as an item's everywhere. Deleted groups keep their ids
        // until the next start numbers the records afresh, so the ids may run out before
        // the groups reach the limit: then the message says so, and how many there are.
        const int nGroups = CountLiveGroups(dataSet);
        const QString strText =
            nGroups < CPasswordData::kMaxGroupID
                ? LoadString(IDS_GROUP_IDS_USED_UP).arg(nGroups).arg(CPasswordData::kMaxGroupID)
                : LoadString(IDS_GROUP_LIMIT);
        AfxMessageBox(strText, MB_OK | MB_ICONWARNING, this);
        return;
    }
    CPasswordGroup group;
    group.m_strName = LoadString(IDS_NEW_GROUP_NAME).arg(nID).toStdU16String();
    group.m_nID = nID;
    group.m_nParentID = nParentID;
    const QString strName = QString::fromStdU16String(group.m_strName);
    if (!dataSet.AddGroup(std::move(group))) {
        return;
    }
    m_tree.SelectItem(InsertRecordNode(pParentNode, strName, nID));
}

void CMainDialog::OnAddItem() {
    CPTreeNode* pNode = GetSelectedNode();
    if (!IsGroupNode(pNode)) {
        return;
    }
    CPasswordData& dataSet = m_PasswordFile.m_data;
    CPasswordItem item;
    item.m_nGroupID = CPTree::GetItemData(pNode);
    item.m_nID = dataSet.GetNewItemID();
    const QString strName = LoadString(IDS_NEW_ITEM_NAME).arg(item.m_nID);
    item.m_strName = strName.toStdU16String();
    const int nID = item.m_nID;
    dataSet.AddItem(std::move(item));
    m_tree.SelectItem(InsertRecordNode(pNode, strName, nID));
}

void CMainDialog::OnDuplicateItem() {
    CPTreeNode* pNode = GetSelectedNode();
    if (!pNode) {
        return;
    }
    UpdateData(true);
    if (m_bLock == 0 && !CommitSelection()) {
        return; // the panel reported the refused value
    }
    if (IsGroupNode(pNode)) {
        return;
    }
    CPTreeNode* pGroupNode = pNode->Parent();
    if (!pGroupNode) {
        return;
    }
    CPasswordData& dataSet = m_PasswordFile.m_data;
    CPasswordItem item = dataSet.FindItem(CPTree::GetItemData(pNode));
    item.m_nID = dataSet.GetNewItemID();
    item.m_strName += LoadString(IDS_COPY_SUFFIX).toStdU16String();
    const QString strName = QString::fromStdU16String(item.m_strName);
    const int nID = item.m_nID;
    dataSet.AddItem(std::move(item));
    m_tree.SelectItem(InsertRecordNode(pGroupNode, strName, nID));
}

void CMainDialog::OnDeleteGroup() {
    DeleteSelected(true);
}

void CMainDialog::OnDeleteItem() {
    DeleteSelected(false);
}

void CMainDialog::DeleteSelected(bool bGroup) {
    CPTreeNode* pNode = GetSelectedNode();
    if (!pNode) {
        return;
    }
    if (IsGroupNode(pNode) == bGroup &&
        AfxMessageBox(LoadString(IDS_DELETE_CONFIRM), MB_YESNO, this) == IDYES) {
        // Detached, not removed: its branch leaves the tree with it, and its id stays taken.
        m_PasswordFile.m_data.SetParent(CPTree::GetItemData(pNode), -1);
        RemoveBranch(pNode);
    }
    UpdateMenus();
}

void CMainDialog::OnMakeTopGroup() {
    CPTreeNode* pNode = GetSelectedNode();
    if (!IsGroupNode(pNode)) {
        return;
    }
    MoveBranch(pNode, nullptr);
}

void CMainDialog::MoveBranch(CPTreeNode* pNode, CPTreeNode* pNewParent) {
    if (!pNode) {
        return;
    }
    // Nothing ever takes an item as its parent: a target item stands for its group. An
    // item outside any group has none to offer, and a branch cannot go below itself.
    if (pNewParent && !IsGroupNode(pNewParent)) {
        pNewParent = pNewParent->Parent();
        if (!pNewParent) {
            return;
        }
    }
    if (pNewParent && IsInBranch(pNewParent, pNode)) {
        return;
    }
    const int nID = CPTree::GetItemData(pNode);
    m_PasswordFile.m_data.SetParent(nID, pNewParent ? CPTree::GetItemData(pNewParent) : 0);

    const QSet<int> expanded = ExpandedIDs(m_tree, pNode);
    CPTreeNode* pNew = m_tree.CopyBranch(pNode, pNewParent);
    ApplyExpanded(m_tree, pNew, expanded);

    CPTreeNode* pCaret = GetSelectedNode();
    if (pCaret && IsInBranch(pCaret, pNode)) {
        // The caret must leave the old nodes before they go. When the panel refuses to
        // let go of what it shows, the caret stays on the same record, now in the new
        // branch, and the panel keeps the user's text and mode.
        if (!m_tree.SelectItem(pNew)) {
            SelectWithoutCommit(FindInBranch(pNew, CPTree::GetItemData(pCaret)), false);
        }
        m_tree.DeleteItem(pNode);
        return;
    }
    m_tree.DeleteItem(pNode);
    m_tree.SelectItem(pNew);
}

void CMainDialog::RemoveBranch(CPTreeNode* pNode) {
    CPTreeNode* pCaret = GetSelectedNode();
    if (pCaret && IsInBranch(pCaret, pNode)) {
        CPTreeNode* pParent = pNode->Parent();
        const int nCount = m_tree.GetChildCount(pParent);
        const int nIndex = pNode->Row();
        auto sibling = [&](int i) { return m_tree.GetChildItem(pParent, i); };
        CPTreeNode* pNext = nIndex + 1 < nCount ? sibling(nIndex + 1)
                            : nIndex > 0        ? sibling(nIndex - 1)
                                                : pParent;
        // The caret is moved before the nodes go, so that the tree never has to pick a
        // node itself. A refusal cannot keep it on a node that is about to go: what the
        // panel still holds belongs to the removed node.
        if (!m_tree.SelectItem(pNext)) {
            SelectWithoutCommit(pNext, true);
        }
    }
    m_tree.DeleteItem(pNode);
}

void CMainDialog::SelectWithoutCommit(CPTreeNode* pNode, bool bNotify) {
    m_tree.SetSelChangingHandler([] { return true; });
    {
        std::optional<QSignalBlocker> blocker;
        if (!bNotify) {
            blocker.emplace(&m_tree);
        }
        m_tree.SelectItem(pNode);
    }
    m_tree.SetSelChangingHandler([this] { return OnSelChanging(); });
}

bool CMainDialog::AddItemFromFile(const QString& strPath) {
    CPTreeNode* pNode = GetSelectedNode();
    if (!pNode) {
        return false;
    }
    CPTreeNode* pGroupNode = IsGroupNode(pNode) ? pNode : pNode->Parent();
    if (!pGroupNode) {
        return false; // an item outside any group has no group to add to
    }
    CPasswordData& dataSet = m_PasswordFile.m_data;
    CPasswordItem item;
    item.m_nID = dataSet.GetNewItemID();
    item.m_nGroupID = CPTree::GetItemData(pGroupNode);
    const QString strName = BaseNameOf(strPath);
    item.m_strName = strName.toStdU16String();
    item.m_strAddress = strPath.toStdU16String();
    const int nID = item.m_nID;
    dataSet.AddItem(std::move(item));
    m_tree.SelectItem(InsertRecordNode(pGroupNode, strName, nID));
    return true;
}
