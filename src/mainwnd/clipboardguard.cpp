/*
 * Puts text on the clipboard and takes it back after a delay, recognising it later by a SHA-256
 * digest. Copy stores the digest and starts a single-shot clearing timer and a one-second tick for
 * the callback; ClearNow empties the modes that still hold that text, then forgets the digest and
 * stops both timers.
 */
#include "mainwnd/clipboardguard.h"

#include <QCryptographicHash>

namespace {

QByteArray Digest(const QString& str) {
    QByteArray utf8 = str.toUtf8();
    QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256);
    utf8.fill('\0');
    return digest;
}

constexpr EClipboardMode kModes[] = {EClipboardMode::Clipboard, EClipboardMode::Selection};

} // namespace

CClipboardGuard::CClipboardGuard(std::function<void()> onCountdown)
    : m_onCountdown(std::move(onCountdown)) {}

CClipboardGuard::~CClipboardGuard() = default;

void CClipboardGuard::SetDelay(int nSeconds) {
    // Zero or less means no timed clearing; a new positive delay counts from the next Copy.
    m_nDelaySeconds = nSeconds < 0 ? 0 : nSeconds;
    if (m_nDelaySeconds == 0) {
        StopCountdown(); // a pending clearing is dropped with the setting
    }
}

bool CClipboardGuard::Copy(const QString& strText) {
    // On failure the earlier digest and countdown stay as they were.
    if (!Clipboard().SetText(strText)) {
        return false;
    }
    m_digest = Digest(strText);
    if (m_nDelaySeconds > 0) {
        // Both timers are created together, so StopCountdown tests m_pClear alone before using
        // either.
        if (!m_pClear) {
            m_pClear = Clock().CreateTimer(ETimerMode::SingleShot, [this] { ClearNow(); });
            m_pTick = Clock().CreateTimer(ETimerMode::Repeating, [this] {
                if (m_onCountdown) {
                    m_onCountdown();
                }
            });
        }
        m_pClear->Start(m_nDelaySeconds * 1000);
        m_pTick->Start(1000);
    }
    if (m_onCountdown) {
        m_onCountdown();
    }
    return true;
}

bool CClipboardGuard::HoldsCopiedValue(EClipboardMode mode) const {
    IClipboard& clipboard = Clipboard();
    // Ownership is checked before reading, so text another program put there is neither read nor
    // cleared.
    if (m_digest.isEmpty() || !clipboard.Supports(mode) || !clipboard.Owns(mode)) {
        return false;
    }
    QString strHeld = clipboard.Text(mode);
    const bool bSame = Digest(strHeld) == m_digest;
    strHeld.fill(QChar(0));
    return bSame;
}

void CClipboardGuard::ClearNow() {
    for (EClipboardMode mode : kModes) {
        if (HoldsCopiedValue(mode)) {
            Clipboard().Clear(mode);
        }
    }
    m_digest.clear();
    StopCountdown();
}

void CClipboardGuard::StopCountdown() {
    // Called from the clearing's own timer, that one is no longer active; the countdown's is.
    const bool bWasPending = m_pClear && (m_pClear->IsActive() || m_pTick->IsActive());
    if (m_pClear) {
        m_pClear->Stop();
        m_pTick->Stop();
    }
    // The callback runs after both stops, so SecondsLeft() already gives -1 in it.
    if (bWasPending && m_onCountdown) {
        m_onCountdown();
    }
}

int CClipboardGuard::SecondsLeft() const {
    if (!m_pClear || !m_pClear->IsActive()) {
        return -1;
    }
    // Rounds up: 9001 ms left gives 10, 9000 gives 9.
    return int((m_pClear->RemainingMs() + 999) / 1000);
}
