#include "framework/dataexchange.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>

#include "framework/dialogbase.h"
#include "framework/frameworktexts.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"

CDataExchange::CDataExchange(CDialogBase* pDlg, bool bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlg(pDlg) {}

QWidget* CDataExchange::PrepareCtrl(int nId) {
    m_nLastCtrlId = nId;
    return m_pDlg->GetDlgItem(nId);
}

void CDataExchange::Fail() {
    if (m_nLastCtrlId != 0)
        m_pDlg->GotoDlgCtrl(m_nLastCtrlId);
    throw SDataExchangeFailure{};
}

void DDX_Text(CDataExchange& dx, int nId, QString& str) {
    dx.PrepareCtrl(nId);
    if (dx.m_bSaveAndValidate)
        str = dx.m_pDlg->GetDlgItemText(nId);
    else
        dx.m_pDlg->SetDlgItemText(nId, str);
}

void DDX_Text(CDataExchange& dx, int nId, int& n) {
    dx.PrepareCtrl(nId);
    if (!dx.m_bSaveAndValidate) {
        dx.m_pDlg->SetDlgItemText(nId, QString::number(n));
        return;
    }
    bool bOk = false;
    // Blanks around the number are allowed, as is a sign; anything else is refused, and so
    // is a number that does not fit an int.
    const int nValue = dx.m_pDlg->GetDlgItemText(nId).trimmed().toInt(&bOk, 10);
    if (!bOk) {
        AfxMessageBox(FrameworkTexts().strEnterInteger, MB_OK | MB_ICONWARNING, dx.m_pDlg);
        dx.Fail();
    }
    n = nValue;
}

void DDV_MinMaxInt(CDataExchange& dx, int nValue, int nMin, int nMax) {
    if (nValue >= nMin && nValue <= nMax)
        return;
    AfxMessageBox(FrameworkTexts().strEnterIntegerRange.arg(nMin).arg(nMax), MB_OK | MB_ICONWARNING,
                  dx.m_pDlg);
    // A value out of range that the program puts into the dialog is reported, but the
    // dialog still opens; the user must then correct it before OK is taken.
    if (dx.m_bSaveAndValidate)
        dx.Fail();
}

void DDX_Check(CDataExchange& dx, int nId, int& nValue) {
    dx.PrepareCtrl(nId);
    if (dx.m_bSaveAndValidate)
        nValue = dx.m_pDlg->IsDlgButtonChecked(nId);
    else
        dx.m_pDlg->CheckDlgButton(nId, nValue);
}

void DDX_Radio(CDataExchange& dx, int nId, int& nValue) {
    dx.PrepareCtrl(nId);
    // The group runs from nId through the following controls of the template up to the
    // next group start; only radio buttons count.
    const SDialogTemplate& tmpl = dx.m_pDlg->Template();
    size_t nFirst = tmpl.controls.size();
    for (size_t i = 0; i < tmpl.controls.size(); ++i)
        if (tmpl.controls[i].nId == nId) {
            nFirst = i;
            break;
        }
    std::vector<int> ids;
    for (size_t i = nFirst; i < tmpl.controls.size(); ++i) {
        const SControlTemplate& c = tmpl.controls[i];
        if (i > nFirst && (c.nStyle & CS_GROUP))
            break;
        if (c.kind == EControlKind::RadioButton)
            ids.push_back(c.nId);
    }
    if (dx.m_bSaveAndValidate) {
        nValue = -1;
        for (size_t i = 0; i < ids.size(); ++i)
            if (dx.m_pDlg->IsDlgButtonChecked(ids[i])) {
                nValue = int(i);
                break;
            }
    } else {
        for (size_t i = 0; i < ids.size(); ++i)
            dx.m_pDlg->CheckDlgButton(ids[i], int(i) == nValue ? 1 : 0);
    }
}
