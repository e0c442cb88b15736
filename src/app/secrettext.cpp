#include "app/secrettext.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// Undo steps written over when a key edit is emptied: each typed or removed character
// is one step, and the steps are stored in order from the first; a key typed, corrected
// and typed again stays well below this.
constexpr int kHistoryOverwrite = 1024;

} // namespace

void WipeLineEdit(QLineEdit* pEdit) {
    if (pEdit == nullptr) {
        return;
    }
    // Nobody is told of the text's comings and goings: they are not the user's edits.
    const QSignalBlocker blocker(pEdit);
    // The edit's own buffer, shared with this copy (and perhaps its display), is zeroed
    // once the edit has let go of it; a copy that someone else still holds is theirs.
    QString strText = pEdit->text();
    pEdit->setText(QString()); // clears the undo history's steps
    WipeSecret(strText);
    // Clearing the history keeps its storage, the characters in it: filler steps are
    // written over them from the first, then cleared again.
    pEdit->insert(QString(kHistoryOverwrite, QChar(u'0')));
    pEdit->setText(QString());
}
