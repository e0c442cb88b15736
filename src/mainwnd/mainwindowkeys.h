#pragma once

// The main window's keyboard access beyond its controls: F10, and Alt pressed and released
// alone, open the menu bar (its first popup, from which Left and Right go on to the
// others); Ctrl+F runs the find command, F3 and Shift+F3 the commands that step through the
// find's matches. The keys are watched for every widget of the window, whichever has the
// focus, and only while the window itself takes keys (not under one of its modal dialogs
// or an open menu, which get the keys themselves).

#include <QObject>

class CDialogBase;

class CMainWindowKeys : public QObject {
    Q_OBJECT

public:
    // Watches the keys of the window; ids of the commands the find keys run.
    CMainWindowKeys(CDialogBase& window, int nFindCommand, int nNextCommand, int nPreviousCommand);
    ~CMainWindowKeys() override;

    // Opens the menu bar's first popup.
    void OpenMenuBar();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    bool IsInWindow(QObject* pObject) const;

    CDialogBase& m_window;
    int m_nFindCommand;
    int m_nNextCommand;
    int m_nPreviousCommand;
    bool m_bAltAlone = false; // Alt is down and nothing else happened since
};
