#pragma once

// The update check (dialog 142): asks the update server once, while the dialog is set up,
// and shows its answer in 1013; button 1014 opens the product page and the dialog stays.

#include "framework/dialogbase.h"
#include "update/updatecheck.h"
#include "update/website.h"

class CDialogCheckUpdate : public CDialogBase {
    Q_OBJECT

public:
    explicit CDialogCheckUpdate(const CWebSite& site, QWidget* pParent = nullptr);

    bool OnInitDialog() override;
    void OnOpenWebSite();

    // The limit of the request (tests shorten it).
    int m_nTimeoutMs = CUpdateCheck::kDefaultTimeoutMs;

private:
    CWebSite m_site;
};
