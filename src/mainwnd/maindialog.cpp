// The main window's frame: construction, data exchange, start-up, the tree fill, the
// menu states, and the ways out (exit, the close box, the outside close), which the
// session carries out.

#include "mainwnd/maindialog.h"

#include "app/appsetting.h"
#include "app/dialogtitle.h"
#include "app/secrettext.h"
#include "framework/dataexchange.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "framework/sessionlockwatcher.h"
#include "mainwnd/dialogfind.h"
#include "mainwnd/labelelider.h"
#include "mainwnd/mainwindowkeys.h"
#include "mainwnd/storefailuretext.h"
#include "mainwnd/terminationwatcher.h"
#include "mainwnd/windowjournal.h"
#include "res/resourceids.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSessionManager>

CMainDialog::CMainDialog(CAppSetting& settings, QWidget* pParent)
    : CDialogBase(IDD_MAIN, pParent), m_tree(*new CPTree), m_editAddress(*new CEditAccecptFile),
      m_settings(settings) {
    ReplaceControl(IDC_TREE, &m_tree);
    ReplaceControl(IDC_ADDRESS, &m_editAddress);
    // Enter does nothing in the main window: no button is the default, and a focused one
    // takes Enter no more than any other control does (Space still presses it). Qt would
    // otherwise make the first button, the address's, the default when the window shows.
    for (QPushButton* pButton : ClientArea()->findChildren<QPushButton*>()) {
        pButton->setAutoDefault(false);
        pButton->setDefault(false);
    }
    // Labels longer than their box end in "…" and show whole as a tip.
    std::vector<QLabel*> labels;
    for (const int nId : kLabelStaticIds) {
        labels.push_back(GetItem<QLabel>(nId));
    }
    new CLabelElider(ClientArea(), std::move(labels));
    m_hIcon = LoadIcon(IDI_APP);
    m_hSmallIcon = LoadIcon(IDI_MAIN_SMALL);

    m_tree.SetSelChangingHandler([this] { return OnSelChanging(); });
    connect(&m_tree, &CPTree::SelChanged, this, [this] { OnSelChanged(); });
    // Acts on the item shown, wherever the double click landed.
    connect(&m_tree, &CPTree::DoubleClicked, this, [this] { OnOpenButton(); });
    // The tree has decided a drop may happen; the data set and the nodes change here.
    connect(&m_tree, &CPTree::MoveRequested, this,
            [this](CPTreeNode* pNode, CPTreeNode* pNewParent) { MoveBranch(pNode, pNewParent); });
    connect(&m_tree, &CPTree::AddFileRequested, this,
            [this](const QString& strPath) { AddItemFromFile(strPath); });
    connect(&m_tree, &CPTree::DeleteRequested, this, [this] { OnDeleteKey(); });

    OnCommand(ID_GROUP_NEWTOP, [this] { OnNewTopGroup(); });
    OnCommand(ID_GROUP_NEWSUB, [this] { OnNewSubGroup(); });
    OnCommand(ID_ITEM_ADD, [this] { OnAddItem(); });
    OnCommand(ID_ITEM_DELETE, [this] { OnDeleteItem(); });
    OnCommand(ID_GROUP_DELETE, [this] { OnDeleteGroup(); });
    OnCommand(ID_ITEM_DUPLICATE, [this] { OnDuplicateItem(); });
    OnCommand(ID_GROUP_MAKETOP, [this] { OnMakeTopGroup(); });
    OnCommand(IDC_LOCK, [this] { OnLockClicked(); });
    OnCommand(IDC_OPEN, [this] { OnOpenButton(); });
    for (int i = 0; i < kPanelRows; ++i) {
        OnCommand(kFieldButtonIds[i], [this, i] { OnFieldButton(i); });
    }
    OnCommand(ID_RESET_MASTERKEY, [this] { OnResetMasterKey(); });
    OnCommand(ID_CHANGE_MASTERKEY, [this] { OnChangeMasterKey(); });
    OnCommand(ID_TRAY_SHOW, [this] { OnShowMainWindow(); });
    OnCommand(ID_TRAY_EXIT, [this] { OnTrayExit(); });
    OnCommand(ID_EXIT, [this] { OnExit(); });
    OnCommand(ID_SETTINGS, [this] { OnSettings(); });
    OnCommand(ID_ADVANCED_SETTINGS, [this] { OnAdvancedSettings(); });
    OnCommand(ID_CLEAR_CLIPBOARD, [this] { ClearClipboard(); });
    OnCommand(ID_HELP_CONTENTS, [this] { OnHelp(); });
    OnCommand(ID_APP_ABOUT, [this] { OnAbout(); });
    OnCommand(ID_CHECK_UPDATE, [this] { OnCheckUpdate(); });
    OnCommand(ID_ITEM_FIND, [this] { OnFind(); });
    OnCommand(ID_FIND_NEXT, [this] { OnFindStep(true); });
    OnCommand(ID_FIND_PREVIOUS, [this] { OnFindStep(false); });
    m_pKeys =
        std::make_unique<CMainWindowKeys>(*this, ID_ITEM_FIND, ID_FIND_NEXT, ID_FIND_PREVIOUS);
    // The session's changes go to the journal while the key is at hand; a saved end removes it.
    m_pJournal = std::make_unique<CWindowJournal>(
        m_PasswordFile, [this] { return !m_bKeyForgotten && !m_PasswordFile.IsLockedSealed(); });
    m_session.OnRunEnd([this](EEndRun, EEndResult eResult) {
        if (eResult != EEndResult::Stayed) {
            // A store replaced but perhaps not yet on disk (its folder not synced) keeps the
            // journal: a power cut may still bring the previous store back. The next start
            // removes a journal that holds what the store holds.
            m_pJournal->OnRunEnd(eResult == EEndResult::Ended &&
                                 !m_PasswordFile.GetDurabilityFailure().IsFailure());
        }
    });
    m_session.OnLocked([this](EWait, ELockResult eResult) {
        if (eResult == ELockResult::Locked) {
            m_pJournal->OnLocked();
        }
    });
}

CMainDialog::~CMainDialog() {
    qApp->removeEventFilter(this);
    // What this run copied goes with it, however the run ended.
    m_clipboardGuard.ClearNow();
    m_pKeys.reset();
    delete m_pFind; // it reads the data set, the tree and the finder
    m_pFindBuilder.reset();
    // The key goes with the window (its own destructor wipes it), and so do the values
    // deciphered with it.
    ForgetPanelSecrets();
    // The notification-area icon goes with the window.
    if (m_nid) {
        if (m_bTrayIconAdded) {
            m_nid->Remove();
        }
        m_nid.reset();
    }
}

void CMainDialog::DoDataExchange(CDataExchange& dx) {
    DDX_Text(dx, IDC_DESCRIPTION, m_strPanelDescription);
    for (int i = 0; i < kPanelRows; ++i) {
        DDX_Text(dx, kValueEditIds[i], m_strPanelData[i]);
    }
    DDX_Check(dx, IDC_LOCK, m_bLock);
    DDX_Text(dx, IDC_NAME, m_strPanelName);
    DDX_Text(dx, IDC_ADDRESS, m_strPanelAddress);
    for (int i = 0; i < kPanelRows; ++i) {
        DDX_Text(dx, kLabelEditIds[i], m_strPanelLabel[i]);
    }
}

void CMainDialog::OnOK() {}

void CMainDialog::OnCancel() {}

bool CMainDialog::OnInitDialog() {
    CDialogBase::OnInitDialog();
    // The window has no system menu to extend here; About stays in the Help menu.

    QIcon icon = m_hIcon;
    for (const QSize& size : m_hSmallIcon.availableSizes()) {
        icon.addPixmap(m_hSmallIcon.pixmap(size));
    }
    if (m_hSmallIcon.availableSizes().isEmpty()) {
        icon.addPixmap(m_hSmallIcon.pixmap(16, 16));
    }
    setWindowIcon(icon);
    setWindowTitle(LoadString(IDS_APP_TITLE));

    m_nid = CreateTrayIcon();
    if (m_nid && m_nid->IsAvailable()) {
        m_nid->Add(LoadIcon(IDI_MAIN_SMALL), LoadString(IDS_APP_TITLE),
                   [this](int nMouseMessage, QPoint pt) { OnTrayMouse(nMouseMessage, pt); });
        m_bTrayIconAdded = true;
    }
    ApplyWindowSettings();
    // Opacity needs no extra style here: it is set on each activation change.

    // The session manager's request to save (log out, shut down) and the termination
    // signals are this platform's close message from outside.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { OnOutsideClose(); });
    m_pTermination = std::make_unique<CTerminationWatcher>();
    connect(m_pTermination.get(), &CTerminationWatcher::Terminated, this,
            [this](int) { OnTerminationSignal(); });

    // The default store's folder is made on an installed program's first run; when it
    // cannot be, the store cannot be created either, and the folder's reason is shown.
    // Another store's folder is taken as it is.
    const bool bDefaultStore = m_strStorePathOverride.empty();
    m_PasswordFile.m_strPath =
        bDefaultStore ? CPasswordFile::GetDefaultStorePath() : m_strStorePathOverride;
    // Where the exit's save goes when the store's folder takes no new file.
    m_PasswordFile.SetRecoveryFolder(CPasswordFile::GetDefaultRecoveryFolder());
    const bool bLoaded = (!bDefaultStore || m_PasswordFile.MakeFolder()) && m_PasswordFile.Load();
    // A sealed store is read once the start-up dialog has its key.
    const bool bSealed = !bLoaded && m_PasswordFile.IsKeyNeeded();
    if (!bLoaded && !bSealed && !ReportLoadFailure()) {
        EndDialog(IDCANCEL);
        return true;
    }
    if (bLoaded) {
        if (!ConfirmPlainWhereSealed()) {
            EndDialog(IDCANCEL);
            return true;
        }
        ReportUnsavableStore();
        m_pJournal->OfferAtStart(this);
    }

    // The start-up dialog again, as long as the key does not open the sealed store, or the
    // user wants to type another key after the store's values did not fit the one typed.
    for (;;) {
        CDialogTitle dlgTitle(this);
        const int nResult = dlgTitle.DoModal();
        if (nResult != IDOK) {
            WipeSecret(dlgTitle.m_strMasterKey);
            EndDialog(IDCANCEL);
            return true;
        }
        if (bSealed) {
            const ESealedOpen eOpen = OpenSealedStore(dlgTitle.m_strMasterKey);
            if (eOpen == ESealedOpen::AskAgain) {
                WipeSecret(dlgTitle.m_strMasterKey);
                continue;
            }
            if (eOpen == ESealedOpen::Failed) {
                WipeSecret(dlgTitle.m_strMasterKey);
                ReportLoadFailure();
                EndDialog(IDCANCEL);
                return true;
            }
        }
        SetMasterKeyFromText(m_CipherKey, dlgTitle.m_strMasterKey);
        WipeSecret(dlgTitle.m_strMasterKey);
        // The key of a sealed store is proven by its file: nothing to ask about.
        if (bSealed) {
            ReportOpenedSealed();
            ReportUnsavableStore();
            m_pJournal->OfferAtStart(this);
            break;
        }
        if (ConfirmKeyForStore(m_CipherKey)) {
            break;
        }
    }

    m_tree.SetImageList(m_tree.GetImageList());
    m_tree.DeleteAllItems();
    FillTree(nullptr, 0);
    m_bLock = 1;
    UpdateData(false);
    SetLockMode(true);
    UpdateMenus();
    AskToSealAgain();
    m_bStarted = true;
    m_pJournal->Start();
    ApplyGuardSettings();
    m_pFindBuilder = std::make_unique<CFindBuilder>(m_PasswordFile.m_data);
    m_pFindBuilder->Start();
    return true;
}

void CMainDialog::FillTree(CPTreeNode* pNode, int nParentID) {
    const CPasswordData& dataSet = m_PasswordFile.m_data;
    QList<CPTreeNode*> children;

    for (const CPasswordGroup& group : dataSet.ChildGroups(nParentID)) {
        CPTreeNode* pGroupNode = m_tree.CreateNode(QString::fromStdU16String(group.m_strName),
                                                   CPTree::kImageGroup, group.m_nID);
        // Filled before it joins the tree, so that every level goes in as one batch.
        FillTree(pGroupNode, group.m_nID);
        children.append(pGroupNode);
    }
    for (const CItemView& item : dataSet.GroupItems(nParentID)) {
        children.append(m_tree.CreateNode(QStringView(item.m_strName).toString(),
                                          CPTree::kImageItem, item.m_nID));
    }

    m_tree.InsertSortedBulk(pNode, children);
}

void CMainDialog::UpdateMenus() {
    const CPTreeNode* pNode = GetSelectedNode();
    const bool bGroup = pNode && CPTree::IsGroupID(CPTree::GetItemData(pNode));
    const bool bItem = pNode && !bGroup;
    EnableMenuItem(ID_GROUP_NEWSUB, bGroup);
    EnableMenuItem(ID_GROUP_DELETE, bGroup);
    EnableMenuItem(ID_GROUP_MAKETOP, bGroup);
    EnableMenuItem(ID_ITEM_DELETE, bItem);
    EnableMenuItem(ID_ITEM_ADD, bGroup);
    EnableMenuItem(ID_ITEM_DUPLICATE, bItem);
}

bool CMainDialog::OnSysClose() {
    const EKeyOnLock key = m_settings.Asked != 0 ? EKeyOnLock::Forget : EKeyOnLock::Keep;
    if (m_session.LockWindow(EWait::MayAsk, key) == ELockResult::NowhereToHide) {
        // Without a notification area there is nowhere to come back from: exit instead.
        m_session.EndRun(EEndRun::Exit);
    }
    return true;
}

void CMainDialog::OnExit() {
    m_session.EndRun(EEndRun::Exit);
}

void CMainDialog::OnTrayExit() {
    m_session.EndRun(EEndRun::TrayExit);
}

void CMainDialog::OnOutsideClose() {
    m_session.EndRun(EEndRun::SessionEnd);
}

void CMainDialog::OnTerminationSignal() {
    m_session.EndRun(EEndRun::Terminate);
}

QString CMainDialog::StoreFailureReason() const {
    if (m_PasswordFile.m_strPath.empty()) {
        return LoadString(IDS_REASON_NO_PATH);
    }
    return StoreFailureText(m_PasswordFile.GetLastFailure());
}

bool CMainDialog::ReportLoadFailure() {
    const QString strPath = QFile::decodeName(QByteArray::fromStdString(m_PasswordFile.m_strPath));
    if (m_PasswordFile.IsLoadFailed()) {
        // Damaged or unreadable: the partly read data set is never shown nor saved, and
        // the run ends with a failure status.
        m_bStoreRefused = true;
        QString strReason = StoreFailureReason();
        if (const QString strNote = SealedDamageNote(); !strNote.isEmpty()) {
            strReason = strNote + QLatin1Char('\n') + strReason;
        }
        QString strText = LoadString(IDS_STORE_LOAD_FAILED).arg(strPath, strReason);
        if (const QString strRestore = RestoreBackupText(m_PasswordFile); !strRestore.isEmpty()) {
            strText += QLatin1Char('\n') + strRestore;
        }
        AfxMessageBox(strText, MB_OK | MB_ICONWARNING, this);
        return false;
    }
    // No store could be created: go on with the empty one; saving will fail and say so.
    AfxMessageBox(LoadString(IDS_STORE_CREATE_FAILED).arg(strPath, StoreFailureReason()),
                  MB_OK | MB_ICONWARNING, this);
    return true;
}

void CMainDialog::ReportUnsavableStore() {
    const QString strText = UnsavableStoreText(m_PasswordFile);
    if (strText.isEmpty()) {
        return;
    }
    AfxMessageBox(strText, MB_OK | MB_ICONWARNING, this);
    setWindowTitle(LoadString(IDS_APP_TITLE) + LoadString(IDS_TITLE_READ_ONLY));
}

CDialogFind* CMainDialog::GetFind() const {
    return m_pFind;
}

CFindBuilder* CMainDialog::GetFindBuilder() const {
    return m_pFindBuilder.get();
}

void CMainDialog::OnFind() {
    if (!m_bStarted) {
        return;
    }
    if (!m_pFind) {
        m_pFind = new CDialogFind(m_tree, m_PasswordFile.m_data, m_pFindBuilder->Finder(), this);
    }
    m_pFind->Open();
}

void CMainDialog::OnFindStep(bool bForward) {
    // Before anything was searched for, the keys open the find.
    if (!m_pFind || m_pFind->GetDlgItemText(IDC_FIND_TEXT).isEmpty()) {
        OnFind();
        return;
    }
    m_pFind->StepInTree(bForward);
}

void CMainDialog::OnDeleteKey() {
    const CPTreeNode* pNode = GetSelectedNode();
    if (pNode) {
        SendCommand(CPTree::IsGroupID(CPTree::GetItemData(pNode)) ? ID_GROUP_DELETE
                                                                  : ID_ITEM_DELETE);
    }
}
