#pragma once

// The start-up dialog (IDD_TITLE): the title picture, the version, and the master key that the
// run's protected fields are enciphered with. It ends with OK only for a non-empty key
// whose characters are all allowed.
#include "framework/dialogbase.h"

class CDialogTitle : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogTitle(QWidget* pParent = nullptr);
    ~CDialogTitle() override;

    QString m_strMasterKey; // edit IDC_MASTERKEY
    QString m_strVersion;   // static IDC_VERSION

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

private:
    void OnChangeMasterKey();
    void OnHelp();
};
