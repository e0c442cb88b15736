#pragma once

// The master key in force, asked before it changes (IDD_CURRENTKEY). Unlike the prompt of
// the return from the notification area it may be cancelled: the change is the user's
// own command.
#include "framework/dialogbase.h"

class CDialogCurrentKey : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogCurrentKey(QWidget* pParent = nullptr);
    ~CDialogCurrentKey() override;

    QString m_strKey; // edit IDC_MASTERKEY

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

private:
    void OnChangeKey();
};
