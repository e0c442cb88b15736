#pragma once

// The address box of the detail panel: an edit that takes the path of one file dropped on
// it as its whole text. It takes drops only while the panel lets it (edit mode).

#include <QLineEdit>

class QMimeData;

class CEditAccecptFile : public QLineEdit {
    Q_OBJECT

public:
    explicit CEditAccecptFile(QWidget* pParent = nullptr);

    // The path of the one local file the data carries; empty when it carries anything else
    // (no URL, more than one, or one that is not a local file).
    static QString SingleDroppedFile(const QMimeData* pData);

protected:
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;
};
