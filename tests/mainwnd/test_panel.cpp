// The detail panel: control states by selection and mode, masking, commit and refusal.
#include "mainwndtest.h"
#include "res/resourceids.h"

#include <QCheckBox>
#include <QLineEdit>
#include <ostream>

namespace {

// What the panel's controls show, in one comparable record.
struct SPanelState {
    // The field order is part of the contract: the expected records below are filled by position,
    // so moving or inserting a bool here still compiles but shifts the meaning of their values.
    QString strCaption;
    bool bNameEnabled, bNameReadOnly;
    bool bAddressCaptionEnabled;
    bool bAddressEnabled, bAddressReadOnly, bAddressDrops;
    bool bOpenEnabled;
    QString strOpen;
    // From here to strButtons one row stands for the whole panel; Capture checks that the
    // remaining rows agree with it.
    bool bLabelStaticsShown, bLabelStaticsEnabled;
    bool bLabelEditsShown, bLabelEditsEnabled;
    bool bValuesEnabled, bValuesReadOnly;
    bool bButtonsEnabled;
    QString strButtons;
    bool bDescriptionEnabled, bDescriptionReadOnly;
    // 1 while the panel is locked (view mode), 0 while it can be edited.
    int nLock;

    // The defaulted comparison covers each member, so a new field is compared without further
    // work; the printing operator below has to be extended by hand.
    bool operator==(const SPanelState&) const = default;
};

// googletest finds this operator through the namespace of SPanelState and uses it to print both
// records when a comparison fails. Bools print as bare digits in field order, so "name 10" reads
// as enabled and not read-only.
std::ostream& operator<<(std::ostream& os, const SPanelState& s) {
    return os << s.strCaption.toStdString() << " name " << s.bNameEnabled << s.bNameReadOnly
              << " addrcap " << s.bAddressCaptionEnabled << " addr " << s.bAddressEnabled
              << s.bAddressReadOnly << s.bAddressDrops << " open " << s.bOpenEnabled << " "
              << s.strOpen.toStdString() << " statics " << s.bLabelStaticsShown
              << s.bLabelStaticsEnabled << " labeledits " << s.bLabelEditsShown
              << s.bLabelEditsEnabled << " values " << s.bValuesEnabled << s.bValuesReadOnly
              << " buttons " << s.bButtonsEnabled << " " << s.strButtons.toStdString() << " desc "
              << s.bDescriptionEnabled << s.bDescriptionReadOnly << " lock " << s.nLock;
}

// Every row must agree; a row that differs from row 1 fails the test here.
SPanelState Capture(CMainDialog& dlg) {
    SPanelState s{};
    s.strCaption = dlg.GetDlgItemText(IDC_PANEL_FRAME);
    s.bNameEnabled = dlg.IsItemEnabled(IDC_NAME);
    s.bNameReadOnly = dlg.IsItemReadOnly(IDC_NAME);
    s.bAddressCaptionEnabled = dlg.IsItemEnabled(IDC_ADDRESS_CAPTION);
    s.bAddressEnabled = dlg.IsItemEnabled(IDC_ADDRESS);
    s.bAddressReadOnly = dlg.IsItemReadOnly(IDC_ADDRESS);
    // No dialog helper is used for this one; the flag is read from the widget itself. The records
    // below expect it set in edit mode and clear in view mode.
    s.bAddressDrops = dlg.GetDlgItem(IDC_ADDRESS)->acceptDrops();
    s.bOpenEnabled = dlg.IsItemEnabled(IDC_OPEN);
    s.strOpen = dlg.GetDlgItemText(IDC_OPEN);
    // Row 0 supplies the row fields of the record, and the loop below holds the other rows against
    // them.
    s.bLabelStaticsShown = dlg.IsItemVisible(kLabelStaticIds[0]);
    s.bLabelStaticsEnabled = dlg.IsItemEnabled(kLabelStaticIds[0]);
    s.bLabelEditsShown = dlg.IsItemVisible(kLabelEditIds[0]);
    s.bLabelEditsEnabled = dlg.IsItemEnabled(kLabelEditIds[0]);
    s.bValuesEnabled = dlg.IsItemEnabled(kValueEditIds[0]);
    s.bValuesReadOnly = dlg.IsItemReadOnly(kValueEditIds[0]);
    s.bButtonsEnabled = dlg.IsItemEnabled(kFieldButtonIds[0]);
    s.strButtons = dlg.GetDlgItemText(kFieldButtonIds[0]);
    s.bDescriptionEnabled = dlg.IsItemEnabled(IDC_DESCRIPTION);
    s.bDescriptionReadOnly = dlg.IsItemReadOnly(IDC_DESCRIPTION);
    s.nLock = dlg.IsDlgButtonChecked(IDC_LOCK);
    // Starts at 1 because row 0 is the reference. EXPECT is used since a fatal ASSERT cannot stand
    // in a function that returns a value; as a result one run reports each differing row, with its
    // index.
    for (int i = 1; i < kPanelRows; ++i) {
        EXPECT_EQ(dlg.IsItemVisible(kLabelStaticIds[i]), s.bLabelStaticsShown) << i;
        EXPECT_EQ(dlg.IsItemEnabled(kLabelStaticIds[i]), s.bLabelStaticsEnabled) << i;
        EXPECT_EQ(dlg.IsItemVisible(kLabelEditIds[i]), s.bLabelEditsShown) << i;
        EXPECT_EQ(dlg.IsItemEnabled(kLabelEditIds[i]), s.bLabelEditsEnabled) << i;
        EXPECT_EQ(dlg.IsItemEnabled(kValueEditIds[i]), s.bValuesEnabled) << i;
        EXPECT_EQ(dlg.IsItemReadOnly(kValueEditIds[i]), s.bValuesReadOnly) << i;
        EXPECT_EQ(dlg.IsItemEnabled(kFieldButtonIds[i]), s.bButtonsEnabled) << i;
        EXPECT_EQ(dlg.GetDlgItemText(kFieldButtonIds[i]), s.strButtons) << i;
    }
    return s;
}

// Taking the array by reference with its size fixes the length at kPanelRows, so an id table of
// another length does not compile. The texts come back in row order.
QStringList Texts(CMainDialog& dlg, const int (&ids)[kPanelRows]) {
    QStringList texts;
    for (int nId : ids) {
        texts.append(dlg.GetDlgItemText(nId));
    }
    return texts;
}

// Sends a real click to the check box, so the dialog's own handling runs: unlocking starts edit
// mode, and locking tries to commit what was typed. After a refused commit the box is clear again,
// so the next call is another attempt to lock.
void ClickLock(CMainDialog& dlg) {
    QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton);
}

const QString kGroupInfo = QStringLiteral("グループの情報");
const QString kItemInfo = QStringLiteral("アイテムの情報");
// The open button and the field buttons each have a view text, kOpen and kCopy, and share kSetting
// in edit mode.
const QString kOpen = QStringLiteral("開く");
const QString kCopy = QStringLiteral("コピー");
const QString kSetting = QStringLiteral("設定");
// The one message expected when a commit refuses a protected value; tests compare it exactly.
const QString kBadValue = QStringLiteral("入力されたパスワードに不正な文字が含まれています。");
// Shown for a row whose stored label is empty, and written to the record in its place on commit.
const QStringList kDefaultLabels = {QStringLiteral("データ1"), QStringLiteral("データ2"),
                                    QStringLiteral("データ3"), QStringLiteral("データ4"),
                                    QStringLiteral("データ5")};

TEST_F(CMainWindowTest, ControlStatesFollowTheSelectionAndTheMode) {
    // Filled inside the MakeStore callback and used afterwards to find the nodes and records, so
    // the store has to be made before Run.
    int nGroup = 0, nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "G", 0, "group text");
        nItem = AddItem(data, nGroup, "I", [](CPasswordItem& item) {
            item.m_strAddress = u"https://example.com/";
            SetField(item, 0, "user", "alice");
            // A value with an empty label: the panel has to show the third default label for it,
            // and the commit has to store that label.
            SetField(item, 2, "", "third");
        });
    });
    // caption, name e/ro, address caption, address e/ro/drops, open e/text, statics
    // shown/enabled, label edits shown/enabled, values e/ro, buttons e/text, description
    // e/ro, lock.
    const SPanelState nothing{kGroupInfo, true,  true,  false, false, true, false,
                              false,      kOpen, true,  false, false, true, false,
                              true,       false, kCopy, true,  true,  1};
    // Differs from the record for no selection in one place: the hidden label edits are disabled
    // here, but enabled there.
    const SPanelState groupView{kGroupInfo, true,  true,  false, false, true,  false,
                                false,      kOpen, true,  false, false, false, false,
                                true,       false, kCopy, true,  true,  1};
    // Unlocking clears read-only and allows drops even on controls a group does not use; what
    // keeps the address, labels, values and buttons out of reach is that they stay disabled. Only
    // name and description are both enabled and writable.
    const SPanelState groupEdit{kGroupInfo, true,     false,    false, false, false, true,
                                false,      kSetting, false,    false, true,  false, false,
                                false,      false,    kSetting, true,  false, 0};
    // An item enables the address, the open button and the row controls. The label edits are
    // enabled too but hidden, with the statics shown in their place.
    const SPanelState itemView{kItemInfo, true,  true, true, true, true, false, true, kOpen, true,
                               true,      false, true, true, true, true, kCopy, true, true,  1};
    // Compared with the item's view record, read-only is cleared, drops are allowed, the label
    // edits replace the statics and the buttons change their text; no enabled state changes.
    const SPanelState itemEdit{kItemInfo, true,     false,    true, true,  false, true,
                               true,      kSetting, false,    true, true,  true,  true,
                               false,     true,     kSetting, true, false, 0};
    Run([&](CMainDialog& dlg) {
        EXPECT_EQ(Capture(dlg), nothing);
        EXPECT_EQ(Texts(dlg, kLabelStaticIds), kDefaultLabels);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), "");
        // The lock box with nothing selected stays checked.
        ClickLock(dlg);
        // The click must leave no trace: the check box is back at 1 and the rest of the record is
        // the same as before.
        EXPECT_EQ(Capture(dlg), nothing);
        EXPECT_EQ(dlg.m_bLock, 1);

        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nGroup));
        EXPECT_EQ(Capture(dlg), groupView);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), "G");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_DESCRIPTION), "group text");
        ClickLock(dlg);
        EXPECT_EQ(Capture(dlg), groupEdit);
        EXPECT_EQ(Texts(dlg, kLabelEditIds), kDefaultLabels);

        // The group is still unlocked here, so this move runs its commit first and then shows the
        // item in view mode, with the lock box checked again.
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
        EXPECT_EQ(Capture(dlg), itemView);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_ADDRESS), "https://example.com/");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "alice");
        // Only the first row has a stored label. The third row has a value but an empty label, so
        // it falls back to its default just like the untouched rows.
        const QStringList labels = {"user", QStringLiteral("データ2"), QStringLiteral("データ3"),
                                    QStringLiteral("データ4"), QStringLiteral("データ5")};
        EXPECT_EQ(Texts(dlg, kLabelStaticIds), labels);
        ClickLock(dlg);
        EXPECT_EQ(Capture(dlg), itemEdit);
        EXPECT_EQ(Texts(dlg, kLabelEditIds), labels);
        // Locking again commits and returns to view mode.
        ClickLock(dlg);
        EXPECT_EQ(Capture(dlg), itemView);
        dlg.SendCommand(ID_EXIT);
    });
    // The committed item stores the default label of its empty third row.
    EXPECT_EQ(LoadStore().FindItem(nItem).m_fields[2].m_strLabel, u"データ3");
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

TEST_F(CMainWindowTest, DataTypeDecidesWhichValuesAreMasked) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, m_strKey, "pw", "Secret9", "(ULN)");
            SetField(item, 1, "user", "alice");
        });
    });
    // One masking setting with the result expected for a protected and for a plain value.
    struct SCase {
        const char* pszName;
        int nDataType;
        bool bProtectedMasked, bPlainMasked;
    };
    const SCase cases[] = {{"nothing masked", 0, false, false},
                           {"protected masked", 1, true, false},
                           {"everything masked", 2, true, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Set before Run, so the dialog works with this setting from its start. The store is made
        // once and shared by the three cases, which change nothing in it.
        m_settings.DataType = c.nDataType;
        Run([&](CMainDialog& dlg) {
            // A failed ASSERT leaves only this lambda; the code after Run still executes.
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
            auto* pProtected = dlg.GetItem<QLineEdit>(IDC_VALUE1);
            auto* pPlain = dlg.GetItem<QLineEdit>(IDC_VALUE2);
            // One mask character stands for each character of the value: seven for "Secret9" and,
            // below, five for "alice".
            EXPECT_EQ(pProtected->displayText(), c.bProtectedMasked ? "*******" : "Secret9");
            EXPECT_EQ(pPlain->displayText(), c.bPlainMasked ? "*****" : "alice");
            // Masking changes only the display.
            EXPECT_EQ(pProtected->text(), "Secret9");
            // The panel's own copy of the value is deciphered text whatever the masking.
            EXPECT_EQ(dlg.m_strPanelData[0], "Secret9");
            // Name, address and description are never masked.
            EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_NAME)->displayText(), "I");
            dlg.SendCommand(ID_TRAY_EXIT);
        });
    }
}

// Everything the panel shows goes back into the record; protected values are enciphered
// with the key in force, as reading the saved store back shows.
TEST_F(CMainWindowTest, CommitWritesEveryTextBackAndEnciphersWithTheCurrentKey) {
    int nGroup = 0, nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "G");
        nItem = AddItem(data, nGroup, "Old", [&](CPasswordItem& item) {
            // This field has no control in the panel, so its survival shows that a commit updates
            // the existing record and keeps what the panel does not show.
            item.m_nReserved = 77;
            SetProtectedField(item, 0, m_strKey, "pw", "abc", "(LN)");
            SetField(item, 1, "user", "alice");
        });
        // A second item that sorts after "Old" but before the new name, so resorting after the
        // rename would swap the two nodes.
        AddItem(data, nGroup, "Zed");
    });
    Run([&](CMainDialog& dlg) {
        // The pointer is used again after the commit, which relies on the rename changing this
        // node instead of replacing it.
        CPTreeNode* pNode = FindNode(dlg.m_tree, nItem);
        ASSERT_TRUE(dlg.m_tree.SelectItem(pNode));
        ClickLock(dlg);
        dlg.SetDlgItemText(IDC_NAME, QStringLiteral("新しい名前"));
        dlg.SetDlgItemText(IDC_ADDRESS, "/home/user/doc.txt");
        dlg.SetDlgItemText(IDC_DESCRIPTION, "line 1\nline 2");
        // All six characters lie within the field's "(LN)" classes, so the commit accepts them.
        dlg.SetDlgItemText(IDC_VALUE1, "xyz789");
        dlg.SetDlgItemText(IDC_VALUE2, QStringLiteral("ボブ")); // unprotected: anything goes
        dlg.SetDlgItemText(IDC_LABEL_EDIT1, "");                // an emptied label
        dlg.SetDlgItemText(IDC_LABEL_EDIT2, "login");
        ClickLock(dlg);
        EXPECT_EQ(dlg.m_bLock, 1);
        // The node's label follows in place, without resorting ("新しい名前" > "Zed").
        EXPECT_EQ(pNode->Label(), QStringLiteral("新しい名前"));
        EXPECT_EQ(ChildLabels(dlg.m_tree, pNode->Parent()),
                  (QStringList{QStringLiteral("新しい名前"), "Zed"}));
        // The emptied label has already been replaced by its default when the panel returns to
        // view mode, before anything is reloaded.
        EXPECT_EQ(dlg.GetDlgItemText(IDC_LABEL_STATIC1), QStringLiteral("データ1"));
        dlg.SendCommand(ID_EXIT);
    });
    const CPasswordItem item = LoadStore().FindItem(nItem);
    EXPECT_EQ(item.m_strName, u"新しい名前");
    EXPECT_EQ(item.m_strAddress, u"/home/user/doc.txt");
    // Multi-line text is stored with the line breaks of the original platform.
    EXPECT_EQ(item.m_strDescription, u"line 1\r\nline 2");
    EXPECT_EQ(item.m_nReserved, 77);
    EXPECT_EQ(item.m_fields[0].m_bProtected, 1);
    EXPECT_EQ(item.m_fields[0].m_strType, u"(LN)");
    EXPECT_EQ(item.m_fields[0].m_strLabel, u"データ1");
    // "xyz789" has six characters, which makes 12 hex digits.
    EXPECT_EQ(item.m_fields[0].m_strValue.size(), 12u) << "two hex digits per character";
    EXPECT_EQ(Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue), "xyz789");
    // A different key must give a different text; otherwise the stored value would not depend on
    // the key at all.
    EXPECT_NE(Reveal("Other-2", item.m_fields[0].m_strType, item.m_fields[0].m_strValue), "xyz789");
    EXPECT_EQ(item.m_fields[1].m_strValue, u"ボブ");
    EXPECT_EQ(item.m_fields[1].m_strLabel, u"login");
}

TEST_F(CMainWindowTest, RenamedGroupIsCommittedWhenTheSelectionMoves) {
    int nGroup = 0, nOther = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "Alpha");
        nOther = AddGroup(data, "Beta");
    });
    Run([&](CMainDialog& dlg) {
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nGroup));
        ClickLock(dlg);
        dlg.SetDlgItemText(IDC_NAME, "Zulu");
        dlg.SetDlgItemText(IDC_DESCRIPTION, "about");
        // This click is the only trigger for the commit; the lock box is not touched after the
        // edits.
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nOther));
        EXPECT_EQ(CPTree::GetItemData(dlg.m_tree.GetSelectedItem()), nOther);
        EXPECT_EQ(dlg.m_bLock, 1);
        // Read from the data in memory, because the commit is to be seen there while the dialog is
        // still running.
        const CPasswordGroup group = dlg.m_PasswordFile.m_data.FindGroup(nGroup);
        EXPECT_EQ(group.m_strName, u"Zulu");
        EXPECT_EQ(group.m_strDescription, u"about");
        // "Zulu" stays ahead of "Beta": a commit renames the node where it stands and does not
        // resort.
        EXPECT_EQ(ChildLabels(dlg.m_tree, nullptr), (QStringList{"Zulu", "Beta"}));
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// A protected value outside its classes is refused wherever the commit runs: the
// selection stays, the lock box is cleared again, the record is unchanged.
TEST_F(CMainWindowTest, RefusedValueVetoesTheSelectionAndTheLockAndKeepsTheRecord) {
    int nItem = 0, nOther = 0;
    MakeStore([&](CPasswordData& data) {
        const int nGroup = AddGroup(data, "G");
        nItem = AddItem(data, nGroup, "A", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, m_strKey, "pw", "1234", "(N)");
        });
        nOther = AddItem(data, nGroup, "B");
    });
    Run([&](CMainDialog& dlg) {
        CPTreeNode* pNode = FindNode(dlg.m_tree, nItem);
        ClickNode(dlg.m_tree, pNode);
        // A copy taken before any edit, so the comparisons after each refusal are against the
        // untouched record.
        const CPasswordItem before = dlg.m_PasswordFile.m_data.FindItem(nItem);
        ClickLock(dlg);
        // The new name is acceptable by itself. It must still stay out of the record, because one
        // refused value stops the whole commit.
        dlg.SetDlgItemText(IDC_NAME, "A2");
        // The "x" lies outside the field's "(N)" class; the other three characters would pass.
        dlg.SetDlgItemText(IDC_VALUE1, "12x4");

        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nOther));
        EXPECT_EQ(RecordedMessages(), QStringList{kBadValue});
        // Both the tree's selected node and the view's current node are checked, since a veto that
        // restored just one of them would leave the two apart.
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pNode);
        EXPECT_EQ(dlg.m_tree.GetCurrentItem(), pNode);
        EXPECT_EQ(dlg.m_bLock, 0);
        // The refused text stays in the edit, still writable, so that it can be corrected.
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "12x4");
        EXPECT_FALSE(dlg.IsItemReadOnly(IDC_VALUE1));
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nItem), before);
        EXPECT_EQ(pNode->Label(), "A") << "the label names what the record holds";

        // Keyboard navigation is vetoed the same way.
        dlg.m_tree.setFocus();
        // "B" sorts directly below "A", so without the veto this key would select it.
        QTest::keyClick(&dlg.m_tree, Qt::Key_Down);
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pNode);
        // Each attempt raises the message once more: one from the click, one from the key and,
        // below, one from the lock box.
        EXPECT_EQ(RecordedMessages().size(), 2);

        ClickLock(dlg);
        EXPECT_EQ(RecordedMessages().size(), 3);
        // The click had checked the box, so it has to be cleared again to match m_bLock, which
        // stays 0.
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_LOCK), 0);
        EXPECT_EQ(dlg.m_bLock, 0);
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nItem), before);

        // Corrected, the move goes through and commits.
        dlg.SetDlgItemText(IDC_VALUE1, "1294");
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nOther));
        EXPECT_EQ(CPTree::GetItemData(dlg.m_tree.GetSelectedItem()), nOther);
        const CPasswordItem after = dlg.m_PasswordFile.m_data.FindItem(nItem);
        // The name typed before the first refusal was kept through all three and is committed now
        // together with the corrected value.
        EXPECT_EQ(after.m_strName, u"A2");
        EXPECT_EQ(pNode->Label(), "A2");
        EXPECT_EQ(Reveal(m_strKey, after.m_fields[0].m_strType, after.m_fields[0].m_strValue),
                  "1294");
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    // Still three: neither the accepted commit nor the exit raised another message.
    EXPECT_EQ(RecordedMessages().size(), 3);
}

TEST_F(CMainWindowTest, ProtectedFieldWithoutClassesShowsSpacesAndTakesOnlyTheEmptyValue) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I", [](CPasswordItem& item) {
            item.m_fields[0].m_bProtected = 1;
            // Six hex digits at two per character stand for three characters, which is why the
            // panel shows three spaces below.
            item.m_fields[0].m_strValue = u"0a0b0c"; // any stored text
            item.m_fields[0].m_strType = u"()";
        });
    });
    Run([&](CMainDialog& dlg) {
        // No key deciphers a value into an empty alphabet: the key was questioned at start-up.
        EXPECT_EQ(RecordedMessages().size(), 1);
        // Drops the start-up message, so that the next check sees only what the commit reports.
        ClearRecordedMessages();
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        EXPECT_EQ(dlg.m_strPanelData[0], "   ");
        ClickLock(dlg);
        // With no classes there is no character the field accepts, so even a single letter is
        // refused.
        dlg.SetDlgItemText(IDC_VALUE1, "a");
        ClickLock(dlg);
        EXPECT_EQ(RecordedMessages(), QStringList{kBadValue});
        // An empty value has no character that could be refused, so the commit accepts it and
        // stores an empty string.
        dlg.SetDlgItemText(IDC_VALUE1, "");
        ClickLock(dlg);
        EXPECT_EQ(dlg.m_bLock, 1);
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nItem).m_fields[0].m_strValue, u"");
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// Values longer than a line edit's default limit (32,767 characters) come from the store
// whole, show whole, copy whole and are written back whole.
TEST_F(CMainWindowTest, LongValuesFromTheStoreSurviveShowCopyCommitAndSave) {
    // More than twice the default limit of 32,767, so text held to that limit would lose over half
    // its length.
    const int kLength = 70000;
    // Each text ends in its own marker, so that a cut anywhere shows.
    auto Long = [&](QChar ch, const QString& strEnd) {
        // The filler makes room for the marker, so each text is exactly kLength long: "<name>"
        // follows 69,994 times "n".
        return QString(kLength - strEnd.size(), ch) + strEnd;
    };
    const QString strName = Long('n', "<name>");
    const QString strAddress = Long('a', "<address>");
    const QString strDescription = Long('d', "<description>");
    const QString strLabel = Long('l', "<label>");
    const QString strPlain = Long('p', "<plain>");
    // The marker is plain lowercase letters because the value has to stay within the field's "(L)"
    // class; angle brackets would be refused.
    const QString strSecret = Long('s', "xyz");
    int nGroup = 0, nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, strName, 0, strDescription);
        nItem = AddItem(data, nGroup, strName, [&](CPasswordItem& item) {
            item.m_strAddress = strAddress.toStdU16String();
            item.m_strDescription = strDescription.toStdU16String();
            SetProtectedField(item, 0, m_strKey, strLabel, strSecret, "(L)");
            SetField(item, 1, strLabel, strPlain);
        });
    });
    // Without masking, displayText has to equal the stored text and can be compared directly.
    m_settings.DataType = 0;
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), strName);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_ADDRESS), strAddress);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_DESCRIPTION), strDescription);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), strSecret);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE2), strPlain);
        EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_VALUE2)->displayText(), strPlain);

        // View mode: the buttons act on the whole values.
        dlg.SendCommand(IDC_FIELD_BUTTON1);
        dlg.SendCommand(IDC_FIELD_BUTTON2);
        // The order of the texts is that of the two commands, with the protected value copied in
        // its deciphered form.
        EXPECT_EQ(m_services.m_clipboard.m_texts, (QStringList{strSecret, strPlain}));
        dlg.SendCommand(IDC_OPEN);
        EXPECT_EQ(m_services.m_shell.m_targets, QStringList{strAddress});

        // Edit mode shows the labels in their edits; locking again without typing commits.
        ClickLock(dlg);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_LABEL_EDIT1), strLabel);
        ClickLock(dlg);
        // Fatal because the steps after it rely on this commit having been accepted.
        ASSERT_EQ(dlg.m_bLock, 1);

        // The group goes through its own commit.
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nGroup)));
        // Unlocking and locking without an edit still runs the group's commit, which writes back
        // the name and description as the controls return them.
        ClickLock(dlg);
        ClickLock(dlg);
        ASSERT_EQ(dlg.m_bLock, 1);
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_TRUE(RecordedMessages().isEmpty());
    const CPasswordData data = LoadStore();
    const CPasswordGroup group = data.FindGroup(nGroup);
    // Converted to QString so that both sides of the comparison have the same type.
    EXPECT_EQ(QString::fromStdU16String(group.m_strName), strName);
    EXPECT_EQ(QString::fromStdU16String(group.m_strDescription), strDescription);
    const CPasswordItem item = data.FindItem(nItem);
    EXPECT_EQ(QString::fromStdU16String(item.m_strName), strName);
    EXPECT_EQ(QString::fromStdU16String(item.m_strAddress), strAddress);
    EXPECT_EQ(QString::fromStdU16String(item.m_strDescription), strDescription);
    EXPECT_EQ(QString::fromStdU16String(item.m_fields[0].m_strLabel), strLabel);
    EXPECT_EQ(Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue), strSecret);
    EXPECT_EQ(QString::fromStdU16String(item.m_fields[1].m_strLabel), strLabel);
    EXPECT_EQ(QString::fromStdU16String(item.m_fields[1].m_strValue), strPlain);
}

// Wherever a commit is refused, the tree keeps the name the record keeps: the node is
// renamed only with a record that took the new name.
TEST_F(CMainWindowTest, RefusedCommitLeavesTheNodeWithTheRecordsName) {
    // One route into the commit, run on a dialog that holds a refused value.
    struct SCase {
        const char* pszWhat;
        std::function<void(CMainDialog&)> commit;
    };
    // Declared ahead of the table because the selection move captures nOther by reference; each
    // pass of the loop gives it a new value before that lambda runs.
    int nItem = 0, nOther = 0;
    const SCase cases[] = {
        {"lock box", [](CMainDialog& d) { ClickLock(d); }},
        {"selection move",
         [&](CMainDialog& d) { ClickNode(d.m_tree, FindNode(d.m_tree, nOther)); }},
        {"close box", [](CMainDialog& d) { d.OnSysClose(); }},
        {"lock that must not wait",
         [](CMainDialog& d) { d.Session().LockWindow(EWait::MustNotWait, EKeyOnLock::Forget); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // A new store for each case, so no case starts from what an earlier one left behind.
        MakeStore([&](CPasswordData& data) {
            const int nGroup = AddGroup(data, "G");
            nItem = AddItem(data, nGroup, "Old", [&](CPasswordItem& item) {
                SetProtectedField(item, 0, m_strKey, "pw", "1234", "(N)");
            });
            nOther = AddItem(data, nGroup, "Other");
        });
        Run([&](CMainDialog& dlg) {
            CPTreeNode* pNode = FindNode(dlg.m_tree, nItem);
            ClickNode(dlg.m_tree, pNode);
            ClickLock(dlg);
            // A valid new name next to a refused value: if a route renamed the node before the
            // value was checked, the label would no longer match the record.
            dlg.SetDlgItemText(IDC_NAME, "Renamed");
            dlg.SetDlgItemText(IDC_VALUE1, "12x4");
            c.commit(dlg);
            EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nItem).m_strName, u"Old");
            EXPECT_EQ(pNode->Label(), "Old");
            dlg.m_PasswordFile.m_strPath.clear(); // nothing saved: the store stays as made
            // The refused edit is still in the panel, so any message box on the way out is
            // answered with Yes and the exit does not wait for a user.
            SetMessageBoxHandler([](const QString&, unsigned) { return IDYES; });
            dlg.SendCommand(ID_TRAY_EXIT);
        });
        // Clears what the refusal and the exit recorded, so that messages do not pile up from case
        // to case.
        ClearRecordedMessages();
    }
}

} // namespace
