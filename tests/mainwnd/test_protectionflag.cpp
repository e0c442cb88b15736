// A store's protection flag is a whole number: any nonzero value marks a protected field
// (stores from other writers may hold 2 or -1), not only 1.
#include "mainwndtest.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

void ToggleLock(CMainDialog& dlg) {
    QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton);
}

} // namespace

TEST_F(CMainWindowTest, AnyNonzeroProtectionFlagIsProtectedInThePanel) {
    const int flags[kPanelRows] = {2, -1, 0x7fffffff, 256, 0};
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
            for (int i = 0; i < kPanelRows; ++i) {
                SetProtectedField(item, i, m_strKey, "pw", "Ab1", "(ULN)");
                item.m_fields[i].m_bProtected = flags[i];
            }
            SetField(item, kPanelRows - 1, "plain", "clear");
        });
    });
    m_settings.DataType = 1; // protected fields masked
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        for (int i = 0; i < kPanelRows - 1; ++i) {
            SCOPED_TRACE(flags[i]);
            auto* pValue = dlg.GetItem<QLineEdit>(kValueEditIds[i]);
            // Deciphered under the key, and masked as a protected value.
            EXPECT_EQ(pValue->text(), "Ab1");
            EXPECT_EQ(pValue->displayText(), "***");
        }
        auto* pPlain = dlg.GetItem<QLineEdit>(kValueEditIds[kPanelRows - 1]);
        EXPECT_EQ(pPlain->displayText(), "clear");
        // A value typed into such a field is enciphered when committed.
        ToggleLock(dlg);
        dlg.SetDlgItemText(kValueEditIds[0], "Zz9");
        ToggleLock(dlg);
        EXPECT_EQ(dlg.m_bLock, 1);
        dlg.SendCommand(ID_EXIT);
    });
    const CPasswordItem item = LoadStore().FindItem(nItem);
    EXPECT_NE(item.m_fields[0].m_bProtected, 0);
    EXPECT_NE(item.m_fields[0].m_strValue, u"Zz9");
    EXPECT_EQ(Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue), "Zz9");
    for (int i = 1; i < kPanelRows - 1; ++i) {
        EXPECT_EQ(item.m_fields[i].m_bProtected, flags[i]); // kept as the store had it
        EXPECT_EQ(Reveal(m_strKey, item.m_fields[i].m_strType, item.m_fields[i].m_strValue), "Ab1");
    }
}
