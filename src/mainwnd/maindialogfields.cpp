// The buttons at the end of the panel's rows: copy or field settings for the data fields,
// open or choose a file for the address.

#include "mainwnd/maindialog.h"

#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "framework/services.h"
#include "protect/charset.h"
#include "protect/ui/dialogboxprop.h"

void CMainDialog::OnFieldButton(int nIndex) {
    if (nIndex < 0 || nIndex >= kPanelRows) {
        return;
    }
    UpdateData(true);
    if (m_bLock != 0) {
        CopyToClipboard(m_strPanelData[nIndex]);
        return;
    }

    CDialogBoxProp dlg(this);
    dlg.m_bProtected = m_bPanelProtected[nIndex] != 0 ? 1 : 0;
    // A field without classes yet starts with the classes of its current value.
    const std::u16string strType = m_strPanelType[nIndex].toStdU16String();
    dlg.SetClassFlags(ParseTypeString(
        strType.size() > 2 ? strType : DeriveTypeString(m_strPanelData[nIndex].toStdU16String())));
    dlg.m_nLength = int(m_strPanelData[nIndex].size());
    dlg.m_strValue = m_strPanelData[nIndex];
    if (dlg.DoModal() != IDOK) {
        return;
    }
    m_bPanelProtected[nIndex] = dlg.m_bProtected;
    m_strPanelType[nIndex] = dlg.GetTypeString();
    m_strPanelData[nIndex] = dlg.m_strValue;
    ShowSelection(false);
}

void CMainDialog::OnOpenButton() {
    // Also the tree's double click, which must do nothing while no item is shown.
    if (!IsItemEnabled(IDC_OPEN)) {
        return;
    }
    UpdateData(true);
    if (m_bLock != 0) {
        // Told when the desktop has nothing that opens it (no browser, no application
        // for the file), or the address is none it can read: else the click seems lost.
        if (!m_strPanelAddress.isEmpty() && !ShellOpener().Open(m_strPanelAddress)) {
            AfxMessageBox(LoadString(IDS_OPEN_FAILED).arg(m_strPanelAddress),
                          MB_OK | MB_ICONWARNING, this);
        }
        return;
    }
    QString strPath;
    if (FileChooser().ChooseOpenFile(this, m_strPanelAddress, strPath)) {
        m_strPanelAddress = strPath;
        UpdateData(false);
    }
}

bool CMainDialog::CopyToClipboard(const QString& strText) {
    if (strText.isEmpty()) {
        return false; // the clipboard keeps what it held
    }
    return m_clipboardGuard.Copy(strText);
}
