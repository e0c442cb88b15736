// Window behaviours driven by the settings (always on top, taskbar button, translucency
// while inactive), the notification-area icon with its menu, the settings command, and
// asking for the master key again.

#include "mainwnd/maindialog.h"

#include "app/appsetting.h"
#include "app/dialogadvanced.h"
#include "app/dialogsetting.h"
#include "app/dialogsuperpassword.h"
#include "app/keychartext.h"
#include "app/secrettext.h"
#include "app/settingstext.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "framework/windowstyle.h"
#include "mainwnd/windowjournal.h"
#include "protect/storekeycheck.h"
#include "res/resourceids.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <cstdint>
#include <optional>

namespace {

// Qt keeps the opacity as a whole 0..255 value computed with truncation; aim at the
// middle of the step so that the byte given is the byte kept.
qreal OpacityLevel(int nByte) {
    return nByte >= 255 ? 1.0 : (nByte + 0.5) / 255.0;
}

SScreenArea AreaOf(const QScreen& screen) {
    return {screen.name(), screen.geometry(), screen.availableGeometry()};
}

} // namespace

int CMainDialog::InactiveOpacity(int nAlfa) {
    // Integer arithmetic truncating toward zero, kept to the low 8 bits, whatever the
    // settings file held.
    const std::int64_t nValue = std::int64_t(nAlfa) * 255 / 100;
    return int(std::uint64_t(nValue) & 0xFF);
}

void CMainDialog::OnActivate(bool bActive) {
    if (bActive) {
        setWindowOpacity(1.0);
        // Window managers read the taskbar state of a new window as they take it over and
        // may miss what was set just before it was mapped; once it is active it is theirs,
        // and a change request is honoured.
        SetTaskbarButton(this, m_settings.TaskBar != 0);
    } else if (m_settings.HalfTone != 0) {
        setWindowOpacity(OpacityLevel(InactiveOpacity(m_settings.Alfa)));
    }
}

void CMainDialog::changeEvent(QEvent* pEvent) {
    CDialogBase::changeEvent(pEvent);
    if (pEvent->type() == QEvent::ActivationChange) {
        OnActivate(isActiveWindow());
    }
}

void CMainDialog::ApplyWindowSettings() {
    SetTaskbarButton(this, m_settings.TaskBar != 0);
    SetStayOnTop(this, m_settings.TopMost != 0);
}

void CMainDialog::OnTrayMouse(int nMouseMessage, QPoint ptCursor) {
    if (nMouseMessage == WM_LBUTTONDOWN) {
        OnShowMainWindow();
    } else if (nMouseMessage == WM_RBUTTONDOWN) {
        raise();
        activateWindow();
        QPointer<QMenu> pMenu = CreatePopupMenu(IDR_TRAYMENU, 0, this);
        if (pMenu && m_nid) {
            m_nid->ShowPopup(pMenu, ptCursor);
        }
        if (pMenu) {
            pMenu->deleteLater();
        }
    }
}

void CMainDialog::OnShowMainWindow() {
    // A machine that slept past the idle time locks before it shows anything.
    CheckIdle();
    if (!isVisible()) {
        if (m_settings.Asked != 0 || m_bAskKeyOnShow) {
            if (!AskMasterKey() || IsEnded()) {
                return; // the run ended, or a guard locked, while the key was asked for
            }
            m_bAskKeyOnShow = false;
        }
        m_nLastInputMs = Clock().WallClockMs();
        ShowAtRememberedPlace();
        ShowSelection(true); // deciphered with the key in force now
    }
    raise();
    activateWindow();
}

void CMainDialog::RememberPlace() {
    if (!isVisible()) {
        return; // hidden already: the place it hid at stays
    }
    const QScreen* pScreen = screen();
    if (pScreen == nullptr) {
        m_hiddenPlace.reset();
        return;
    }
    m_hiddenPlace = WindowPlaceOn(AreaOf(*pScreen), frameGeometry(), geometry());
}

void CMainDialog::ShowAtRememberedPlace() {
    std::vector<SScreenArea> screens;
    for (const QScreen* pScreen : QGuiApplication::screens()) {
        screens.push_back(AreaOf(*pScreen));
    }
    const std::optional<QPoint> pt =
        m_hiddenPlace ? ReturnPosition(*m_hiddenPlace, screens) : std::nullopt;
    // A dialog that was not placed by the program is centred each time it is shown; a
    // place the user gave it by moving it is the window system's, which Qt does not count.
    if (pt) {
        move(*pt);
    } else {
        setAttribute(Qt::WA_Moved, false);
    }
    show();
}

bool CMainDialog::AskMasterKey() {
    CDialogSuperPassword dlg(this);
    const bool bSealed = m_PasswordFile.IsSealed();
    if (bSealed) {
        // The key is derived while the prompt still shows, saying so.
        dlg.SetSlowCheck(LoadString(IDS_KEY_BEING_CHECKED), [this](const QString& strKey) {
            CCipherKey scratch;
            return SetMasterKeyFromText(scratch, strKey) == -1 && IsSealedStoreKey(strKey);
        });
    }
    bool bSet = false;
    for (;;) {
        if (dlg.DoModal() != IDOK) {
            // Only a guard's lock ends the prompt without OK: no key is taken.
            break;
        }
        if (IsEnded()) {
            // The session ended meanwhile (the store is saved): asking on would never end,
            // as no prompt can run any more.
            break;
        }
        CCipherKey typed;
        if (const int nBad = SetMasterKeyFromText(typed, dlg.m_strKey); nBad != -1) {
            // The prompt comes back with the refused text, to be corrected.
            AfxMessageBox(BadMasterKeyText(dlg.m_strKey, nBad), MB_OK, this);
            continue;
        }
        if (AcceptTypedKey(typed, dlg.m_strKey,
                           bSealed ? std::optional<bool>(dlg.IsKeyChecked()) : std::nullopt)) {
            m_CipherKey = typed;
            bSet = true;
            m_bKeyForgotten = false;
            break;
        }
        // Another key is to be typed: the prompt comes back empty.
        WipeSecret(dlg.m_strKey);
    }
    WipeSecret(dlg.m_strKey);
    return bSet;
}

bool CMainDialog::AcceptTypedKey(const CCipherKey& typed, const QString& strKey,
                                 std::optional<bool> sealedKeyChecked) {
    if (m_PasswordFile.IsLockedSealed()) {
        return ReopenLockedStore(strKey); // the store tells its own key
    }
    if (m_PasswordFile.IsSealed()) {
        // The store tells its own key: nothing else is taken. It is open, its key held in
        // memory: a key that is not that one is a wrong key, not a damaged file.
        if (sealedKeyChecked ? *sealedKeyChecked : IsSealedStoreKey(strKey)) {
            return true;
        }
        AfxMessageBox(LoadString(IDS_OPEN_STORE_WRONG_KEY), MB_OK | MB_ICONWARNING, this);
        return false;
    }
    return ConfirmKeyForStore(typed);
}

bool CMainDialog::ConfirmKeyForStore(const CCipherKey& key) {
    const SStoreKeyCheck check = CheckStoreKey(key, m_PasswordFile.m_data);
    if (check.m_nMismatched == 0) {
        return true;
    }
    const QString strText =
        LoadString(IDS_KEY_MISMATCH)
            .arg(QString::number(check.m_nMismatched), QString::number(check.m_nChecked),
                 QString::fromStdU16String(check.m_strFirstPath));
    return AfxMessageBox(strText, MB_YESNO | MB_ICONWARNING, this) != IDYES;
}

void CMainDialog::ForgetMasterKey() {
    if (m_pJournal != nullptr) {
        m_pJournal->WriteBeforeTheKeyGoes();
    }
    m_CipherKey.Clear();
    m_bKeyForgotten = true;
    ForgetPanelSecrets();
    if (m_PasswordFile.IsSealed() && !m_PasswordFile.IsLockedSealed()) {
        LockSealedStore();
    }
}

void CMainDialog::OnResetMasterKey() {
    if (!AskMasterKey()) {
        return; // a guard locks the window; the key stays as it was until then
    }
    ShowSelection(true);
}

void CMainDialog::OnSettings() {
    // Take in what the panel holds first: the redisplay below shows the members, and
    // text typed in edit mode would be lost otherwise.
    UpdateData(true);

    CDialogSetting dlg(m_settings, this);
    if (dlg.DoModal() != IDOK) {
        return;
    }
    m_settings.CopyValuesFrom(dlg.GetSetting());
    ApplyWindowSettings();
    ShowSelection(false);
    SaveSettings();
}

void CMainDialog::OnAdvancedSettings() {
    CDialogAdvanced dlg(m_settings, this);
    dlg.m_bSealStore = m_PasswordFile.IsSealed() ? 1 : 0;
    if (dlg.DoModal() != IDOK) {
        return;
    }
    m_settings.CopyValuesFrom(dlg.GetSetting());
    ApplyGuardSettings();
    SaveSettings();
    // Sealing is the store's, from its next save on; it asks for what it needs itself.
    if ((dlg.m_bSealStore != 0) != m_PasswordFile.IsSealed()) {
        if (dlg.m_bSealStore != 0) {
            TurnSealingOn(); // says so itself when sealing is not on
        } else {
            TurnSealingOff();
        }
    }
}

void CMainDialog::SaveSettings() {
    if (!m_settings.Save()) {
        // The settings stay in force for this run; say that they will not come back.
        AfxMessageBox(SettingsSaveFailedText(m_settings), MB_OK | MB_ICONWARNING, this);
    } else if (!m_settings.GetConflictCopy().empty()) {
        // Another program's settings file was kept aside before this one replaced it.
        AfxMessageBox(SettingsConflictText(m_settings), MB_OK | MB_ICONINFORMATION, this);
    }
}
