#pragma once

// Clears what Quillet copied: a set time after the copy, and on demand (lock, end of run,
// the menu entry). It clears the clipboard, and the selection, only while each still holds
// exactly what this program put there: a value the user copied since, from anywhere, is
// never touched. It keeps a digest of the value copied, not the value.

#include "framework/services.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class CClipboardGuard {
public:
    // onCountdown is called whenever the seconds left change (started, each second, ended).
    explicit CClipboardGuard(std::function<void()> onCountdown = {});
    ~CClipboardGuard();
    CClipboardGuard(const CClipboardGuard&) = delete;
    CClipboardGuard& operator=(const CClipboardGuard&) = delete;

    // Seconds from a copy to its clearing; 0: only cleared on demand.
    void SetDelay(int nSeconds);
    // Puts the text on the clipboard and starts the countdown. False when the clipboard
    // refused it.
    bool Copy(const QString& strText);
    // Clears now whichever of the clipboard and the selection still holds the value copied,
    // and ends the countdown.
    void ClearNow();
    // Seconds until the clearing, rounded up; -1 when none is pending.
    int SecondsLeft() const;

private:
    bool HoldsCopiedValue(EClipboardMode mode) const;
    void StopCountdown();

    std::function<void()> m_onCountdown;
    int m_nDelaySeconds = 0;
    QByteArray m_digest; // SHA-256 of the value copied; empty: nothing of ours
    std::unique_ptr<ITimer> m_pClear;
    std::unique_ptr<ITimer> m_pTick;
};
