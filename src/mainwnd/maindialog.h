#pragma once

// The main window (IDD_MAIN, menu IDR_MAINMENU): the tree of groups and items, the detail panel
// of the selected node, and everything the user works on for the whole run: the store,
// the master key and the panel's values. It hides in the notification area on its close
// box and saves the store when the user exits; both go through its session
// (windowsession.h), whatever asked for them.

#include "framework/dialogbase.h"
#include "framework/services.h"
#include "mainwnd/clipboardguard.h"
#include "mainwnd/editaccecptfile.h"
#include "mainwnd/ptree.h"
#include "mainwnd/windowplace.h"
#include "mainwnd/windowsession.h"
#include "protect/cipherkey.h"
#include "res/resourceids.h"
#include "store/passwordfile.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAppSetting;
class CSessionLockWatcher;
class CDialogFind;
class CFindBuilder;
class CMainWindowKeys;
class CTerminationWatcher;
class CWindowJournal;

class CMainDialog : public CDialogBase {
    Q_OBJECT

public:
    explicit CMainDialog(CAppSetting& settings, QWidget* pParent = nullptr);
    ~CMainDialog() override;

    // The store file to use instead of default.dat beside the executable; set before the
    // dialog runs (tests keep their stores in temporary folders this way).
    void SetStorePath(const std::string& strPath) { m_strStorePathOverride = strPath; }
    // The store did not load (damaged or unreadable) and the run ended without it.
    bool IsStoreRefused() const { return m_bStoreRefused; }

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    // Enter and Esc never end the main window.
    void OnOK() override;
    void OnCancel() override;
    // The close box (the system close command): locks the window, forgetting the key when
    // it is asked for on showing; without a notification area, ends the run as the exit does.
    bool OnSysClose() override;

    // Locking the window and ending the run, for every path that does either.
    CWindowSession& Session() { return m_session; }

    // Also driven directly by the tests.
    void FillTree(CPTreeNode* pNode, int nParentID);
    void OnOutsideClose(); // the session manager asks to save before the session ends
    bool CopyToClipboard(const QString& strText);
    void OnActivate(bool bActive);
    // Opacity of the inactive window, 0 to 255, from the Alfa percentage.
    static int InactiveOpacity(int nAlfa);
    bool HasTrayIcon() const { return m_bTrayIconAdded; }
    // The field cipher's key in force (its bytes are zero once the key is forgotten).
    const CCipherKey& GetCipherKey() const { return m_CipherKey; }
    // The find (dialogfind.h), made when first asked for; null before.
    CDialogFind* GetFind() const;
    // The finder's builder, from the end of the start-up on (null before).
    CFindBuilder* GetFindBuilder() const;
    // The session journal (windowjournal.h).
    CWindowJournal& Journal() { return *m_pJournal; }

    // The guards (maindialogguards.cpp). Clears the clipboard if it still holds the value
    // copied last (the menu entry, the lock and the end of the run).
    void ClearClipboard();
    // Seconds until the clipboard is cleared; -1 when no clearing is pending.
    int ClipboardSecondsLeft() const { return m_clipboardGuard.SecondsLeft(); }
    // Locks because nobody is at the desk (idle time, the session's lock, sleep): Quillet's
    // own open dialogs end as cancelled, then the window locks and forgets the key, which
    // is asked for on its return whatever Asked says.
    void GuardLock();
    // Locks at once when the idle time has run out (on the wall clock); true when it did.
    bool CheckIdle();
    // Whether the window is hidden with the key forgotten: nothing left to lock.
    bool IsGuardLocked() const { return !isVisible() && m_bKeyForgotten; }
    CSessionLockWatcher* SessionLockWatcher() const { return m_pSessionWatcher.get(); }
    // The derivation limits of a key this window seals under (turning sealing on, changing
    // the key): the written limits with a fresh salt unless set (tests set cheap ones).
    void SetNewSealParams(std::function<CSealParams()> params) {
        m_newSealParams = std::move(params);
    }

    // Tree editing (maindialogtree.cpp), also used by the tree's mouse actions.
    // Adds an item for a dropped file below the selected group (or the selected item's
    // group); false when nothing is selected.
    bool AddItemFromFile(const QString& strPath);
    // Moves the node with its branch below the new parent (null: the top level): the
    // record's parent changes, the branch is re-created in sorted position with the
    // open/closed state of every node, the old nodes go, and the new node is selected.
    void MoveBranch(CPTreeNode* pNode, CPTreeNode* pNewParent);

    // The store, the tree and the panel's values. The panel members hold clear values; the
    // records in the data set hold the stored (enciphered) form.
    CPasswordFile m_PasswordFile;
    CPTree& m_tree;
    CEditAccecptFile& m_editAddress; // the address box, which takes a dropped file's path
    int m_bLock = 0;                 // 1: view mode, 0: edit mode
    int m_bPanelProtected[kPanelRows] = {};
    QString m_strPanelData[kPanelRows];
    QString m_strPanelType[kPanelRows];

protected:
    void changeEvent(QEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // Frame (maindialog.cpp).
    void UpdateMenus();
    void OnExit();     // ID_EXIT, the main menu's exit
    void OnTrayExit(); // ID_TRAY_EXIT
    void OnTerminationSignal();
    QString StoreFailureReason() const;
    bool ReportLoadFailure();
    // Says once, at start-up, that the store cannot be saved, and marks the title.
    void ReportUnsavableStore();

    // Detail panel (maindialogpanel.cpp).
    int ShowSelection(bool bReload);
    bool CommitSelection();
    void SetLockMode(bool bLocked);
    bool OnSelChanging(); // true lets the selection move
    void OnSelChanged();
    void OnLockClicked();
    bool IsGroupSelected() const;
    CPTreeNode* GetSelectedNode() const { return m_tree.GetSelectedItem(); }
    static QString DefaultLabel(int nRow);
    bool IsRowMasked(int nRow) const;
    // CommitSelection's work; a refused value is reported only when asked, since an
    // outside close must not wait for anyone to read a message.
    bool WritePanelBack(bool bReportRefusal);
    QString DecodeProtected(const std::u16string& strStored, const QString& strType) const;
    // Whether row nRow still holds, unedited, the protected value shown for the item nID
    // and the record still holds its stored text.
    bool IsShownProtectedValue(int nRow, int nID, const CPasswordField& field) const;
    // The item's values as written or shown, for telling the user's changes apart.
    void RememberShownItem(int nID, const CPasswordItem& item);
    // Forgets every deciphered value of the panel: members, controls and what was shown.
    void ForgetPanelSecrets();
    // The panel in view mode on what it shows, without a commit: after a lock that took the
    // edit in, or kept the record as last committed, when nobody was there to go on with it.
    void ReturnToViewMode();

    // Tree commands (maindialogtree.cpp).
    void OnNewTopGroup();   // ID_GROUP_NEWTOP
    void OnNewSubGroup();   // ID_GROUP_NEWSUB
    void OnAddItem();       // ID_ITEM_ADD
    void OnDuplicateItem(); // ID_ITEM_DUPLICATE
    void OnDeleteGroup();   // ID_GROUP_DELETE
    void OnDeleteItem();    // ID_ITEM_DELETE
    void OnMakeTopGroup();  // ID_GROUP_MAKETOP
    // A new group below the node (null: the top level) whose record is nParentID.
    void AddNewGroup(CPTreeNode* pParentNode, int nParentID);
    // Asks, then deletes the selected node's record and branch when it is of the kind.
    void DeleteSelected(bool bGroup);
    // The node of a record, in sorted position below the parent (null: the top level).
    CPTreeNode* InsertRecordNode(CPTreeNode* pParent, const QString& strName, int nID);
    // Removes the node with its branch; a selection inside it moves first, to the next
    // sibling, else the previous one, else the parent, else nowhere.
    void RemoveBranch(CPTreeNode* pNode);
    // Moves the caret without the commit the selection change asks for; bNotify shows the
    // node in the panel as any selection change does, otherwise the panel stays as it is.
    void SelectWithoutCommit(CPTreeNode* pNode, bool bNotify);

    // The find and the keys (dialogfind.h, mainwindowkeys.h); forwarders in maindialog.cpp.
    void OnFind();                  // ID_ITEM_FIND
    void OnFindStep(bool bForward); // ID_FIND_NEXT, ID_FIND_PREVIOUS
    void OnDeleteKey();             // the tree's Delete key: the delete command of the kind

    // Field buttons (maindialogfields.cpp).
    void OnFieldButton(int nIndex);
    void OnOpenButton();

    // Window behaviours, notification-area icon and master key (maindialogwindow.cpp).
    void OnShowMainWindow();   // ID_TRAY_SHOW
    void OnSettings();         // ID_SETTINGS
    void OnAdvancedSettings(); // ID_ADVANCED_SETTINGS
    // Writes the settings file, saying when that failed or kept another writer's file.
    void SaveSettings();
    // Puts the guards' settings in force (maindialogguards.cpp).
    void ApplyGuardSettings();
    void OnResetMasterKey(); // ID_RESET_MASTERKEY
    // False when the prompt was cancelled (a guard's lock closed it): no key was set.
    bool AskMasterKey();
    // Checks the store's protected values against a typed key; when some do not fit, asks
    // whether to type the key again. False: the user wants to type it again.
    bool ConfirmKeyForStore(const CCipherKey& key);
    // Whether a typed key (as key and as text) is taken as the store's: a sealed store
    // tells (a wrong key is said; sealedKeyChecked, when given, is its answer found already),
    // a plain one is checked as ConfirmKeyForStore does.
    bool AcceptTypedKey(const CCipherKey& typed, const QString& strKey,
                        std::optional<bool> sealedKeyChecked = std::nullopt);
    // The key is wiped (the window hides and asks for it again on its return); a sealed
    // store is locked with it.
    void ForgetMasterKey();
    // A sealed store while locked (maindialoglock.cpp): sealed into memory, the data set,
    // the key, the tree, the panel and the find wiped; and read back with the typed key
    // (false: a wrong key or no memory, said to the user; still locked).
    void LockSealedStore();
    bool ReopenLockedStore(const QString& strKey);
    void OnTrayMouse(int nMouseMessage, QPoint ptCursor);
    void ApplyWindowSettings();
    // The window's place as it hides in the notification area, and its return there
    // (windowplace.h): where the window system last put it, on the same screen; centred,
    // as at start-up, when that screen is gone or the place is off every screen.
    void RememberPlace();
    void ShowAtRememberedPlace();

    // The sealed store and the change of the master key (maindialogseal.cpp).
    enum class ESealedOpen { Opened, AskAgain, Failed };
    // Opens the sealed store that the load found with the start-up dialog's key; a wrong
    // key (or a lack of memory for the derivation) is reported here and asks again, a
    // damaged store is the caller's to report as any failed load.
    ESealedOpen OpenSealedStore(const QString& strKey);
    // Whether the typed key is the one the store is sealed under.
    bool IsSealedStoreKey(const QString& strKey) const;
    CSealParams NewSealParams() const;
    // Sealing from the next save on, under the master key in force typed twice (at least
    // 8 characters); false when the user gave up or the key could not be derived.
    bool TurnSealingOn();
    // Plain from the next save on, once the user confirmed; false when not.
    bool TurnSealingOff();
    // The store's path as the settings remember it sealed: its links followed, absolute.
    std::string SealedStoreName() const;
    // Remembers in the settings that the store is sealed (or no longer), saved at once.
    void RememberSealing(bool bSealed);
    // Before the key is typed: a plain file where a sealed store was is reported, and
    // opened only when the user says so (false: end without touching anything).
    bool ConfirmPlainWhereSealed();
    // Once the plain file found there is open: sealed again (under a new key) unless the
    // user chooses to save it plain.
    void AskToSealAgain();
    // After a sealed store opened: remembered as sealed; weak limits made strong are told.
    void ReportOpenedSealed();
    // For a failed load of a store known sealed whose file no longer begins sealed.
    QString SealedDamageNote() const;
    void OnChangeMasterKey(); // ID_CHANGE_MASTERKEY
    // The master key in force, asked and compared with the one the window holds (a plain
    // store's values may warn besides that they do not fit it); false when the user
    // cancelled.
    bool AskCurrentKey(CCipherKey& current);

    // Help menu (maindialoghelp.cpp).
    void OnHelp();        // ID_HELP_CONTENTS
    void OnAbout();       // ID_APP_ABOUT
    void OnCheckUpdate(); // ID_CHECK_UPDATE

    QString m_strPanelDescription;
    QString m_strPanelName;
    QString m_strPanelAddress;
    CCipherKey m_CipherKey;
    std::unique_ptr<ITrayIcon> m_nid; // the notification-area icon
    QString m_strPanelLabel[kPanelRows];
    // The item last shown from the data set or written back (0: none), and per row its
    // protection, type string, stored text and the clear text shown. A commit keeps the
    // stored text of a protected value whose text, protection and alphabet the user left
    // as they were, whatever key is in force: a wrong key must not turn into a new value.
    int m_nShownItemID = 0;
    int m_bShownProtected[kPanelRows] = {};
    QString m_strShownType[kPanelRows];
    std::u16string m_strShownStored[kPanelRows];
    QString m_strShownData[kPanelRows];
    // The key is forgotten and with it the deciphered values: nothing is written back until
    // the panel is shown from the data set again.
    bool m_bPanelForgotten = false;
    QIcon m_hIcon;
    QIcon m_hSmallIcon;

    CAppSetting& m_settings;
    std::string m_strStorePathOverride;
    std::function<CSealParams()> m_newSealParams;
    bool m_bPlainWhereSealed = false; // the user opened a plain file where a sealed one was
    bool m_bTrayIconAdded = false;
    bool m_bStarted = false;      // the key is set and the tree filled
    bool m_bStoreRefused = false; // the store did not load; the run ends without it
    std::unique_ptr<CTerminationWatcher> m_pTermination;
    // The guards.
    void UpdateTrayTip();
    CClipboardGuard m_clipboardGuard{[this] { UpdateTrayTip(); }};
    std::unique_ptr<ITimer> m_pIdleTimer; // checks the idle time every second
    qint64 m_nLastInputMs = 0;            // wall clock of the last input to Quillet
    std::unique_ptr<CSessionLockWatcher> m_pSessionWatcher;
    bool m_bKeyForgotten = false; // the key was forgotten and not asked for since
    bool m_bAskKeyOnShow = false; // a guard locked: the key is asked for on showing
    bool m_bGuardLocking = false; // the guard's lock waits for dialogs to end
    QPointer<CDialogFind> m_pFind;
    std::optional<SWindowPlace> m_hiddenPlace; // where the window was as it last hid
    // A locked sealed store's tree by places (rows from the top): open branches, selection.
    std::vector<std::vector<int>> m_lockedOpen;
    std::vector<int> m_lockedSelection;
    // The find's finder, built in slices after the store opens.
    std::unique_ptr<CFindBuilder> m_pFindBuilder;
    std::unique_ptr<CMainWindowKeys> m_pKeys;
    CWindowSession m_session{*this};
    std::unique_ptr<CWindowJournal> m_pJournal;

    // The session takes the panel in, forgets the key and saves the store on its paths.
    friend class CWindowSession;
};
