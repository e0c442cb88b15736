#pragma once

// Recording fakes of the services, for tests. Install with the Set...() functions (or
// CFakeServices, which installs them all) and reset with CTestHooksGuard.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "framework/services.h"
#include "framework/testhooks.h"

#include "fakeclock.h"

// Resets every hook (modal runs, message boxes and their record, services, tray icon
// factory) when it goes out of scope.
class CTestHooksGuard {
public:
    CTestHooksGuard();
    ~CTestHooksGuard();
    CTestHooksGuard(const CTestHooksGuard&) = delete;
    CTestHooksGuard& operator=(const CTestHooksGuard&) = delete;
};

// What CTestHooksGuard does, also callable directly.
void ResetTestHooks();

// A desktop's clipboard and selection. SetText puts the text on the clipboard as this
// program's; another program's copy is played with OtherProgramSets.
class CFakeClipboard : public IClipboard {
public:
    bool SetText(const QString& str) override;
    bool Supports(EClipboardMode mode) override;
    bool Owns(EClipboardMode mode) override;
    QString Text(EClipboardMode mode) override;
    void Clear(EClipboardMode mode) override;

    // Another program puts the text there: the clipboard is no longer this program's.
    void OtherProgramSets(EClipboardMode mode, const QString& str);
    // This program sets the selection (selecting text in one of its edits does).
    void OwnSelectionSets(const QString& str);

    QStringList m_texts; // every text set, in order
    bool m_bResult = true;
    bool m_bSelectionSupported = true;
    QString m_strHeld[2];           // by mode: what the clipboard holds now
    bool m_bOwned[2] = {};          // by mode: this program put it there
    QList<EClipboardMode> m_clears; // every Clear, in order
};

class CFakeShellOpener : public IShellOpener {
public:
    bool Open(const QString& strTarget) override;
    QStringList m_targets;
    bool m_bResult = true;
};

class CFakeFileChooser : public IFileChooser {
public:
    bool ChooseOpenFile(QWidget* pParent, const QString& strInitialDir, QString& strPath) override;
    QStringList m_initialDirs; // one per call
    QString m_strAnswer;       // the path chosen; empty means cancelled
};

class CFakeHelpViewer : public IHelpViewer {
public:
    bool ShowHelp(int nContextId) override;
    QList<int> m_contexts;
    bool m_bResult = true;
};

class CFakeTrayIcon : public ITrayIcon {
public:
    bool IsAvailable() override { return m_bAvailable; }
    void Add(const QIcon& icon, const QString& strTip, MouseCallback onMouse) override;
    void Remove() override;
    void SetTip(const QString& strTip) override;
    void ShowPopup(QMenu* pMenu, QPoint pt) override;

    // Sends a mouse message as the desktop would; false when no icon is added.
    bool Fire(int nMouseMessage, QPoint pt = QPoint(10, 10));

    bool m_bAvailable = true;
    bool m_bReleased = false; // its user let go of it (factory icons only)
    bool m_bAdded = false;
    int m_nAddCount = 0;
    int m_nRemoveCount = 0;
    QString m_strTip;
    QStringList m_tips; // every tip given after Add, in order
    QIcon m_icon;
    MouseCallback m_onMouse;
    // Popups shown: their action texts (separators as empty strings) and points.
    QList<QStringList> m_popups;
    QList<QPoint> m_popupPoints;
    // When set, called with the menu while it is "open" (e.g. to trigger an action).
    std::function<void(QMenu*)> m_onPopup;
};

// Installs a tray icon factory whose icons are fakes kept here, so a test can inspect
// them even after their user has released them.
class CFakeTrayIconFactory {
public:
    CFakeTrayIconFactory();
    ~CFakeTrayIconFactory();
    CFakeTrayIcon* Last() const { return m_icons.empty() ? nullptr : m_icons.back().get(); }
    int CreatedCount() const { return int(m_icons.size()); }
    std::vector<std::unique_ptr<CFakeTrayIcon>> m_icons;
    bool m_bAvailable = true; // given to each new icon
};

class CFakeHttpClient : public IHttpClient {
public:
    EHttpResult Request(const QUrl& url, const QString& strUserAgent, int nTimeoutMs, int& nStatus,
                        QByteArray& body, QString& strError) override;
    void Cancel() override;
    QStringList m_urls;        // per call
    QStringList m_userAgents;  // per call
    QList<int> m_timeouts;     // per call, in milliseconds
    bool m_bResult = true;     // false: no reply came, m_strError given
    bool m_bCancelled = false; // true: the request ends as cancelled
    int m_nCancels = 0;        // calls of Cancel
    int m_nStatus = 200;
    QByteArray m_reply;
    QString m_strError;
};

// Installs one fake of each service for the life of the object (use with CTestHooksGuard).
class CFakeServices {
public:
    CFakeServices();
    ~CFakeServices();
    CFakeClipboard m_clipboard;
    CFakeShellOpener m_shell;
    CFakeFileChooser m_fileChooser;
    CFakeHelpViewer m_help;
    CFakeHttpClient m_http;
    CFakeClock m_clock;
};
