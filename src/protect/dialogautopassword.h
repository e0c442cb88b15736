#pragma once

// Shows one generated password (dialog 138) and asks whether to use it. Ends with IDOK,
// IDCANCEL, or IDGENERATE_AGAIN for "再度生成".
#include "framework/dialogbase.h"
#include "framework/messagebox.h" // the result codes callers compare with

class CDialogAutoPassword : public CDialogBase {
    Q_OBJECT

public:
    enum { IDGENERATE_AGAIN = 4 };

    explicit CDialogAutoPassword(QWidget* pParent = nullptr);

    QString m_strPassword; // read-only edit 1041

    void DoDataExchange(CDataExchange& dx) override;
};
