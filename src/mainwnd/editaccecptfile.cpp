#include "mainwnd/editaccecptfile.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <limits>

CEditAccecptFile::CEditAccecptFile(QWidget* pParent) : QLineEdit(pParent) {
    // Qt would cut the text to 32,767 characters; an address from the store or a dropped
    // path stays whole.
    setMaxLength(std::numeric_limits<int>::max());
    // Drops are switched on with the panel's edit mode.
    setAcceptDrops(false);
}

QString CEditAccecptFile::SingleDroppedFile(const QMimeData* pData) {
    if (!pData || !pData->hasUrls()) {
        return QString();
    }
    const QList<QUrl> urls = pData->urls();
    // Anything but a local file counts as one more entry: a drop of a file and a web
    // address is as ambiguous as two files.
    if (urls.size() != 1 || !urls.first().isLocalFile()) {
        return QString();
    }
    return urls.first().toLocalFile();
}

void CEditAccecptFile::dragEnterEvent(QDragEnterEvent* pEvent) {
    if (pEvent->mimeData()->hasUrls()) {
        pEvent->acceptProposedAction();
        return;
    }
    QLineEdit::dragEnterEvent(pEvent);
}

void CEditAccecptFile::dragMoveEvent(QDragMoveEvent* pEvent) {
    if (pEvent->mimeData()->hasUrls()) {
        pEvent->acceptProposedAction();
        return;
    }
    QLineEdit::dragMoveEvent(pEvent);
}

void CEditAccecptFile::dropEvent(QDropEvent* pEvent) {
    if (!pEvent->mimeData()->hasUrls()) {
        QLineEdit::dropEvent(pEvent); // dragged text, as any edit takes it
        return;
    }
    pEvent->acceptProposedAction();
    if (isReadOnly()) {
        return;
    }
    const QString strPath = SingleDroppedFile(pEvent->mimeData());
    if (!strPath.isEmpty()) {
        // As the user's own edit: the panel reads it at its next commit.
        setText(strPath);
        emit textEdited(strPath);
    }
}
