#pragma once

// The outside world behind small interfaces: a real Qt implementation each, replaceable by
// a recording fake (testservices.h) in tests.

#include <QByteArray>
#include <QIcon>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QFileDialog;
class QMenu;
class QWidget;

// The two clipboards of a desktop: the one of copy and paste, and (X11) the selection that
// selecting text sets and the middle button pastes.
enum class EClipboardMode {
    Clipboard,
    Selection,
};

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Puts the text on the clipboard, marked for clipboard managers as a secret.
    virtual bool SetText(const QString& str) = 0;
    // Whether the desktop has that clipboard at all (the selection: X11 only).
    virtual bool Supports(EClipboardMode mode) = 0;
    // Whether this program is what put the clipboard's content there (and nobody has set
    // it since), and the text it holds, empty when none.
    virtual bool Owns(EClipboardMode mode) = 0;
    virtual QString Text(EClipboardMode mode) = 0;
    // Empties the clipboard.
    virtual void Clear(EClipboardMode mode) = 0;
};
IClipboard& Clipboard();
// nullptr restores the real clipboard. The caller keeps ownership.
void SetClipboard(IClipboard* pClipboard);

class IShellOpener {
public:
    virtual ~IShellOpener() = default;
    // Opens a URL, a file or a bare host name with the desktop's default handler.
    virtual bool Open(const QString& strTarget) = 0;
};
IShellOpener& ShellOpener();
void SetShellOpener(IShellOpener* pOpener);
// How a target is handed to the desktop: a URL with a scheme as is, an existing path as a
// local file, a bare host name as http. Invalid when there is nothing to open.
QUrl TargetToUrl(const QString& strTarget);

class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // Lets the user pick an existing file; false when cancelled.
    virtual bool ChooseOpenFile(QWidget* pParent, const QString& strInitialDir,
                                QString& strPath) = 0;
};
IFileChooser& FileChooser();
void SetFileChooser(IFileChooser* pChooser);
// The real chooser's settings: an existing file, the string table's filter for all files,
// window-modal over its owner.
void SetUpOpenFileDialog(QFileDialog& dlg);

class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    virtual bool ShowHelp(int nContextId) = 0;
};
IHelpViewer& HelpViewer();
void SetHelpViewer(IHelpViewer* pViewer);
// The help page of a context number: <number>.html in the help folder, help/ beside the
// executable or the installed data folder's help/ (CInstallLayout).
QString HelpPagePath(int nContextId);
// Shows the help page, or "Failed to launch help." when that fails.
bool LaunchHelp(int nContextId);

// Mouse messages of the notification-area icon.
enum : int {
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205
};

class ITrayIcon {
public:
    using MouseCallback = std::function<void(int nMouseMessage, QPoint ptCursor)>;
    virtual ~ITrayIcon() = default;
    // Whether the desktop has a notification area at all.
    virtual bool IsAvailable() = 0;
    virtual void Add(const QIcon& icon, const QString& strTip, MouseCallback onMouse) = 0;
    virtual void Remove() = 0;
    // Changes the tip of the icon added.
    virtual void SetTip(const QString& strTip) = 0;
    // Shows the menu at the point and returns when it is closed.
    virtual void ShowPopup(QMenu* pMenu, QPoint pt) = 0;
};
using TrayIconFactory = std::function<std::unique_ptr<ITrayIcon>()>;
std::unique_ptr<ITrayIcon> CreateTrayIcon();
// nullptr restores the real factory.
void SetTrayIconFactory(TrayIconFactory factory);

// How a request ended.
enum class EHttpResult {
    Replied,   // a whole reply came, whatever its status
    Failed,    // no usable reply: strError says why
    Cancelled, // Cancel ended it; nothing is to be shown
};

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    // A plain GET of the URL with the user agent (no other request header: no compression
    // or language is asked for), through the system's proxy settings, following
    // redirections. Blocks until the reply is complete, nTimeoutMs have passed or Cancel
    // is called: windows repaint meanwhile, but no user input reaches them. Replied with
    // the status of the final reply and its body as sent, whatever the status. Failed with
    // strError when no usable reply came: no network, unknown host, refused connection,
    // broken transfer, a reply that is not HTTP, a reply (status line, header fields and
    // body together) larger than kMaxHttpReplyBytes, a compressed body, or no complete reply
    // in time.
    virtual EHttpResult Request(const QUrl& url, const QString& strUserAgent, int nTimeoutMs,
                                int& nStatus, QByteArray& body, QString& strError) = 0;
    // Ends the request that runs now, if any, at once: its Request returns Cancelled. For a
    // close from outside, which must not wait for a server.
    virtual void Cancel() = 0;
};
// The largest reply accepted, everything that arrives counted; a longer one fails the
// request.
constexpr qint64 kMaxHttpReplyBytes = 1 << 20;
IHttpClient& HttpClient();
void SetHttpClient(IHttpClient* pClient);

// Time, and timers that act after some of it has passed. Two clocks: the monotonic one
// counts milliseconds from an arbitrary start and never goes back, and (like the timers,
// which run on it) may not count the time the machine sleeps; the wall clock is the
// calendar time, which jumps when the machine wakes or its clock is set. A delay that
// must hold however long the machine slept (an idle lock after N minutes) keeps its start
// in wall-clock time and checks it from a repeating timer; a short delay of the running
// program (clearing the clipboard after N seconds) is a single-shot timer, whose
// RemainingMs can show a countdown.
class ITimer {
public:
    using Callback = std::function<void()>;
    // Destroying a timer stops it; its callback is never called afterwards.
    virtual ~ITimer() = default;
    // Starts the timer, or starts it again from now when it runs: a single-shot timer calls
    // its callback once, nMs from now; a repeating one every nMs until stopped (a repeating
    // interval below 1 ms is taken as 1 ms). A negative nMs is taken as 0. The real timers
    // are coarse: a firing may come up to 5% of the interval late.
    virtual void Start(int nMs) = 0;
    // Stops the timer; no call of its callback follows. Start starts it again.
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    // Milliseconds until the next call of the callback (0 when that is due now), -1 when
    // the timer is not active.
    virtual qint64 RemainingMs() const = 0;
};

enum class ETimerMode {
    SingleShot, // calls its callback once per Start, then is no longer active
    Repeating,  // calls its callback every interval until stopped or destroyed
};

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic time in milliseconds from an arbitrary start, never decreasing.
    virtual qint64 MonotonicMs() = 0;
    // Wall-clock time in milliseconds since 1970-01-01T00:00:00Z.
    virtual qint64 WallClockMs() = 0;
    // A stopped timer that calls onTimeout on this thread's event loop (the real clock) or
    // as the fake clock is advanced past its deadline. The caller owns it.
    virtual std::unique_ptr<ITimer> CreateTimer(ETimerMode mode, ITimer::Callback onTimeout) = 0;
};
IClock& Clock();
// nullptr restores the real clock. The caller keeps ownership, and destroys the timers it
// created from the clock before the clock itself.
void SetClock(IClock* pClock);
