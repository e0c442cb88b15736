#pragma once

// The master key prompt (IDD_SUPERPASSWORD) shown when the key is asked for again. It has no Cancel
// button and no close box, and ignores Esc: it ends only with OK and a non-empty key.
#include "framework/dialogbase.h"

#include <functional>

class CDialogSuperPassword : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogSuperPassword(QWidget* pParent = nullptr);
    ~CDialogSuperPassword() override;

    QString m_strKey; // edit IDC_MASTERKEY

    // A check of the typed key that takes long (a sealed store's key derivation, up to a
    // second), run by OK while the prompt is still on the screen: its text says that the
    // key is being checked, under the wait cursor, painted before the check blocks. Hidden
    // first, the prompt would leave the screen empty meanwhile. The check's answer for the
    // key that ended the run is IsKeyChecked().
    void SetSlowCheck(const QString& strBusyText, std::function<bool(const QString&)> check);
    bool IsKeyChecked() const { return m_bKeyChecked; }

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnChangeKey();
    void RunSlowCheck();

    QString m_strBusyText;
    std::function<bool(const QString&)> m_slowCheck;
    bool m_bKeyChecked = false;
};
