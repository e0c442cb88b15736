/*
 * Shows the password its caller sets and hands a request for another back as the dialog's result,
 * generating nothing itself.
 */
#include "protect/ui/dialogautopassword.h"

#include "framework/dataexchange.h"

CDialogAutoPassword::CDialogAutoPassword(QWidget* pParent)
    : CDialogBase(IDD_AUTOPASSWORD, pParent) {
    OnCommand(IDGENERATE_AGAIN, [this] { EndDialog(IDGENERATE_AGAIN); });
}

void CDialogAutoPassword::DoDataExchange(CDataExchange& dx) {
    CDialogBase::DoDataExchange(dx);
    DDX_Text(dx, IDC_PASSWORD, m_strPassword);
}
