#pragma once

// The About box (IDD_ABOUTBOX): the product's name and version, the copyright notice, and a
// link to the web site: blue, underlined, with the pointing hand over it, opened in the
// browser when clicked.

#include <QFont>

#include "framework/dialogbase.h"
#include "update/website.h"

class CAboutDialog : public CDialogBase {
    Q_OBJECT

public:
    explicit CAboutDialog(const CWebSite& site, QWidget* pParent = nullptr);

    bool OnInitDialog() override;
    // Opens the address the link shows.
    void OnLinkClicked();

    // The link's font: the control's own, underlined.
    QFont m_fontLink;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CWebSite m_site;
};
