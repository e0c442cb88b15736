#pragma once

// Shows one generated password (IDD_AUTOPASSWORD) and asks whether to use it. Ends with
// IDOK, IDCANCEL, or IDGENERATE_AGAIN for "再度生成".
#include "framework/dialogbase.h"
#include "framework/messagebox.h" // the result codes callers compare with
#include "res/resourceids.h"

class CDialogAutoPassword : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogAutoPassword(QWidget* pParent = nullptr);

    QString m_strPassword; // read-only edit IDC_PASSWORD

    void DoDataExchange(CDataExchange& dx) override;
};
