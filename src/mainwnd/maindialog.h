#pragma once

// The main window (dialog 129, menu 134): the tree of groups and items, the detail panel
// of the selected node, and everything the user works on for the whole run: the store,
// the master key and the panel's values. It hides in the notification area on its close
// box and saves the store when the user exits.

#include "framework/dialogbase.h"
#include "framework/services.h"
#include "mainwnd/mainwndids.h"
#include "mainwnd/ptree.h"
#include "protect/cipherkey.h"
#include "store/passwordfile.h"

#include <QIcon>
#include <QString>
#include <memory>
#include <string>

class CAppSetting;
class CTerminationWatcher;
class QTreeWidgetItem;

class CMainDialog : public CDialogBase {
    Q_OBJECT

public:
    explicit CMainDialog(CAppSetting& settings, QWidget* pParent = nullptr);
    ~CMainDialog() override;

    // The store file to use instead of default.dat beside the executable; set before the
    // dialog runs (tests keep their stores in temporary folders this way).
    void SetStorePath(const std::string& strPath) { m_strStorePathOverride = strPath; }

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    // Enter and Esc never end the main window.
    void OnOK() override;
    void OnCancel() override;
    // The close box (the system close command): commit, forget the key if asked for on
    // showing, hide in the notification area.
    bool OnSysClose() override;

    // Frame.
    void FillTree(QTreeWidgetItem* pNode, int nParentID);
    void UpdateMenus();
    void OnExit();         // 32803, the main menu's exit
    void OnOutsideClose(); // the session ends or the process is told to terminate

    // Detail panel.
    int ShowSelection(bool bReload);
    bool CommitSelection();
    void SetLockMode(bool bLocked);
    bool OnSelChanging(); // true lets the selection move
    void OnSelChanged();
    void OnLockClicked();

    // Field buttons.
    void OnFieldButton(int nIndex);
    void OnOpenButton();
    bool CopyToClipboard(const QString& strText);

    // Window behaviours, notification-area icon and master key.
    void OnShowMainWindow(); // 32802
    void OnTrayExit();       // 32801
    void OnSettings();       // 32811
    void OnResetMasterKey(); // 32793
    void AskMasterKey();
    void OnTrayMouse(int nMouseMessage, QPoint ptCursor);
    void OnActivate(bool bActive);
    void ApplyWindowSettings();
    // Opacity of the inactive window, 0 to 255, from the Alfa percentage.
    static int InactiveOpacity(int nAlfa);
    bool HasTrayIcon() const { return m_bTrayIconAdded; }

    // Help menu.
    void OnHelp();        // 32820
    void OnAbout();       // 32816
    void OnCheckUpdate(); // 32818

    // The store, the tree and the panel's values. The panel members hold clear values; the
    // records in the data set hold the stored (enciphered) form.
    CPasswordFile m_PasswordFile;
    CPTree& m_tree;
    QString m_strPanelDescription;
    int m_bLock = 0; // 1: view mode, 0: edit mode
    QString m_strPanelName;
    QString m_strPanelAddress;
    int m_bPanelProtected[kPanelRows] = {};
    CCipherKey m_CipherKey;
    QString m_strPanelData[kPanelRows];
    QString m_strPanelType[kPanelRows];
    std::unique_ptr<ITrayIcon> m_nid; // the notification-area icon
    QString m_strPanelLabel[kPanelRows];
    QIcon m_hIcon;
    QIcon m_hSmallIcon;

protected:
    void changeEvent(QEvent* pEvent) override;

private:
    bool IsGroupSelected() const;
    QTreeWidgetItem* GetSelectedNode() const { return m_tree.GetSelectedItem(); }
    static QString DefaultLabel(int nRow);
    bool IsRowMasked(int nRow) const;
    // CommitSelection's work; a refused value is reported only when asked, since an
    // outside close must not wait for anyone to read a message.
    bool WritePanelBack(bool bReportRefusal);
    QString DecodeProtected(const std::u16string& strStored, const QString& strType) const;

    // Ends the run after saving; a failed save asks whether to end without it. False
    // when the user chose to stay.
    bool SaveOrAskToEnd();
    QString StoreFailureReason() const;
    bool ReportLoadFailure();
    void OnTerminationSignal();

    CAppSetting& m_settings;
    std::string m_strStorePathOverride;
    bool m_bTrayIconAdded = false;
    bool m_bStarted = false;     // the key is set and the tree filled
    bool m_bTerminating = false; // a termination signal is ending the run
    std::unique_ptr<CTerminationWatcher> m_pTermination;
};
