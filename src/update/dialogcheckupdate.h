#pragma once

// The update check (IDD_CHECKUPDATE): asks the update server once, while the dialog is set up,
// and shows its answer in IDC_UPDATE_MESSAGE; IDC_UPDATE_OPEN_SITE opens the product page and the
// dialog stays.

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
