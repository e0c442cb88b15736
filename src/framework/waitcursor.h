#pragma once

// The wait cursor over the whole application while a long step runs on the GUI thread
// (a sealed store's key derivation takes about half a second); the cursor before it comes
// back when the object goes, whatever way the step ends.
#include <QApplication>
#include <QCursor>

class CWaitCursor {
public:
    CWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
