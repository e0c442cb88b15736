#pragma once

// Keeps a dialog's members in step with its controls. Exchange in (m_bSaveAndValidate
// true) copies controls into members and validates; exchange out copies members into
// controls. A failed validation shows its prompt, marks the control for focus and stops
// the rest of the exchange.

#include <QString>

class CDialogBase;
class QWidget;

class CDataExchange {
public:
    CDataExchange(CDialogBase* pDlg, bool bSaveAndValidate);

    // Remembers the control that the next validation refers to (done by every DDX_).
    QWidget* PrepareCtrl(int nId);
    // Puts the focus into the last prepared control and aborts the exchange.
    [[noreturn]] void Fail();

    bool m_bSaveAndValidate;
    CDialogBase* m_pDlg;
    int m_nLastCtrlId = 0;
};

// Thrown by CDataExchange::Fail and caught in CDialogBase::UpdateData.
struct SDataExchangeFailure {};

void DDX_Text(CDataExchange& dx, int nId, QString& str);
// On exchange in, a text that is not a decimal integer shows the integer prompt
// (SFrameworkTexts::strEnterInteger) and fails.
void DDX_Text(CDataExchange& dx, int nId, int& n);
// Out of range shows the range prompt (SFrameworkTexts::strEnterIntegerRange) with the
// bounds and fails (exchange in only).
void DDV_MinMaxInt(CDataExchange& dx, int nValue, int nMin, int nMax);
// 0 clear, 1 checked.
void DDX_Check(CDataExchange& dx, int nId, int& nValue);
// nId is the first radio button of its group; the value is the index of the checked one,
// -1 when none is.
void DDX_Radio(CDataExchange& dx, int nId, int& nValue);
