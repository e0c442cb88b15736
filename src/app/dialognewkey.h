#pragma once

// A new master key typed twice (IDD_NEWMASTERKEY): for sealing the store and for changing
// the key. OK ends the dialog only for two equal entries of allowed characters, at least
// the least length long; otherwise a message says why and the entries stay as typed.
#include "framework/dialogbase.h"

class CDialogNewKey : public CDialogBase {
    Q_OBJECT

public:
    // strPrompt says what the key is for; nMinLength is the least number of characters.
    CDialogNewKey(QString strPrompt, int nMinLength, QWidget* pParent = nullptr);
    ~CDialogNewKey() override;

    QString m_strKey;     // edit IDC_NEWKEY
    QString m_strConfirm; // edit IDC_NEWKEY_CONFIRM

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

private:
    void OnChangeKey();

    QString m_strPrompt; // static IDC_NEWKEY_PROMPT
    int m_nMinLength;
};
