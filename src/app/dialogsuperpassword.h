#pragma once

// The master key prompt (IDD_SUPERPASSWORD) shown when the key is asked for again. It has no Cancel
// button and no close box, and ignores Esc: it ends only with OK and a non-empty key.
#include "framework/dialogbase.h"

class CDialogSuperPassword : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogSuperPassword(QWidget* pParent = nullptr);
    ~CDialogSuperPassword() override;

    QString m_strKey; // edit IDC_MASTERKEY

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnChangeKey();
};
