// The detail panel: showing the selected group or item, writing it back, view and edit
// mode, and the selection and lock handlers that drive them.

#include "mainwnd/maindialog.h"

#include "app/appsetting.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "platform/securewipe.h"
#include "protect/protectedvalue.h"
#include "res/resourceids.h"

QString CMainDialog::DefaultLabel(int nRow) {
    return LoadString(IDS_DEFAULT_LABEL).arg(nRow);
}

bool CMainDialog::IsGroupSelected() const {
    const CPTreeNode* pNode = GetSelectedNode();
    return pNode && CPTree::IsGroupID(CPTree::GetItemData(pNode));
}

bool CMainDialog::IsRowMasked(int nRow) const {
    return m_settings.DataType > 1 || (m_settings.DataType > 0 && m_bPanelProtected[nRow] != 0);
}

QString CMainDialog::DecodeProtected(const std::u16string& strStored,
                                     const QString& strType) const {
    std::u16string strClear =
        DecodeProtectedValue(m_CipherKey, strType.toStdU16String(), strStored);
    const QString strResult = QString::fromStdU16String(strClear);
    SecureWipe(strClear);
    return strResult;
}

void CMainDialog::SetLockMode(bool bLocked) {
    SetItemReadOnly(IDC_NAME, bLocked);
    SetItemReadOnly(IDC_ADDRESS, bLocked);
    if (QWidget* pAddress = GetDlgItem(IDC_ADDRESS)) {
        pAddress->setAcceptDrops(!bLocked);
    }
    for (int i = 0; i < kPanelRows; ++i) {
        SetItemReadOnly(kValueEditIds[i], bLocked);
    }
    for (int i = 0; i < kPanelRows; ++i) {
        ShowItem(kLabelEditIds[i], !bLocked);
        ShowItem(kLabelStaticIds[i], bLocked);
    }
    SetItemReadOnly(IDC_DESCRIPTION, bLocked);
    SetDlgItemText(IDC_OPEN, LoadString(bLocked ? IDS_CAPTION_OPEN : IDS_CAPTION_SETTING));
    const QString strButton = LoadString(bLocked ? IDS_CAPTION_COPY : IDS_CAPTION_SETTING);
    for (int nId : kFieldButtonIds) {
        SetDlgItemText(nId, strButton);
    }
}

int CMainDialog::ShowSelection(bool bReload) {
    const CPTreeNode* pNode = GetSelectedNode();
    if (!pNode) {
        return 0;
    }
    const int nID = CPTree::GetItemData(pNode);
    if (CPTree::IsGroupID(nID)) {
        const CPasswordGroup group = m_PasswordFile.m_data.FindGroup(nID);
        SetDlgItemText(IDC_PANEL_FRAME, LoadString(IDS_GROUP_INFO));
        m_strPanelName = QString::fromStdU16String(group.m_strName);
        EnableItem(IDC_NAME, true);
        m_strPanelAddress.clear();
        EnableItem(IDC_ADDRESS, false);
        EnableItem(IDC_ADDRESS_CAPTION, false);
        EnableItem(IDC_OPEN, false);
        for (int i = 0; i < kPanelRows; ++i) {
            m_strPanelData[i].clear();
            EnableItem(kLabelStaticIds[i], false);
            EnableItem(kValueEditIds[i], false);
            EnableItem(kFieldButtonIds[i], false);
            EnableItem(kLabelEditIds[i], false);
        }
        for (int i = 0; i < kPanelRows; ++i) {
            m_strPanelLabel[i] = DefaultLabel(i + 1);
        }
        m_strPanelDescription = QString::fromStdU16String(group.m_strDescription);
    } else {
        if (bReload) {
            const CPasswordItem item = m_PasswordFile.m_data.FindItem(nID);
            m_strPanelName = QString::fromStdU16String(item.m_strName);
            m_strPanelAddress = QString::fromStdU16String(item.m_strAddress);
            m_strPanelDescription = QString::fromStdU16String(item.m_strDescription);
            for (int i = 0; i < kPanelRows; ++i) {
                const CPasswordField& field = item.m_fields[i];
                m_bPanelProtected[i] = field.m_bProtected;
                m_strPanelType[i] = QString::fromStdU16String(field.m_strType);
                m_strPanelLabel[i] = field.m_strLabel.empty()
                                         ? DefaultLabel(i + 1)
                                         : QString::fromStdU16String(field.m_strLabel);
                m_strPanelData[i] = field.m_bProtected == 0
                                        ? QString::fromStdU16String(field.m_strValue)
                                        : DecodeProtected(field.m_strValue, m_strPanelType[i]);
            }
        }
        SetDlgItemText(IDC_PANEL_FRAME, LoadString(IDS_ITEM_INFO));
        EnableItem(IDC_NAME, true);
        EnableItem(IDC_ADDRESS, true);
        EnableItem(IDC_ADDRESS_CAPTION, true);
        EnableItem(IDC_OPEN, true);
        for (int i = 0; i < kPanelRows; ++i) {
            EnableItem(kLabelStaticIds[i], true);
            EnableItem(kValueEditIds[i], true);
            EnableItem(kFieldButtonIds[i], true);
            SetPasswordChar(kValueEditIds[i], IsRowMasked(i));
            SetDlgItemText(kLabelStaticIds[i], m_strPanelLabel[i]);
            EnableItem(kLabelEditIds[i], true);
        }
        update();
    }
    UpdateData(false);
    return 1;
}

bool CMainDialog::CommitSelection() {
    return WritePanelBack(true);
}

bool CMainDialog::WritePanelBack(bool bReportRefusal) {
    UpdateData(true);
    CPTreeNode* pNode = GetSelectedNode();
    if (!pNode) {
        return true;
    }
    // The label changes in place; the node keeps its place among its siblings.
    m_tree.SetItemText(pNode, m_strPanelName);
    const int nID = CPTree::GetItemData(pNode);
    CPasswordData& dataSet = m_PasswordFile.m_data;
    if (CPTree::IsGroupID(nID)) {
        CPasswordGroup group = dataSet.FindGroup(nID);
        group.m_strName = m_strPanelName.toStdU16String();
        group.m_strDescription = m_strPanelDescription.toStdU16String();
        dataSet.UpdateGroup(nID, group);
        return true;
    }

    CPasswordItem item = dataSet.FindItem(nID);
    item.m_strName = m_strPanelName.toStdU16String();
    item.m_strAddress = m_strPanelAddress.toStdU16String();
    item.m_strDescription = m_strPanelDescription.toStdU16String();
    bool bRefused = false;
    for (int i = 0; i < kPanelRows; ++i) {
        CPasswordField& field = item.m_fields[i];
        field.m_bProtected = m_bPanelProtected[i];
        if (m_bPanelProtected[i] == 0) {
            field.m_strValue = m_strPanelData[i].toStdU16String();
        } else {
            std::u16string strClear = m_strPanelData[i].toStdU16String();
            if (!EncodeProtectedValue(m_CipherKey, m_strPanelType[i].toStdU16String(), strClear,
                                      field.m_strValue)) {
                bRefused = true;
            }
            SecureWipe(strClear);
        }
        field.m_strType = m_strPanelType[i].toStdU16String();
        if (m_strPanelLabel[i].isEmpty()) {
            m_strPanelLabel[i] = DefaultLabel(i + 1);
        }
        field.m_strLabel = m_strPanelLabel[i].toStdU16String();
    }
    if (bRefused) {
        // The record keeps its previous content; the user corrects the text.
        if (bReportRefusal) {
            AfxMessageBox(LoadString(IDS_BAD_VALUE), MB_OK, this);
        }
        return false;
    }
    dataSet.UpdateItem(nID, item);
    return true;
}

bool CMainDialog::OnSelChanging() {
    UpdateData(true);
    if (m_bLock == 0 && !CommitSelection()) {
        return false; // stay on the node, in edit mode, with the user's texts
    }
    return true;
}

void CMainDialog::OnSelChanged() {
    m_bLock = 1;
    SetLockMode(true);
    if (ShowSelection(true) == 0) {
        // Nothing to show: the panel keeps what it showed, but the box follows the mode.
        CheckDlgButton(IDC_LOCK, 1);
    }
    UpdateMenus();
}

void CMainDialog::OnLockClicked() {
    if (!GetSelectedNode()) {
        m_bLock = 1;
        UpdateData(false);
        return;
    }
    UpdateData(true); // m_bLock now holds the box's new state
    if (m_bLock != 0 && !CommitSelection()) {
        m_bLock = 0;
        UpdateData(false);
        return;
    }
    UpdateData(false);
    ShowSelection(false);
    SetLockMode(m_bLock != 0);
}
