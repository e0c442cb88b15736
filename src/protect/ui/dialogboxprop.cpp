/*
 * Edits a field's protection settings and can fill its value with a generated password.
 * UpdateData(true) brings the controls into the members through DoDataExchange, and the handlers
 * judge those members, so it has to come first. Generating needs a length from 1 to 32 and at
 * least one class, then offers passwords in CDialogAutoPassword until one is taken or the offer is
 * dropped. The class check boxes and the type string meet in the class flags.
 */
#include "protect/ui/dialogboxprop.h"

#include "framework/dataexchange.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "protect/ui/dialogautopassword.h"
#include "res/resourceids.h"

#include <system_error>

namespace {

const int kMinLength = 1;
const int kMaxLength = 32;

} // namespace

CDialogBoxProp::CDialogBoxProp(QWidget* pParent) : CDialogBase(IDD_BOXPROP, pParent) {
    OnCommand(IDC_PROTECTED, [this] { OnProtected(); });
    OnCommand(IDC_GENERATE, [this] { OnGenerate(); });
}

void CDialogBoxProp::SetClassFlags(int nFlags) {
    // One index serves m_bClass, kCharClasses and kClassCheckIds, so the three must keep the same
    // order. Bits of no listed class are dropped.
    for (int i = 0; i < 7; ++i) {
        m_bClass[i] = (nFlags & kCharClasses[i].m_nFlag) != 0 ? 1 : 0;
    }
}

int CDialogBoxProp::GetClassFlags() const {
    int nFlags = 0;
    for (int i = 0; i < 7; ++i) {
        if (m_bClass[i] != 0) {
            nFlags |= kCharClasses[i].m_nFlag;
        }
    }
    return nFlags;
}

QString CDialogBoxProp::GetTypeString() const {
    return QString::fromStdU16String(FormatTypeString(GetClassFlags()));
}

bool CDialogBoxProp::OnInitDialog() {
    CDialogBase::OnInitDialog();
    // After the base call, because the enabling reads the check box itself, not m_bProtected.
    EnableClassControls();
    return true;
}

void CDialogBoxProp::DoDataExchange(CDataExchange& dx) {
    CDialogBase::DoDataExchange(dx);
    DDX_Check(dx, IDC_PROTECTED, m_bProtected);
    for (int i = 0; i < 7; ++i) {
        DDX_Check(dx, kClassCheckIds[i], m_bClass[i]);
    }
    DDX_Text(dx, IDC_LENGTH, m_nLength);
}

void CDialogBoxProp::EnableClassControls() {
    // Classes and the generator matter only for a protected field; unchecking keeps the
    // class choice, only disabled.
    const bool bEnable = IsDlgButtonChecked(IDC_PROTECTED) != 0;
    for (int i = 0; i < 7; ++i) {
        EnableItem(kClassCheckIds[i], bEnable);
    }
    EnableItem(IDC_LENGTH, bEnable);
    EnableItem(IDC_GENERATE, bEnable);
}

void CDialogBoxProp::OnProtected() {
    UpdateData(true);
    EnableClassControls();
}

void CDialogBoxProp::OnGenerate() {
    if (!UpdateData(true)) {
        return;
    }
    if (m_nLength < kMinLength || m_nLength > kMaxLength) {
        AfxMessageBox(LoadString(IDS_BAD_LENGTH), MB_OK, this);
        return;
    }
    const int nFlags = GetClassFlags();
    if (nFlags == 0) {
        AfxMessageBox(LoadString(IDS_NO_CLASS), MB_OK, this);
        return;
    }
    // Built once for all rounds; m_charSet is replaced even when no password is accepted.
    m_charSet = BuildCharSet(nFlags);
    for (;;) {
        QString strPassword;
        try {
            strPassword = QString::fromStdU16String(GeneratePassword(m_charSet, m_nLength));
        } catch (const std::system_error&) {
            // No secure random bytes: better no password than a predictable one.
            AfxMessageBox(LoadString(IDS_NO_SECURE_RANDOM), MB_OK | MB_ICONWARNING, this);
            return;
        }
        CDialogAutoPassword dlg(this);
        dlg.m_strPassword = strPassword;
        const int nResult = dlg.DoModal();
        if (nResult == IDOK) {
            // The password as generated, not as read back from the edit, which may not
            // keep control characters of the full code range.
            m_strValue = strPassword;
            return;
        }
        // Cancel, or any other result but a request for another, leaves m_strValue as it was.
        if (nResult != IDGENERATE_AGAIN) {
            return;
        }
    }
}

void CDialogBoxProp::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    // An unprotected field may go without classes, while a protected one would end up with the
    // type string "()".
    if (m_bProtected != 0 && GetClassFlags() == 0) {
        AfxMessageBox(LoadString(IDS_NO_CLASS), MB_OK, this);
        return;
    }
    EndDialog(IDOK);
}
