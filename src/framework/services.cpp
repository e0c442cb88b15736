/*
 * Gives the program its access to the desktop: clipboard, opener, file chooser, help, tray icon,
 * HTTP and time. The accessors return the replacement pointer if one is set, else a real Qt-backed
 * object built on first use and shared from then on; tray icons and timers are instead created per
 * call and owned by the caller. The file chooser registers as a modal run and the HTTP client
 * remembers its running request, so that both can be ended from outside while they block. Help
 * falls back to a message box when its page cannot be opened.
 */
#include "framework/services.h"

#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "framework/frameworktexts.h"
#include "framework/httpget.h"
#include "framework/messagebox.h"
#include "framework/modalruns.h"
#include "framework/resourcetypes.h"
#include "framework/windowstyle.h"
#include "platform/installlayout.h"

namespace {

class CRealClipboard : public IClipboard {
public:
    bool SetText(const QString& str) override {
        QClipboard* pClipboard = QGuiApplication::clipboard();
        if (!pClipboard)
            return false;
        // No delete is needed: setMimeData hands the object over to the clipboard.
        auto* pMime = new QMimeData;
        pMime->setText(str);
        // Asks clipboard managers (Klipper and others) not to keep the value in their history.
        pMime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        pClipboard->setMimeData(pMime);
        return true;
    }
    bool Supports(EClipboardMode mode) override {
        QClipboard* pClipboard = QGuiApplication::clipboard();
        // The ordinary clipboard counts as supported wherever Qt has a clipboard object; only the
        // selection depends on the platform. The methods below ask this first, so a missing
        // selection reads as not owned and empty, and clearing it does nothing.
        return pClipboard && (mode == EClipboardMode::Clipboard || pClipboard->supportsSelection());
    }
    bool Owns(EClipboardMode mode) override {
        QClipboard* pClipboard = QGuiApplication::clipboard();
        if (!pClipboard || !Supports(mode))
            return false;
        return mode == EClipboardMode::Clipboard ? pClipboard->ownsClipboard()
                                                 : pClipboard->ownsSelection();
    }
    QString Text(EClipboardMode mode) override {
        QClipboard* pClipboard = QGuiApplication::clipboard();
        if (!pClipboard || !Supports(mode))
            return {};
        return pClipboard->text(ModeOf(mode));
    }
    void Clear(EClipboardMode mode) override {
        QClipboard* pClipboard = QGuiApplication::clipboard();
        if (pClipboard && Supports(mode))
            pClipboard->clear(ModeOf(mode));
    }

private:
    static QClipboard::Mode ModeOf(EClipboardMode mode) {
        return mode == EClipboardMode::Clipboard ? QClipboard::Clipboard : QClipboard::Selection;
    }
};

class CRealShellOpener : public IShellOpener {
public:
    bool Open(const QString& strTarget) override {
        const QUrl url = TargetToUrl(strTarget);
        // TargetToUrl gives an invalid URL for text it cannot place, so such a target never
        // reaches the desktop.
        if (!url.isValid() || url.isEmpty())
            return false;
        return QDesktopServices::openUrl(url);
    }
};

class CRealFileChooser : public IFileChooser {
public:
    bool ChooseOpenFile(QWidget* pParent, const QString& strInitialDir, QString& strPath) override {
        QFileDialog dlg(pParent, QString(), strInitialDir);
        SetUpOpenFileDialog(dlg);
        // Declared after dlg and so destroyed before it: the run leaves the list while the dialog
        // its callback refers to still exists. Rejecting makes exec return something other than
        // Accepted, so a cancelled run takes the same path as the user's own cancel.
        const CModalRun run(&dlg, [&dlg] { dlg.reject(); });
        // IsCancelled comes first, so a run cancelled as it began never shows the dialog. strPath
        // is left untouched whenever the result is false.
        if (run.IsCancelled() || dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return false;
        strPath = QDir::toNativeSeparators(dlg.selectedFiles().constFirst());
        return true;
    }
};

class CRealHelpViewer : public IHelpViewer {
public:
    bool ShowHelp(int nContextId) override {
        const QString strPath = HelpPagePath(nContextId);
        // Checked here because openUrl reports only whether the request was handed over, not
        // whether the page could be shown; a false result lets LaunchHelp tell the user.
        if (!QFileInfo(strPath).isFile())
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(strPath));
    }
};

class CRealTrayIcon : public ITrayIcon {
public:
    ~CRealTrayIcon() override { Remove(); }
    bool IsAvailable() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void Add(const QIcon& icon, const QString& strTip, MouseCallback onMouse) override {
        // At most one icon exists per object: a second Add replaces the first, together with its
        // callback.
        Remove();
        m_pIcon = std::make_unique<QSystemTrayIcon>(icon);
        m_pIcon->setToolTip(strTip);
        QObject::connect(m_pIcon.get(), &QSystemTrayIcon::activated,
                         [onMouse](QSystemTrayIcon::ActivationReason reason) {
                             int nMessage = 0;
                             // Qt reports whole activations rather than single button events, so
                             // each one is passed on as one mouse message: a Trigger arrives as
                             // WM_LBUTTONDOWN with no WM_LBUTTONUP after it. Other reasons, such
                             // as a middle click, are dropped.
                             switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 nMessage = WM_LBUTTONDOWN;
                                 break;
                             case QSystemTrayIcon::Context:
                                 nMessage = WM_RBUTTONDOWN;
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 nMessage = WM_LBUTTONDBLCLK;
                                 break;
                             default:
                                 return;
                             }
                             if (onMouse)
                                 onMouse(nMessage, QCursor::pos());
                         });
        m_pIcon->show();
    }
    void Remove() override { m_pIcon.reset(); }
    void SetTip(const QString& strTip) override {
        if (m_pIcon)
            m_pIcon->setToolTip(strTip);
    }
    void ShowPopup(QMenu* pMenu, QPoint pt) override {
        if (pMenu)
            pMenu->exec(pt);
    }

private:
    std::unique_ptr<QSystemTrayIcon> m_pIcon;
};

class CRealHttpClient : public IHttpClient {
public:
    EHttpResult Request(const QUrl& url, const QString& strUserAgent, int nTimeoutMs, int& nStatus,
                        QByteArray& body, QString& strError) override {
        const QString strScheme = url.scheme().toLower();
        // Turned down before any request object is made, so a file: URL or one without a host
        // fails at once with a text that names the URL.
        if (!url.isValid() || url.host().isEmpty() ||
            (strScheme != QLatin1String("http") && strScheme != QLatin1String("https"))) {
            strError = FrameworkTexts().strHttpBadUrl.arg(url.toDisplayString());
            return EHttpResult::Failed;
        }
        CHttpGet get(url, strUserAgent, nTimeoutMs);
        // Requests can nest, as Run blocks while events are still handled. If B starts during A,
        // m_pRunning points to B and goes back to A when B returns; Cancel therefore reaches the
        // innermost one. The pointer refers to a local, so it must be put back before this method
        // returns.
        CHttpGet* pOuter = std::exchange(m_pRunning, &get);
        const EHttpResult result = get.Run();
        m_pRunning = pOuter;
        // Outputs are written only for the matching result: status and body for Replied, the error
        // text for Failed. Cancelled leaves all three as the caller had them.
        if (result == EHttpResult::Replied) {
            nStatus = get.m_nStatus;
            body = get.m_body;
        } else if (result == EHttpResult::Failed) {
            strError = get.m_strError;
        }
        return result;
    }
    void Cancel() override {
        if (m_pRunning)
            m_pRunning->Cancel();
    }

private:
    CHttpGet* m_pRunning = nullptr;
};

// One object per type T, built at the first call, so a real service that is always replaced is
// never constructed.
template <class T> T& RealInstance() {
    static T instance;
    return instance;
}

// Replacements, not owned here: whoever sets one must keep it alive until it is reset. Null
// selects the real object.
IClipboard* g_pClipboard = nullptr;
IShellOpener* g_pShellOpener = nullptr;
IFileChooser* g_pFileChooser = nullptr;
IHelpViewer* g_pHelpViewer = nullptr;
IHttpClient* g_pHttpClient = nullptr;

TrayIconFactory& Factory() {
    static TrayIconFactory factory;
    return factory;
}

} // namespace

// The pointer is read at every call, so a reference kept from an earlier call does not follow a
// later SetClipboard. The other accessors work the same way.
IClipboard& Clipboard() {
    return g_pClipboard ? *g_pClipboard : RealInstance<CRealClipboard>();
}
void SetClipboard(IClipboard* pClipboard) {
    g_pClipboard = pClipboard;
}

IShellOpener& ShellOpener() {
    return g_pShellOpener ? *g_pShellOpener : RealInstance<CRealShellOpener>();
}
void SetShellOpener(IShellOpener* pOpener) {
    g_pShellOpener = pOpener;
}

// The order of the tests decides ambiguous text: an existing absolute path, then a scheme, then a
// dotted host name, then a relative path. Surrounding blanks are dropped first, and text that fits
// none gives an invalid URL.
QUrl TargetToUrl(const QString& strTarget) {
    const QString str = strTarget.trimmed();
    if (str.isEmpty())
        return QUrl();
    const QFileInfo info(str);
    if (info.isAbsolute() && info.exists())
        return QUrl::fromLocalFile(info.absoluteFilePath());
    // A scheme of two letters or more ("C:" is a drive, not a scheme).
    static const QRegularExpression reScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (reScheme.match(str).hasMatch()) {
        const QUrl url(str, QUrl::TolerantMode);
        return url.isValid() ? url : QUrl();
    }
    // A bare host name, possibly with a path: "www.example.com/page".
    static const QRegularExpression reHost(
        QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+(:[0-9]+)?([/?#]\\S*)?$"));
    if (reHost.match(str).hasMatch()) {
        const QUrl url(QStringLiteral("http://") + str, QUrl::TolerantMode);
        return url.isValid() ? url : QUrl();
    }
    if (info.exists())
        return QUrl::fromLocalFile(info.absoluteFilePath());
    return QUrl();
}

void SetUpOpenFileDialog(QFileDialog& dlg) {
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // "*" takes every file, with or without a dot in its name.
    dlg.setNameFilter(FrameworkTexts().strFileFilterAll);
    PrepareModalRun(&dlg);
}

IFileChooser& FileChooser() {
    return g_pFileChooser ? *g_pFileChooser : RealInstance<CRealFileChooser>();
}
void SetFileChooser(IFileChooser* pChooser) {
    g_pFileChooser = pChooser;
}

IHelpViewer& HelpViewer() {
    return g_pHelpViewer ? *g_pHelpViewer : RealInstance<CRealHelpViewer>();
}
void SetHelpViewer(IHelpViewer* pViewer) {
    g_pHelpViewer = pViewer;
}

QString HelpPagePath(int nContextId) {
    // The folder comes as bytes in a std::string, and decodeName turns them into text by Qt's rule
    // for file names. Context 12 gives "/12.html" below that folder; whether the page exists is
    // left to the viewer.
    const QString strFolder = QFile::decodeName(
        QByteArray::fromStdString(CInstallLayout::OfThisProcess().GetHelpFolder()));
    return strFolder + QStringLiteral("/%1.html").arg(nContextId);
}

bool LaunchHelp(int nContextId) {
    if (HelpViewer().ShowHelp(nContextId))
        return true;
    // The box is modal, so false is returned only after it has been answered or closed.
    AfxMessageBox(FrameworkTexts().strHelpFailed, MB_OK | MB_ICONWARNING);
    return false;
}

std::unique_ptr<ITrayIcon> CreateTrayIcon() {
    // A new icon for each call, in contrast to the shared services; setting another factory does
    // not affect icons already handed out.
    if (Factory())
        return Factory()();
    return std::make_unique<CRealTrayIcon>();
}
void SetTrayIconFactory(TrayIconFactory factory) {
    Factory() = std::move(factory);
}

IHttpClient& HttpClient() {
    return g_pHttpClient ? *g_pHttpClient : RealInstance<CRealHttpClient>();
}
void SetHttpClient(IHttpClient* pClient) {
    g_pHttpClient = pClient;
}

namespace {

class CRealTimer : public ITimer {
public:
    CRealTimer(ETimerMode mode, Callback onTimeout) : m_onTimeout(std::move(onTimeout)) {
        m_timer.setSingleShot(mode == ETimerMode::SingleShot);
        // The lambda's use of this is sound because m_timer is a member: the connection ends with
        // the timer, and so with this object.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // A copy: the callback may destroy this timer.
            const Callback call = m_onTimeout;
            if (call)
                call();
        });
    }
    void Start(int nMs) override {
        // A repeating timer at 0 ms would fire on every pass of the event loop, hence the floor of
        // 1. Start(-5) becomes 0 for a single shot and 1 for a repeating timer.
        const int nFloor = m_timer.isSingleShot() ? 0 : 1;
        m_timer.start(std::max(nMs, nFloor));
    }
    void Stop() override { m_timer.stop(); }
    bool IsActive() const override { return m_timer.isActive(); }
    // Relies on QTimer's own convention, which is the interface's too: -1 when inactive, 0 when
    // overdue.
    qint64 RemainingMs() const override { return m_timer.remainingTime(); }

private:
    QTimer m_timer;
    Callback m_onTimeout;
};

class CRealClock : public IClock {
public:
    // Monotonic time counts from here, the first use of the real clock, so its values only make
    // sense as differences.
    CRealClock() { m_elapsed.start(); }
    qint64 MonotonicMs() override { return m_elapsed.elapsed(); }
    qint64 WallClockMs() override { return QDateTime::currentMSecsSinceEpoch(); }
    std::unique_ptr<ITimer> CreateTimer(ETimerMode mode, ITimer::Callback onTimeout) override {
        return std::make_unique<CRealTimer>(mode, std::move(onTimeout));
    }

private:
    QElapsedTimer m_elapsed;
};

IClock* g_pClock = nullptr;

} // namespace

IClock& Clock() {
    return g_pClock ? *g_pClock : RealInstance<CRealClock>();
}
void SetClock(IClock* pClock) {
    // Only later Clock() calls see the change; timers already created stay with the clock that
    // made them.
    g_pClock = pClock;
}
