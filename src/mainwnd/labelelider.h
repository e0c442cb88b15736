#pragma once

// The detail panel's label statics in view mode, one line each: a label longer than its box
// is cut with "…" at its end, and the whole label shows as a tip while the mouse is over it;
// control characters show as marks (mainwnd/visibletext.h). The statics keep their text: only
// what is drawn changes.

#include <QObject>
#include <QString>
#include <vector>

class QLabel;
class QPoint;
class QWidget;

class CLabelElider : public QObject {
    Q_OBJECT

public:
    // Watches the labels, children of pClient (which receives their tips: a static lets the
    // mouse through to it).
    CLabelElider(QWidget* pClient, std::vector<QLabel*> labels);
    ~CLabelElider() override;

    // The text the label shows: one line, cut to its width with "…".
    static QString DisplayedText(const QLabel* pLabel);
    // The whole label, for the tip over the point of the client area; empty where no label
    // shown there is cut.
    QString TipAt(const QPoint& ptClient) const;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QWidget* m_pClient;
    std::vector<QLabel*> m_labels;
};
