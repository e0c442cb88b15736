/*
 * Stands in for the desktop services during tests: each fake records what it was called with and
 * answers from public fields that the test sets beforehand. CFakeServices registers the addresses
 * of its own members as the current services, while CFakeTrayIconFactory registers a function that
 * makes icons on demand. Those registrations are shared by the whole program, so the destructors
 * take them back before the fakes are destroyed. ResetTestHooks clears them too, along with the
 * dialog handlers and the recorded messages.
 */
#include "testservices.h"

#include <QAction>
#include <QMenu>

#include "framework/messagebox.h"

void ResetTestHooks() {
    SetModalHandler(nullptr);
    SetPopupMenuHandler(nullptr);
    SetMessageBoxHandler(nullptr);
    ClearRecordedMessages();
    SetClipboard(nullptr);
    SetShellOpener(nullptr);
    SetFileChooser(nullptr);
    SetHelpViewer(nullptr);
    SetHttpClient(nullptr);
    SetClock(nullptr);
    SetTrayIconFactory(nullptr);
}

CTestHooksGuard::CTestHooksGuard() {
    ResetTestHooks();
}

CTestHooksGuard::~CTestHooksGuard() {
    ResetTestHooks();
}

// The text is recorded even when m_bResult is false, but then the held text and its ownership stay
// as they were, as after a failed copy.
bool CFakeClipboard::SetText(const QString& str) {
    m_texts.append(str);
    if (m_bResult) {
        m_strHeld[int(EClipboardMode::Clipboard)] = str;
        m_bOwned[int(EClipboardMode::Clipboard)] = true;
    }
    return m_bResult;
}

bool CFakeClipboard::Supports(EClipboardMode mode) {
    return mode == EClipboardMode::Clipboard || m_bSelectionSupported;
}

bool CFakeClipboard::Owns(EClipboardMode mode) {
    return Supports(mode) && m_bOwned[int(mode)];
}

QString CFakeClipboard::Text(EClipboardMode mode) {
    return Supports(mode) ? m_strHeld[int(mode)] : QString();
}

// Acts and records without asking Owns or Supports, so m_clears also shows a clear made after
// another program took the clipboard.
void CFakeClipboard::Clear(EClipboardMode mode) {
    m_clears.append(mode);
    m_strHeld[int(mode)].clear();
    m_bOwned[int(mode)] = false;
}

void CFakeClipboard::OtherProgramSets(EClipboardMode mode, const QString& str) {
    m_strHeld[int(mode)] = str;
    m_bOwned[int(mode)] = false;
}

void CFakeClipboard::OwnSelectionSets(const QString& str) {
    m_strHeld[int(EClipboardMode::Selection)] = str;
    m_bOwned[int(EClipboardMode::Selection)] = true;
}

bool CFakeShellOpener::Open(const QString& strTarget) {
    m_targets.append(strTarget);
    return m_bResult;
}

// On a cancel strPath keeps the caller's value.
bool CFakeFileChooser::ChooseOpenFile(QWidget*, const QString& strInitialDir, QString& strPath) {
    m_initialDirs.append(strInitialDir);
    if (m_strAnswer.isEmpty())
        return false;
    strPath = m_strAnswer;
    return true;
}

bool CFakeHelpViewer::ShowHelp(int nContextId) {
    m_contexts.append(nContextId);
    return m_bResult;
}

void CFakeTrayIcon::Add(const QIcon& icon, const QString& strTip, MouseCallback onMouse) {
    m_bAdded = true;
    ++m_nAddCount;
    m_icon = icon;
    m_strTip = strTip;
    m_onMouse = std::move(onMouse);
}

void CFakeTrayIcon::SetTip(const QString& strTip) {
    m_strTip = strTip;
    m_tips.append(strTip);
}

// Only the removal of an added icon counts: Add, Remove, Remove leaves m_nRemoveCount at 1.
void CFakeTrayIcon::Remove() {
    if (m_bAdded)
        ++m_nRemoveCount;
    m_bAdded = false;
    m_onMouse = nullptr;
}

// A null menu is recorded as an empty list, so m_popups and m_popupPoints stay in step. The texts
// are taken before m_onPopup runs, since an action it triggers may change the menu.
void CFakeTrayIcon::ShowPopup(QMenu* pMenu, QPoint pt) {
    QStringList texts;
    if (pMenu)
        for (QAction* pAction : pMenu->actions())
            texts.append(pAction->isSeparator() ? QString() : pAction->text());
    m_popups.append(texts);
    m_popupPoints.append(pt);
    if (m_onPopup && pMenu)
        m_onPopup(pMenu);
}

bool CFakeTrayIcon::Fire(int nMouseMessage, QPoint pt) {
    if (!m_bAdded || !m_onMouse)
        return false;
    // Remove empties m_onMouse, which would destroy the function while it is still running.
    MouseCallback callback = m_onMouse; // the callback may remove the icon
    callback(nMouseMessage, pt);
    return true;
}

namespace {

// Handed out by the factory: forwards to a fake that the factory keeps.
class CTrayIconProxy : public ITrayIcon {
public:
    explicit CTrayIconProxy(CFakeTrayIcon* pFake) : m_pFake(pFake) {}
    // Only marks the fake, which stays in the factory's m_icons; the factory must therefore
    // outlive the proxies it hands out.
    ~CTrayIconProxy() override { m_pFake->m_bReleased = true; }
    bool IsAvailable() override { return m_pFake->IsAvailable(); }
    void Add(const QIcon& icon, const QString& strTip, MouseCallback onMouse) override {
        m_pFake->Add(icon, strTip, std::move(onMouse));
    }
    void Remove() override { m_pFake->Remove(); }
    void SetTip(const QString& strTip) override { m_pFake->SetTip(strTip); }
    void ShowPopup(QMenu* pMenu, QPoint pt) override { m_pFake->ShowPopup(pMenu, pt); }

private:
    CFakeTrayIcon* m_pFake;
};

} // namespace

CFakeTrayIconFactory::CFakeTrayIconFactory() {
    SetTrayIconFactory([this]() -> std::unique_ptr<ITrayIcon> {
        m_icons.push_back(std::make_unique<CFakeTrayIcon>());
        // Copied at creation: changing the factory's flag later affects only icons made after
        // that.
        m_icons.back()->m_bAvailable = m_bAvailable;
        return std::make_unique<CTrayIconProxy>(m_icons.back().get());
    });
}

CFakeTrayIconFactory::~CFakeTrayIconFactory() {
    SetTrayIconFactory(nullptr);
}

// The call is recorded whatever the outcome, and m_bCancelled takes precedence over m_bResult. A
// failure sets only strError, a reply only nStatus and body; with m_nStatus at 404 the result is
// still Replied.
EHttpResult CFakeHttpClient::Request(const QUrl& url, const QString& strUserAgent, int nTimeoutMs,
                                     int& nStatus, QByteArray& body, QString& strError) {
    m_urls.append(url.toString());
    m_userAgents.append(strUserAgent);
    m_timeouts.append(nTimeoutMs);
    if (m_bCancelled)
        return EHttpResult::Cancelled;
    if (!m_bResult) {
        strError = m_strError;
        return EHttpResult::Failed;
    }
    nStatus = m_nStatus;
    body = m_reply;
    return EHttpResult::Replied;
}

// Only counts; a request ends as cancelled through m_bCancelled, which the test sets itself.
void CFakeHttpClient::Cancel() {
    ++m_nCancels;
}

CFakeServices::CFakeServices() {
    SetClipboard(&m_clipboard);
    SetShellOpener(&m_shell);
    SetFileChooser(&m_fileChooser);
    SetHelpViewer(&m_help);
    SetHttpClient(&m_http);
    SetClock(&m_clock);
}

CFakeServices::~CFakeServices() {
    SetClipboard(nullptr);
    SetShellOpener(nullptr);
    SetFileChooser(nullptr);
    SetHelpViewer(nullptr);
    SetHttpClient(nullptr);
    SetClock(nullptr);
}
