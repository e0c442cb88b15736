/*
 * Shows a dialog whose label acts as a hyperlink. The constructor routes the label's events to
 * eventFilter, OnInitDialog styles it and writes the address on m_site's host into it, and a left
 * click ends in OnLinkClicked. The label's text is the only record of that address, so changing
 * the text changes what is opened.
 */
#include "update/aboutdialog.h"

#include "framework/resourcetypes.h"
#include "framework/services.h"
#include "res/resourceids.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <algorithm>

CAboutDialog::CAboutDialog(const CWebSite& site, QWidget* pParent)
    : CDialogBase(IDD_ABOUTBOX, pParent), m_site(site) {
    if (QWidget* pLink = GetDlgItem(IDC_ABOUT_LINK)) {
        // Static texts let the mouse through; this one reports clicks.
        pLink->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        pLink->installEventFilter(this);
    }
}

bool CAboutDialog::OnInitDialog() {
    CDialogBase::OnInitDialog();
    auto* pLink = GetItem<QLabel>(IDC_ABOUT_LINK);
    if (pLink) {
        m_fontLink = pLink->font();
        m_fontLink.setUnderline(true);
        pLink->setFont(m_fontLink);
        QPalette palette = pLink->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        pLink->setPalette(palette);
        pLink->setCursor(LoadCursor(IDCUR_HAND));
        // The address on the configured host; the control widens to show it whole, within
        // the dialog.
        QString strTemplate;
        for (const SControlTemplate& ctrl : Template().controls)
            if (ctrl.nId == IDC_ABOUT_LINK)
                strTemplate = FromTemplateText(ctrl.pszText);
        SetDlgItemText(IDC_ABOUT_LINK, m_site.Locate(strTemplate).toString());
        // Measured after the text is set and in the underlined font, so the width is that of the
        // final look.
        const int nNeed = QFontMetrics(m_fontLink).horizontalAdvance(pLink->text()) + 2;
        // Room runs from the label's left edge to the client area's right edge: at x 60 in a width
        // of 300, a text needing 260 gets 240.
        const int nRoom = ClientArea()->width() - pLink->x();
        if (nNeed > pLink->width())
            pLink->resize(std::min(nNeed, nRoom), pLink->height());
        pLink->update();
    }
    SetDlgItemText(IDC_ABOUT_VERSION, LoadString(IDS_APP_TITLE));
    return true;
}

void CAboutDialog::OnLinkClicked() {
    ShellOpener().Open(GetDlgItemText(IDC_ABOUT_LINK)); // a failure is not reported
}

bool CAboutDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched == GetDlgItem(IDC_ABOUT_LINK) && pEvent->type() == QEvent::MouseButtonRelease) {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        auto* pLink = static_cast<QWidget*>(pWatched);
        // Qt sends the release to the widget that was pressed, even with the pointer elsewhere, so
        // dragging off the label before letting go cancels the click.
        if (pMouse->button() == Qt::LeftButton &&
            pLink->rect().contains(pMouse->position().toPoint())) {
            OnLinkClicked();
            return true;
        }
    }
    return CDialogBase::eventFilter(pWatched, pEvent);
}
