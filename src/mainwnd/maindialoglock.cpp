// A sealed store while the window is locked: nothing of it stays readable. The data set is
// sealed into memory and wiped with the key (CPasswordFile::LockSealed), the tree, the
// panel and the find are emptied; the return derives the key again from the typed master
// key, reads the store back and shows it as it was (open branches, selection).

#include "mainwnd/maindialog.h"

#include "app/secrettext.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "framework/waitcursor.h"
#include "mainwnd/dialogfind.h"
#include "mainwnd/storefailuretext.h"
#include "res/resourceids.h"

#include <QLineEdit>

namespace {

// The rows from the top of the tree down to the node: its place, which names nothing.
std::vector<int> PlaceOf(const CPTreeNode* pNode) {
    std::vector<int> rows;
    for (; pNode != nullptr; pNode = pNode->Parent()) {
        rows.insert(rows.begin(), pNode->Row());
    }
    return rows;
}

CPTreeNode* NodeAt(const CPTree& tree, const std::vector<int>& rows) {
    CPTreeNode* pNode = nullptr;
    for (const int nRow : rows) {
        if (nRow < 0 || nRow >= (pNode ? pNode->ChildCount() : tree.GetChildCount(nullptr))) {
            return nullptr;
        }
        pNode = pNode ? pNode->Child(nRow) : tree.GetChildItem(nullptr, nRow);
    }
    return pNode;
}

} // namespace

void CMainDialog::LockSealedStore() {
    // The find reads the data set: it goes first, and is made again on the return.
    delete m_pFind;
    m_pFindBuilder.reset();
    if (!m_PasswordFile.LockSealed()) {
        // No memory for the snapshot: the store stays open, and the key with it.
        m_pFindBuilder = std::make_unique<CFindBuilder>(m_PasswordFile.m_data);
        m_pFindBuilder->Start();
        return;
    }
    // The tree's shape by places only: open branches, then the selection.
    m_lockedOpen.clear();
    std::vector<const CPTreeNode*> pending;
    for (int i = 0; i < m_tree.GetChildCount(nullptr); ++i) {
        pending.push_back(m_tree.GetChildItem(nullptr, i));
    }
    while (!pending.empty()) {
        const CPTreeNode* pNode = pending.back();
        pending.pop_back();
        if (pNode->ChildCount() > 0 && m_tree.IsItemExpanded(pNode)) {
            m_lockedOpen.push_back(PlaceOf(pNode));
        }
        for (int i = 0; i < pNode->ChildCount(); ++i) {
            pending.push_back(pNode->Child(i));
        }
    }
    m_lockedSelection = PlaceOf(GetSelectedNode());
    m_tree.WipeAllItems();

    // The panel's other texts: names, address, description, labels.
    for (const int nId : {IDC_NAME, IDC_ADDRESS}) {
        WipeLineEdit(GetItem<QLineEdit>(nId));
    }
    for (const int nId : kLabelEditIds) {
        WipeLineEdit(GetItem<QLineEdit>(nId));
    }
    SetDlgItemText(IDC_DESCRIPTION, QString());
    for (const int nId : kLabelStaticIds) {
        SetDlgItemText(nId, QString());
    }
    WipeSecret(m_strPanelName);
    WipeSecret(m_strPanelAddress);
    WipeSecret(m_strPanelDescription);
    for (int i = 0; i < kPanelRows; ++i) {
        WipeSecret(m_strPanelLabel[i]);
        WipeSecret(m_strPanelData[i]);
        WipeSecret(m_strShownData[i]);
        SecureWipe(m_strShownStored[i]);
    }
    m_nShownItemID = 0;
}

bool CMainDialog::ReopenLockedStore(const QString& strKey) {
    std::u16string str = strKey.toStdU16String();
    CPasswordFile::EOpen eOpen;
    {
        const CWaitCursor wait;
        eOpen = m_PasswordFile.UnlockSealed(str);
    }
    SecureWipe(str);
    if (eOpen == CPasswordFile::EOpen::WrongKey) {
        AfxMessageBox(LoadString(IDS_OPEN_STORE_WRONG_KEY), MB_OK | MB_ICONWARNING, this);
        return false;
    }
    if (eOpen != CPasswordFile::EOpen::Opened) {
        AfxMessageBox(LoadString(IDS_SEAL_KEY_NOT_MADE).arg(LoadString(IDS_OUT_OF_MEMORY)),
                      MB_OK | MB_ICONWARNING, this);
        return false;
    }
    FillTree(nullptr, 0);
    for (const std::vector<int>& place : m_lockedOpen) {
        if (const CPTreeNode* pNode = NodeAt(m_tree, place)) {
            m_tree.SetItemExpanded(pNode, true);
        }
    }
    m_lockedOpen.clear();
    CPTreeNode* pSelected = m_lockedSelection.empty() ? nullptr : NodeAt(m_tree, m_lockedSelection);
    m_lockedSelection.clear();
    if (pSelected != nullptr) {
        SelectWithoutCommit(pSelected, false); // the return shows it from the data set
    }
    UpdateMenus();
    m_pFindBuilder = std::make_unique<CFindBuilder>(m_PasswordFile.m_data);
    m_pFindBuilder->Start();
    return true;
}
