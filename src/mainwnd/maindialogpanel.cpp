// The detail panel: showing the selected group or item, writing it back, view and edit
// mode, and the selection and lock handlers that drive them.

#include "mainwnd/maindialog.h"

#include "app/appsetting.h"
#include "app/secrettext.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "platform/securewipe.h"
#include "protect/charset.h"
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

namespace {

// Whether two type strings name the same alphabet, so that the same stored positions mean
// the same characters ("(EM)" and "(M)" do; "(UL)" and "(ULN)" do not).
bool SameAlphabet(const QString& strType1, const QString& strType2) {
    return strType1 == strType2 ||
           BuildCharSet(ParseTypeString(strType1.toStdU16String())).ToString() ==
               BuildCharSet(ParseTypeString(strType2.toStdU16String())).ToString();
}

} // namespace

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
        RememberShownItem(0, CPasswordItem());
        m_bPanelForgotten = false;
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
            RememberShownItem(nID, item);
            m_bPanelForgotten = false;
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
    if (!pNode || m_bPanelForgotten) {
        return true;
    }
    const int nID = CPTree::GetItemData(pNode);
    CPasswordData& dataSet = m_PasswordFile.m_data;
    if (CPTree::IsGroupID(nID)) {
        CPasswordGroup group = dataSet.FindGroup(nID);
        group.m_strName = m_strPanelName.toStdU16String();
        group.m_strDescription = m_strPanelDescription.toStdU16String();
        dataSet.UpdateGroup(nID, group);
        // The label changes in place; the node keeps its place among its siblings.
        m_tree.SetItemText(pNode, m_strPanelName);
        return true;
    }

    CPasswordItem item = dataSet.FindItem(nID);
    item.m_strName = m_strPanelName.toStdU16String();
    item.m_strAddress = m_strPanelAddress.toStdU16String();
    item.m_strDescription = m_strPanelDescription.toStdU16String();
    bool bRefused = false;
    int nFormRefusedRow = -1; // a row whose unedited value cannot change its form
    for (int i = 0; i < kPanelRows; ++i) {
        CPasswordField& field = item.m_fields[i];
        const bool bShown = IsShownProtectedValue(i, nID, field);
        // The stored text stays when the user changed neither the value, nor its
        // protection, nor its alphabet. A value retyped as it was shown counts as unchanged.
        const bool bKeep = bShown && m_bPanelProtected[i] != 0 &&
                           SameAlphabet(m_strPanelType[i], m_strShownType[i]);
        // Unprotecting an unedited value or carrying it into another alphabet needs its
        // clear text; a value that does not decipher into its alphabet under this key was
        // written under another one, and its clear text here is not the value.
        if (bShown && !bKeep &&
            !ProtectedValueFitsKey(m_CipherKey, m_strShownType[i].toStdU16String(),
                                   field.m_strValue)) {
            if (nFormRefusedRow < 0) {
                nFormRefusedRow = i;
            }
        } else if (bKeep) {
            // field.m_strValue holds the stored text as it was
        } else if (m_bPanelProtected[i] == 0) {
            field.m_strValue = m_strPanelData[i].toStdU16String();
        } else {
            std::u16string strClear = m_strPanelData[i].toStdU16String();
            if (!EncodeProtectedValue(m_CipherKey, m_strPanelType[i].toStdU16String(), strClear,
                                      field.m_strValue)) {
                bRefused = true;
            }
            SecureWipe(strClear);
        }
        field.m_bProtected = m_bPanelProtected[i];
        field.m_strType = m_strPanelType[i].toStdU16String();
        if (m_strPanelLabel[i].isEmpty()) {
            m_strPanelLabel[i] = DefaultLabel(i + 1);
        }
        field.m_strLabel = m_strPanelLabel[i].toStdU16String();
    }
    if (bRefused || nFormRefusedRow >= 0) {
        // The record keeps its previous content; the user corrects the text.
        if (bReportRefusal) {
            AfxMessageBox(
                bRefused ? LoadString(IDS_BAD_VALUE)
                         : LoadString(IDS_KEY_MISMATCH_FORM).arg(m_strPanelLabel[nFormRefusedRow]),
                MB_OK, this);
        }
        return false;
    }
    dataSet.UpdateItem(nID, item);
    // Only a name the record took shows in the tree: a refused commit leaves both as they
    // were, so that the label never names what the store does not hold.
    m_tree.SetItemText(pNode, m_strPanelName);
    RememberShownItem(nID, item);
    return true;
}

bool CMainDialog::IsShownProtectedValue(int nRow, int nID, const CPasswordField& field) const {
    return nID == m_nShownItemID && m_bShownProtected[nRow] != 0 &&
           m_strPanelData[nRow] == m_strShownData[nRow] &&
           field.m_strValue == m_strShownStored[nRow];
}

void CMainDialog::RememberShownItem(int nID, const CPasswordItem& item) {
    m_nShownItemID = nID;
    for (int i = 0; i < kPanelRows; ++i) {
        const CPasswordField& field = item.m_fields[i];
        m_bShownProtected[i] = nID != 0 ? field.m_bProtected : 0;
        m_strShownType[i] = QString::fromStdU16String(field.m_strType);
        m_strShownStored[i] = field.m_strValue;
        // The panel's member as it is now: shown from this item, or just written into it.
        // A shared copy; wiping the member's buffer is left to ForgetPanelSecrets.
        WipeSecret(m_strShownData[i]);
        m_strShownData[i] = nID != 0 ? m_strPanelData[i] : QString();
    }
}

void CMainDialog::ForgetPanelSecrets() {
    for (int i = 0; i < kPanelRows; ++i) {
        if (m_bPanelProtected[i] == 0 && m_bShownProtected[i] == 0) {
            continue; // never deciphered
        }
        // The control lets go of its copy first, so that the wipe below reaches the text.
        SetDlgItemText(kValueEditIds[i], QString());
        WipeSecret(m_strShownData[i]);
        WipeSecret(m_strPanelData[i]);
    }
    m_bPanelForgotten = true;
}

void CMainDialog::ReturnToViewMode() {
    m_bLock = 1;
    CheckDlgButton(IDC_LOCK, 1);
    SetLockMode(true);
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
