#pragma once

// Helpers shared by the main window's tests: protected values, the tree's nodes, and a run
// of the main window whose start-up dialog is answered, with a store in a private folder.

#include "../support/envguard.h"
#include "../support/storebuilders.h"
#include "../support/tempdir.h"
#include "../support/testservices.h"
#include "app/appsetting.h"
#include "app/dialogsuperpassword.h"
#include "app/dialogtitle.h"
#include "app/wardendlg.h"
#include "framework/dialogbase.h"
#include "framework/messagebox.h"
#include "mainwnd/maindialog.h"
#include "protect/charset.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "res/resourceids.h"
#include "store/passwordfile.h"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

inline std::vector<char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The stored form of a protected value: alphabet positions enciphered with the key.
inline std::u16string Protect(const QString& strKey, const QString& strType,
                              const QString& strClear) {
    CCipherKey key;
    EXPECT_EQ(key.SetMasterKey(strKey.toStdU16String()), -1);
    std::u16string strStored;
    EXPECT_TRUE(
        EncodeProtectedValue(key, strType.toStdU16String(), strClear.toStdU16String(), strStored));
    return strStored;
}

// The clear value of a stored protected value under the key.
inline QString Reveal(const QString& strKey, const std::u16string& strType,
                      const std::u16string& strStored) {
    CCipherKey key;
    EXPECT_EQ(key.SetMasterKey(strKey.toStdU16String()), -1);
    return QString::fromStdU16String(DecodeProtectedValue(key, strType, strStored));
}

// The store builders with Qt strings.
inline int AddGroup(CPasswordData& data, const QString& strName, int nParentID = 0,
                    const QString& strDescription = {}) {
    return AddGroup(data, strName.toStdU16String(), nParentID, strDescription.toStdU16String());
}

inline int AddItem(CPasswordData& data, int nGroupID, const QString& strName,
                   const std::function<void(CPasswordItem&)>& fill = {}) {
    return AddItem(data, nGroupID, strName.toStdU16String(), fill);
}

inline void SetField(CPasswordItem& item, int nRow, const QString& strLabel,
                     const QString& strValue, const QString& strType = "()") {
    CPasswordField& field = item.m_fields[nRow];
    field.m_strLabel = strLabel.toStdU16String();
    field.m_bProtected = 0;
    field.m_strValue = strValue.toStdU16String();
    field.m_strType = strType.toStdU16String();
}

inline void SetProtectedField(CPasswordItem& item, int nRow, const QString& strKey,
                              const QString& strLabel, const QString& strClear,
                              const QString& strType) {
    CPasswordField& field = item.m_fields[nRow];
    field.m_strLabel = strLabel.toStdU16String();
    field.m_bProtected = 1;
    field.m_strValue = Protect(strKey, strType, strClear);
    field.m_strType = strType.toStdU16String();
}

// The labels of the children of a node (null: the top level), in tree order.
inline QStringList ChildLabels(const CPTree& tree, const CPTreeNode* pParent) {
    QStringList labels;
    const int nCount = pParent ? pParent->ChildCount() : tree.GetChildCount(nullptr);
    for (int i = 0; i < nCount; ++i) {
        labels.append(pParent ? pParent->Child(i)->Label()
                              : tree.GetChildItem(nullptr, i)->Label());
    }
    return labels;
}

// Every node's path of labels ("A/B/c"), in tree order; with bKinds each starts with "G:"
// for a group or "I:" for an item.
inline QStringList TreeShape(const CPTree& tree, bool bKinds = false) {
    QStringList shape;
    std::vector<std::pair<const CPTreeNode*, QString>> pending;
    for (int i = tree.GetChildCount(nullptr) - 1; i >= 0; --i) {
        pending.emplace_back(tree.GetChildItem(nullptr, i), QString());
    }
    while (!pending.empty()) {
        const auto [pNode, strPrefix] = pending.back();
        pending.pop_back();
        const QString strPath = strPrefix + pNode->Label();
        const bool bGroup = CPTree::IsGroupID(CPTree::GetItemData(pNode));
        shape.append(bKinds ? (bGroup ? "G:" : "I:") + strPath : strPath);
        for (int i = pNode->ChildCount() - 1; i >= 0; --i) {
            pending.emplace_back(pNode->Child(i), strPath + "/");
        }
    }
    return shape;
}

// The node carrying the id, anywhere in the tree.
inline CPTreeNode* FindNode(const CPTree& tree, int nID) {
    QList<CPTreeNode*> pending;
    for (int i = 0; i < tree.GetChildCount(nullptr); ++i) {
        pending.append(tree.GetChildItem(nullptr, i));
    }
    while (!pending.isEmpty()) {
        CPTreeNode* pNode = pending.takeFirst();
        if (CPTree::GetItemData(pNode) == nID) {
            return pNode;
        }
        for (int i = 0; i < pNode->ChildCount(); ++i) {
            pending.append(pNode->Child(i));
        }
    }
    return nullptr;
}

// The first node with the label, anywhere in the tree in tree order (ids are renumbered by
// each load).
inline CPTreeNode* FindNodeByLabel(const CPTree& tree, const QString& strLabel) {
    std::vector<CPTreeNode*> pending;
    for (int i = tree.GetChildCount(nullptr) - 1; i >= 0; --i) {
        pending.push_back(tree.GetChildItem(nullptr, i));
    }
    while (!pending.empty()) {
        CPTreeNode* pNode = pending.back();
        pending.pop_back();
        if (pNode->Label() == strLabel) {
            return pNode;
        }
        for (int i = pNode->ChildCount() - 1; i >= 0; --i) {
            pending.push_back(pNode->Child(i));
        }
    }
    return nullptr;
}

// Clicks a node with the mouse, as the user would.
inline void ClickNode(CPTree& tree, CPTreeNode* pNode) {
    tree.expandAll();
    tree.EnsureVisible(pNode);
    const QRect rc = tree.GetItemRect(pNode);
    ASSERT_TRUE(rc.isValid());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, rc.center());
}

// Each test gets fake services, a fake notification area, a store path in a private
// folder and settings with the defaults of a first run.
class CMainWindowTest : public ::testing::Test {
protected:
    CMainWindowTest() {
        m_settings.TopMost = 0; // the on-top hint is checked where it matters
        m_settings.Asked = 1;
        m_settings.DataType = 1;
        m_settings.m_strPath = (m_dir.Path() / "Quillet.ini").string();
        // The user's data folder (recovery copies of a store that cannot be replaced).
        m_dataHome.Set((m_dir.Path() / "data").string());
        // Notices are acknowledged and questions cancelled unless a test answers them itself;
        // the tests assert what was shown through the recorded texts.
        SetMessageBoxHandler([](const QString&, unsigned nType) {
            return (nType & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
        });
    }

    std::filesystem::path StorePath() const { return m_dir.Path() / "default.dat"; }
    std::filesystem::path RecoveryFolder() const { return m_dir.Path() / "data" / "quillet"; }

    // Writes a store built by fill into the store path.
    void MakeStore(const std::function<void(CPasswordData&)>& fill) {
        CPasswordData data;
        fill(data);
        ASSERT_TRUE(SaveStore(StorePath().string(), data));
    }

    // Writes a store of one group "G" holding one item "I", whose first field "pw" holds
    // "Secret9" protected under the test's key in the alphabet (ULN); the item's id.
    int MakeOneItemStore() {
        int nItem = 0;
        MakeStore([&](CPasswordData& data) {
            nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
                SetProtectedField(item, 0, m_strKey, "pw", "Secret9", "(ULN)");
            });
        });
        return nItem;
    }

    // Runs the main window on a store that does not load, and checks that the run ends at
    // once: no start-up dialog, no main window, one message that names the store first and
    // says last that the file stays as it is. The message's lines between those.
    QStringList RunOnStoreThatDoesNotLoad() {
        bool bBodyRan = false;
        EXPECT_EQ(Run([&](CMainDialog&) { bBodyRan = true; }), IDCANCEL);
        EXPECT_FALSE(bBodyRan);
        EXPECT_EQ(m_nTitleRuns, 0);
        EXPECT_EQ(RecordedMessages().size(), 1);
        if (RecordedMessages().size() != 1) {
            return {};
        }
        const QStringList lines = RecordedMessages()[0].split('\n');
        EXPECT_GE(lines.size(), 3);
        if (lines.size() < 3) {
            return {};
        }
        EXPECT_EQ(lines[0], QStringLiteral("データファイルを読み込めませんでした。"));
        EXPECT_EQ(lines[1], QString::fromStdString(StorePath().string()));
        EXPECT_EQ(lines.last(), QStringLiteral("ファイルは変更せずに終了します。"));
        return lines.mid(2, lines.size() - 3);
    }

    // Loads the store as it is on disk now.
    CPasswordData LoadStore() const {
        CPasswordFile file;
        file.m_strPath = StorePath().string();
        EXPECT_TRUE(file.LoadExisting());
        return file.m_data;
    }

    // Runs the main window: the start-up dialog gets the key (or ends with nTitleResult),
    // body runs while the main window is up, and other dialogs go to m_onDialog. With
    // bInHost, the window runs inside the application's hidden host dialog, as it does in
    // the application.
    int Run(const std::function<void(CMainDialog&)>& body, int nTitleResult = IDOK,
            bool bInHost = false) {
        SetModalHandler([&](CDialogBase& dlg) -> int {
            if (auto* pTitle = dynamic_cast<CDialogTitle*>(&dlg)) {
                ++m_nTitleRuns;
                if (nTitleResult != IDOK) {
                    return nTitleResult;
                }
                pTitle->SetDlgItemText(IDC_MASTERKEY, m_strKey);
                pTitle->SendCommand(IDOK);
                return IDCANCEL;
            }
            if (auto* pMain = dynamic_cast<CMainDialog*>(&dlg)) {
                m_pMain = pMain;
                if (body) {
                    body(*pMain);
                }
                return -1;
            }
            if (m_onDialog) {
                return m_onDialog(dlg);
            }
            ADD_FAILURE() << "unexpected dialog " << dlg.TemplateId();
            return IDCANCEL;
        });
        const auto runWindow = [this](CAppSetting& settings, const std::string& strPath) {
            CMainDialog dlg(settings);
            dlg.SetStorePath(strPath);
            dlg.SetNewSealParams(m_newSealParams);
            return dlg.DoModal();
        };
        int nResult = 0;
        if (bInHost) {
            CWardenDlg host(m_settings, runWindow);
            host.m_strStorePath = StorePath().string();
            host.DoModal();
            nResult = host.m_nMainResult;
        } else {
            nResult = runWindow(m_settings, StorePath().string());
        }
        m_pMain = nullptr;
        SetModalHandler(nullptr);
        return nResult;
    }

    // The two ways to the master key prompt once the window runs: マスターキーのリセット, and
    // the return from the notification area after the close box hid the window.
    std::vector<std::function<void(CMainDialog&)>> KeyPromptWays() {
        return {
            [](CMainDialog& dlg) { dlg.SendCommand(ID_RESET_MASTERKEY); },
            [this](CMainDialog& dlg) {
                dlg.close();
                ASSERT_TRUE(m_tray.Last()->Fire(WM_LBUTTONDOWN));
            },
        };
    }

    // Answers each master key prompt of the re-entry with the next of answers, and notes
    // what the prompt's box held when it opened.
    void AnswerKeyPrompts(QStringList& answers, QStringList& shownAtOpen) {
        m_onDialog = [&answers, &shownAtOpen](CDialogBase& dlg) {
            EXPECT_NE(dynamic_cast<CDialogSuperPassword*>(&dlg), nullptr);
            shownAtOpen.append(dlg.GetDlgItemText(IDC_MASTERKEY));
            dlg.SetDlgItemText(IDC_MASTERKEY, answers.takeFirst());
            dlg.SendCommand(IDOK);
            return IDCANCEL;
        };
    }

    CTestHooksGuard m_guard;
    CFakeServices m_services;
    CFakeTrayIconFactory m_tray;
    CTempDir m_dir{"quillet-mainwnd"};
    CEnvGuard m_dataHome{"XDG_DATA_HOME"};
    CAppSetting m_settings;
    QString m_strKey = "Key-1";
    int m_nTitleRuns = 0;
    CMainDialog* m_pMain = nullptr;
    std::function<int(CDialogBase&)> m_onDialog;
    // The limits a key the window derives anew gets, from the start on: cheap ones, as the
    // tests' sealed stores have (the written limits cost 256 MiB and most of a second).
    std::function<CSealParams()> m_newSealParams = [] {
        return CSealParams::WithNewSalt(CSealParams::kMinOpsLimit, CSealParams::kMinMemLimit);
    };
};
