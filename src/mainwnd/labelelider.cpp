// The panel's labels cut with a mark and their whole text as a tip.

#include "mainwnd/labelelider.h"

#include "mainwnd/visibletext.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <utility>

// Draws labels that don't fit on one line with an ellipsis and offers their whole text as a tip,
// by filtering events rather than subclassing QLabel. Paint events are caught on the labels, tip
// requests on the client widget, and both go through the same cut text, worked out anew each time,
// so a resize or new text needs no call here.
CLabelElider::CLabelElider(QWidget* pClient, std::vector<QLabel*> labels)
    : QObject(pClient), m_pClient(pClient), m_labels(std::move(labels)) {
    for (QLabel* pLabel : m_labels) {
        pLabel->installEventFilter(this);
    }
    m_pClient->installEventFilter(this);
}

CLabelElider::~CLabelElider() = default;

QString CLabelElider::DisplayedText(const QLabel* pLabel) {
    const QString strLine = WithVisibleControls(pLabel->text());
    return pLabel->fontMetrics().elidedText(strLine, Qt::ElideRight,
                                            pLabel->contentsRect().width());
}

// The point is in the client's coordinates and geometry() in those of the label's parent, so the
// labels must be direct children of the client.
QString CLabelElider::TipAt(const QPoint& ptClient) const {
    for (const QLabel* pLabel : m_labels) {
        // Compared after control characters are made visible: a label changed only by that, but
        // not cut, gets no tip.
        if (pLabel->isVisible() && pLabel->geometry().contains(ptClient) &&
            DisplayedText(pLabel) != WithVisibleControls(pLabel->text())) {
            return WithVisibleControls(pLabel->text());
        }
    }
    return QString();
}

bool CLabelElider::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // The constructor filters only the labels and the client, so anything but the client is a
    // label and the cast holds.
    if (pEvent->type() == QEvent::Paint && pWatched != m_pClient) {
        auto* pLabel = static_cast<QLabel*>(pWatched);
        const QString strShown = DisplayedText(pLabel);
        if (strShown == pLabel->text()) {
            return false; // fits as it is: the label draws itself
        }
        QPainter painter(pLabel);
        pLabel->style()->drawItemText(&painter, pLabel->contentsRect(), pLabel->alignment(),
                                      pLabel->palette(), pLabel->isEnabled(), strShown,
                                      pLabel->foregroundRole());
        // Stops the label's own painting, which would draw the uncut text over this one.
        return true;
    }
    if (pEvent->type() == QEvent::ToolTip && pWatched == m_pClient) {
        auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        const QString strTip = TipAt(pHelp->pos());
        if (!strTip.isEmpty()) {
            // As plain text: a label is never read as markup.
            QToolTip::showText(pHelp->globalPos(), PlainTip(strTip), m_pClient);
            return true;
        }
    }
    return QObject::eventFilter(pWatched, pEvent);
}
