// The lock of a sealed store in the window: the tree is emptied while locked; the return
// takes only the store's own key (a wrong one is said, and asked again) and shows the tree
// as it was, open branches and selection, where the window was; an exit while locked saves
// what the lock took in.
#include "mainwndtest.h"

#include "../store/sealedtesthelpers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QWindow>

namespace {

const QString kSealedKey = QStringLiteral("Sealed-Lock-1");
// The store is in memory, not read from its file: a key that does not open it is a wrong
// key, and nothing suggests damage.
const QString kWrongKeyText =
    QStringLiteral("マスターキーが違います。\nもう一度入力してください。");

class CSealedLockTest : public CMainWindowTest {
protected:
    // "A" holding "B" (holding the item "x" with "Secret9") and the item "y"; "C" at the
    // top with the item "z"; sealed under kSealedKey.
    void MakeSealedStore() {
        m_strKey = kSealedKey;
        CPasswordFile file;
        file.m_strPath = StorePath().string();
        const int nA = AddGroup(file.m_data, "A");
        const int nB = AddGroup(file.m_data, "B", nA);
        AddItem(file.m_data, nB, "x", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, m_strKey, "pw", "Secret9", "(ULN)");
        });
        AddItem(file.m_data, nA, "y");
        AddItem(file.m_data, AddGroup(file.m_data, "C"), "z");
        ASSERT_TRUE(file.EnableSealing(kSealedKey.toStdU16String(), CheapSealParams()));
        ASSERT_TRUE(file.Save());
    }

    // Each return prompt gets the next key of the list.
    void AnswerPrompts(QStringList keys) {
        m_onDialog = [this, keys](CDialogBase& dlg) mutable {
            EXPECT_NE(dynamic_cast<CDialogSuperPassword*>(&dlg), nullptr);
            ++m_nPrompts;
            dlg.SetDlgItemText(IDC_MASTERKEY, keys.isEmpty() ? kSealedKey : keys.takeFirst());
            dlg.SendCommand(IDOK);
            return IDCANCEL;
        };
    }

    int m_nPrompts = 0;
};

} // namespace

TEST_F(CSealedLockTest, ReturnTakesOnlyTheStoresKeyAndShowsTheTreeAsItWas) {
    MakeSealedStore();
    AnswerPrompts({"Sealed-Lock-2", kSealedKey});
    Run([&](CMainDialog& dlg) {
        const QStringList shape = TreeShape(dlg.m_tree, true);
        CPTreeNode* pB = FindNodeByLabel(dlg.m_tree, "B");
        ASSERT_NE(pB, nullptr);
        ClickNode(dlg.m_tree, FindNodeByLabel(dlg.m_tree, "x")); // opens every branch
        dlg.m_tree.SetItemExpanded(FindNodeByLabel(dlg.m_tree, "C"), false);
        ASSERT_TRUE(dlg.m_tree.IsItemExpanded(pB));
        ASSERT_EQ(dlg.m_strPanelData[0], "Secret9");

        dlg.close();
        ASSERT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.m_tree.GetChildCount(nullptr), 0);
        EXPECT_TRUE(dlg.m_PasswordFile.IsLockedSealed());
        EXPECT_TRUE(dlg.m_PasswordFile.m_data.GetGroups().empty());
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), QString());

        ASSERT_TRUE(m_tray.Last()->Fire(WM_LBUTTONDOWN));
        EXPECT_EQ(m_nPrompts, 2);
        EXPECT_EQ(RecordedMessages(), QStringList{kWrongKeyText});
        ASSERT_TRUE(dlg.isVisible());
        EXPECT_FALSE(dlg.m_PasswordFile.IsLockedSealed());
        EXPECT_EQ(TreeShape(dlg.m_tree, true), shape);
        CPTreeNode* pX = FindNodeByLabel(dlg.m_tree, "x");
        ASSERT_NE(pX, nullptr);
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pX);
        EXPECT_TRUE(dlg.m_tree.IsItemExpanded(pX->Parent()));
        EXPECT_TRUE(dlg.m_tree.IsItemExpanded(pX->Parent()->Parent()));
        EXPECT_FALSE(dlg.m_tree.IsItemExpanded(FindNodeByLabel(dlg.m_tree, "C")));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), "x");
        EXPECT_EQ(dlg.m_strPanelData[0], "Secret9");
        // The find reads the store read back.
        ASSERT_NE(dlg.GetFindBuilder(), nullptr);
        dlg.SendCommand(ID_EXIT);
    });
}

TEST_F(CSealedLockTest, ExitWhileLockedSavesTheEditTheLockTookIn) {
    MakeSealedStore();
    Run([&](CMainDialog& dlg) {
        ClickNode(dlg.m_tree, FindNodeByLabel(dlg.m_tree, "y"));
        QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton); // edit mode
        ASSERT_EQ(dlg.IsDlgButtonChecked(IDC_LOCK), 0);
        dlg.SetDlgItemText(IDC_NAME, "renamed");
        dlg.close(); // commits, then locks
        ASSERT_FALSE(dlg.isVisible());
        ASSERT_TRUE(dlg.m_PasswordFile.IsLockedSealed());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    CPasswordFile file;
    file.m_strPath = StorePath().string();
    ASSERT_FALSE(file.Load());
    ASSERT_EQ(file.OpenSealed(kSealedKey.toStdU16String()), CPasswordFile::EOpen::Opened);
    QStringList names;
    for (const CItemView& item : file.m_data.GetItems()) {
        names.append(QStringView(item.m_strName).toString());
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"renamed", "x", "z"}));
}

// A guard's lock in edit mode takes the edit in; the return reads the store back and shows
// the record in view mode, the window where the user had put it.
TEST_F(CSealedLockTest, GuardLockInEditModeReturnsInViewModeWhereTheWindowWas) {
    MakeSealedStore();
    AnswerPrompts({kSealedKey});
    Run([&](CMainDialog& dlg) {
        const QPoint ptClient = dlg.geometry().topLeft() + QPoint(31, -17);
        dlg.windowHandle()->setPosition(ptClient); // as the window manager moves it
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.geometry().topLeft() == ptClient; }, 5000));
        const QPoint ptDragged = dlg.pos();
        ClickNode(dlg.m_tree, FindNodeByLabel(dlg.m_tree, "y"));
        QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton); // edit mode
        ASSERT_EQ(dlg.m_bLock, 0);
        dlg.SetDlgItemText(IDC_NAME, "renamed");

        dlg.GuardLock();
        ASSERT_FALSE(dlg.isVisible());
        ASSERT_TRUE(dlg.m_PasswordFile.IsLockedSealed());
        ASSERT_TRUE(m_tray.Last()->Fire(WM_LBUTTONDOWN));
        EXPECT_EQ(m_nPrompts, 1);
        ASSERT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.pos(), ptDragged);
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), FindNodeByLabel(dlg.m_tree, "renamed"));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), "renamed");
        EXPECT_EQ(dlg.m_bLock, 1);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_LOCK), 1);
        EXPECT_TRUE(dlg.GetItem<QLineEdit>(IDC_NAME)->isReadOnly());
        dlg.SendCommand(ID_EXIT);
    });
}
