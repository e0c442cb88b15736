#pragma once

// The field settings dialog (IDD_BOXPROP): whether a data field is protected, which character
// classes its value may use, and the password generator. The caller sets the members
// before the run and takes the protected flag, GetTypeString() and the value after OK.
#include "framework/dialogbase.h"
#include "framework/messagebox.h" // the result codes callers compare with
#include "protect/charset.h"

class CDialogBoxProp : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogBoxProp(QWidget* pParent = nullptr);

    int m_bProtected = 0; // check box IDC_PROTECTED
    int m_bClass[7] = {}; // check boxes kClassCheckIds, classes U, L, N, E, M, C, F
    CCharSet m_charSet;   // the alphabet of the last generated password
    int m_nLength = 0;    // edit IDC_LENGTH
    QString m_strValue;   // the field's value; a generated password once accepted

    // The seven class check boxes from and to class flags.
    void SetClassFlags(int nFlags);
    int GetClassFlags() const;
    // The type string of the selected classes, "()" for none.
    QString GetTypeString() const;

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

private:
    void EnableClassControls();
    void OnProtected();
    void OnGenerate();
};
