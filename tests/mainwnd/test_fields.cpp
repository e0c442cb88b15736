// The field buttons and the open button, in view mode and in edit mode, and the tree's
// double click.
#include "mainwndtest.h"

#include "protect/ui/dialogboxprop.h"
#include "res/resourceids.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace {

// Leaves the lock unchecked and then sends its command, because setting the box alone does not run
// the handler that changes m_bLock. The assertion returns only from this helper, so after a
// failure the calling test still goes on.
void EnterEditMode(CMainDialog& dlg) {
    dlg.CheckDlgButton(IDC_LOCK, 0);
    dlg.SendCommand(IDC_LOCK);
    ASSERT_EQ(dlg.m_bLock, 0);
}

// Opens every group first, since a node inside a closed one has no place on screen to click, and
// takes the rectangle only then because opening groups moves the rows. The single click before the
// double click selects the node, as a real mouse would.
void DoubleClickNode(CPTree& tree, CPTreeNode* pNode) {
    tree.expandAll();
    const QRect rc = tree.GetItemRect(pNode);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, rc.center());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, rc.center());
}

TEST_F(CMainWindowTest, CopyButtonsPutClearValuesOnTheClipboardAndSkipEmptyOnes) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
            // Field 0 is stored protected and field 1 is left empty, so the three buttons meet a
            // value to decrypt, nothing at all, and plain text.
            SetProtectedField(item, 0, m_strKey, "pw", "Secret9", "(ULN)");
            SetField(item, 2, "user", QStringLiteral("ユーザー"));
        });
    });
    m_settings.DataType = 2;
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        // Seven marks for the seven characters of "Secret9": the panel hides the value, so the
        // clear text expected on the clipboard cannot come from what is displayed.
        ASSERT_EQ(dlg.GetItem<QLineEdit>(IDC_VALUE1)->displayText(), "*******");
        dlg.SendCommand(IDC_FIELD_BUTTON1);
        dlg.SendCommand(IDC_FIELD_BUTTON2); // empty: the clipboard keeps what it held
        dlg.SendCommand(IDC_FIELD_BUTTON3);
        // The fake clipboard keeps every text in order, so a write by the second button would show
        // here as an extra entry between the two.
        EXPECT_EQ(m_services.m_clipboard.m_texts,
                  (QStringList{"Secret9", QStringLiteral("ユーザー")}));
        EXPECT_FALSE(dlg.CopyToClipboard(""));
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

TEST_F(CMainWindowTest, OpenButtonOpensTheAddressInViewModeAndChoosesAFileInEditMode) {
    int nGroup = 0, nItem = 0, nEmpty = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "G");
        nItem = AddItem(data, nGroup, "with address",
                        [](CPasswordItem& item) { item.m_strAddress = u"www.example.com"; });
        nEmpty = AddItem(data, nGroup, "without");
    });
    Run([&](CMainDialog& dlg) {
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nEmpty));
        dlg.SendCommand(IDC_OPEN);
        EXPECT_TRUE(m_services.m_shell.m_targets.isEmpty());

        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
        dlg.SendCommand(IDC_OPEN);
        // The address reaches the shell as stored, with no scheme put in front. The list is never
        // cleared, so the sizes checked further down are running totals.
        EXPECT_EQ(m_services.m_shell.m_targets, QStringList{"www.example.com"});

        // A double click acts on the item shown: it opens the address too.
        DoubleClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
        EXPECT_EQ(m_services.m_shell.m_targets.size(), 2);
        // Also from blank space below the nodes.
        QWidget* pViewport = dlg.m_tree.viewport();
        // Five pixels in from the bottom left corner, which is blank only while the few rows of
        // this store do not fill the viewport.
        QTest::mouseDClick(pViewport, Qt::LeftButton, {}, QPoint(5, pViewport->height() - 5));
        EXPECT_EQ(m_services.m_shell.m_targets.size(), 3);
        EXPECT_EQ(CPTree::GetItemData(dlg.m_tree.GetSelectedItem()), nItem);

        EnterEditMode(dlg);
        m_services.m_fileChooser.m_strAnswer.clear(); // cancelled
        dlg.SendCommand(IDC_OPEN);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_ADDRESS), "www.example.com");
        m_services.m_fileChooser.m_strAnswer = "/home/user/file without dot";
        // The item is already selected, so the first click does not leave it and commits nothing;
        // the double click then goes to the file chooser instead of the shell.
        DoubleClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
        // The chooser starts from the address in the panel. Both entries are equal because the
        // first, cancelled choice left that text alone.
        EXPECT_EQ(m_services.m_fileChooser.m_initialDirs,
                  (QStringList{"www.example.com", "www.example.com"}));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_ADDRESS), "/home/user/file without dot");
        EXPECT_EQ(m_services.m_shell.m_targets.size(), 3) << "edit mode never opens";
        // Written only by the commit.
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nItem).m_strAddress, u"www.example.com");

        // A group shows no address: its double click opens nothing.
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nGroup));
        // Selecting the group left the edited item, and that is what committed the panel: the
        // record, unchanged until then, now holds the chosen path.
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nItem).m_strAddress,
                  u"/home/user/file without dot");
        DoubleClickNode(dlg.m_tree, FindNode(dlg.m_tree, nGroup));
        EXPECT_EQ(m_services.m_shell.m_targets.size(), 3);
        // Checked along with the shell, so that a double click on a group is seen to start neither
        // of the two actions.
        EXPECT_EQ(m_services.m_fileChooser.m_initialDirs.size(), 2);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// In edit mode a field's button opens the field settings with the field's state; OK
// brings protection, classes and value back into the panel only, until the commit.
TEST_F(CMainWindowTest, FieldSettingsTakeTheFieldAndGiveBackProtectionClassesAndValue) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I",
                        [](CPasswordItem& item) { SetField(item, 0, "pw", "stored", "()"); });
    });
    // Counts the runs, because the expectations in the handler prove nothing if no dialog opens.
    // The handler holds nAnswer by reference, so one handler serves both the Cancel and the OK
    // run.
    int nRuns = 0;
    int nAnswer = IDCANCEL;
    m_onDialog = [&](CDialogBase& dlg) -> int {
        auto* pProp = dynamic_cast<CDialogBoxProp*>(&dlg);
        EXPECT_NE(pProp, nullptr);
        // An ASSERT cannot be used in a lambda that returns int, so a wrong dialog is reported
        // above and left here before the pointer is used.
        if (!pProp) {
            return IDCANCEL;
        }
        ++nRuns;
        // The value typed in the panel, and classes derived from it.
        EXPECT_EQ(pProp->m_bProtected, 0);
        // The stored type "()" names no class, so these come from the text: "abc" gives lower,
        // "12" gives number and "-" gives email. The stored value "stored" would have given lower
        // alone.
        EXPECT_EQ(pProp->GetClassFlags(), kClassLower | kClassNumber | kClassEmail);
        EXPECT_EQ(pProp->m_nLength, 6);
        EXPECT_EQ(pProp->m_strValue, "abc-12");
        // The changes are made in the cancelled run too. The second run then meets the same
        // starting state in the checks above only if Cancel dropped them.
        pProp->m_bProtected = 1;
        pProp->SetClassFlags(kClassUpper | kClassNumber);
        pProp->m_strValue = "GEN42";
        pProp->EndDialog(nAnswer);
        return nAnswer;
    };
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        EnterEditMode(dlg);
        dlg.SetDlgItemText(IDC_VALUE1, "abc-12");

        dlg.SendCommand(IDC_FIELD_BUTTON1); // Cancel: nothing changes
        EXPECT_EQ(dlg.m_bPanelProtected[0], 0);
        EXPECT_EQ(dlg.m_strPanelType[0], "()");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "abc-12");

        nAnswer = IDOK;
        dlg.SendCommand(IDC_FIELD_BUTTON1);
        EXPECT_EQ(nRuns, 2);
        EXPECT_EQ(dlg.m_bPanelProtected[0], 1);
        // U and N stand for the two flags set in the dialog, upper and number, which "GEN42" fits.
        EXPECT_EQ(dlg.m_strPanelType[0], "(UN)");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "GEN42");
        EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_VALUE1)->displayText(), "*****") << "protected now";
        EXPECT_EQ(dlg.m_bLock, 0);
        // The record is read while the panel already shows the new value, to prove that OK in the
        // dialog did not write through to the data set.
        const CPasswordField before = dlg.m_PasswordFile.m_data.FindItem(nItem).m_fields[0];
        EXPECT_EQ(before.m_bProtected, 0);
        EXPECT_EQ(before.m_strValue, u"stored");

        dlg.CheckDlgButton(IDC_LOCK, 1);
        dlg.SendCommand(IDC_LOCK);
        EXPECT_EQ(dlg.m_bLock, 1);
        dlg.SendCommand(ID_EXIT);
    });
    // Loaded again after the window has ended, so the change must have reached the store and not
    // just the data in memory.
    const CPasswordField field = LoadStore().FindItem(nItem).m_fields[0];
    EXPECT_EQ(field.m_bProtected, 1);
    EXPECT_EQ(field.m_strType, u"(UN)");
    EXPECT_EQ(Reveal(m_strKey, field.m_strType, field.m_strValue), "GEN42");
}

TEST_F(CMainWindowTest, ClassesThatNoLongerFitTheValueAreRefusedAtTheCommit) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, m_strKey, "pw", "abc", "(L)");
        });
    });
    m_onDialog = [&](CDialogBase& dlg) -> int {
        // The cast to a reference throws if another kind of dialog opens, so no null check is
        // needed here.
        auto& prop = dynamic_cast<CDialogBoxProp&>(dlg);
        EXPECT_EQ(prop.m_bProtected, 1);
        EXPECT_EQ(prop.GetClassFlags(), kClassLower); // from the type string, not the value
        // Only the classes change and the value stays "abc": none of its letters is a number, so
        // value and type now contradict each other.
        prop.SetClassFlags(kClassNumber);
        prop.EndDialog(IDOK);
        return IDOK;
    };
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        EnterEditMode(dlg);
        dlg.SendCommand(IDC_FIELD_BUTTON1);
        EXPECT_EQ(dlg.m_strPanelType[0], "(N)");
        EXPECT_TRUE(RecordedMessages().isEmpty()) << "not refused before the commit";
        dlg.CheckDlgButton(IDC_LOCK, 1);
        dlg.SendCommand(IDC_LOCK);
        EXPECT_EQ(RecordedMessages(), QStringList{QStringLiteral(
                                          "入力されたパスワードに不正な文字が含まれています。")});
        // The refusal keeps the window in edit mode although the lock box was checked just before,
        // and the record keeps its old type.
        EXPECT_EQ(dlg.m_bLock, 0);
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nItem).m_fields[0].m_strType, u"(L)");
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

} // namespace

namespace {

// The whole way through the real dialogs: classes pre-selected from the value, protection
// switched on, a password generated twice and the second accepted.
TEST_F(CMainWindowTest, GeneratedPasswordAcceptedInTheFieldSettingsReplacesTheValue) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I",
                        [](CPasswordItem& item) { SetField(item, 0, "pw", "abc-12", "()"); });
    });
    QStringList generated;
    m_onDialog = [&](CDialogBase& dlg) -> int {
        // This handler is entered again while its outer call is still running: IDC_GENERATE, sent
        // below from the field settings, opens the password dialog, which comes here too. The
        // template id tells the two apart.
        if (dlg.TemplateId() == IDD_AUTOPASSWORD) {
            generated.append(dlg.GetDlgItemText(IDC_PASSWORD));
            return generated.size() == 1 ? int(IDGENERATE_AGAIN)
                                         : int(IDOK); // "再度生成" once, then OK
        }
        EXPECT_EQ(dlg.TemplateId(), IDD_BOXPROP);
        // The entries follow the order of kClassCheckIds, so a change to that table must be made
        // here as well.
        const int expected[] = {0, 1, 1, 1, 0, 0, 0}; // L, N and E from "abc-12"
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(dlg.IsDlgButtonChecked(kClassCheckIds[i]), expected[i]) << kClassCheckIds[i];
        }
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_PROTECTED), 0);
        EXPECT_FALSE(dlg.IsItemEnabled(IDC_GENERATE));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_LENGTH), "6");
        QAbstractButton* pProtect = dlg.GetItem<QAbstractButton>(IDC_PROTECTED);
        // A real click toggles the box and also tells the dialog, which is what enables the
        // generate button.
        QTest::mouseClick(pProtect, Qt::LeftButton, {}, QPoint(6, pProtect->height() / 2));
        EXPECT_TRUE(dlg.IsItemEnabled(IDC_GENERATE));
        // Differs from the 6 filled in from "abc-12", so a generated length of 12 shows that the
        // box is what counts.
        dlg.SetDlgItemText(IDC_LENGTH, "12");
        dlg.SendCommand(IDC_GENERATE);
        // OK runs the dialog's own handling. The panel is expected to take the password, so that
        // result must count and not the IDCANCEL returned next.
        dlg.SendCommand(IDOK);
        return IDCANCEL;
    };
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        EnterEditMode(dlg);
        dlg.SendCommand(IDC_FIELD_BUTTON1);
        // Must stop here on failure, as generated[1] is read below. The second text is the
        // accepted one; the first was answered with "again".
        ASSERT_EQ(generated.size(), 2);
        EXPECT_EQ(generated[1].size(), 12);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), generated[1]);
        EXPECT_EQ(dlg.m_bPanelProtected[0], 1);
        EXPECT_EQ(dlg.m_strPanelType[0], "(LNE)");
        EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_VALUE1)->displayText(), QString(12, '*'));
        // The lock command is never sent in this test, so it is leaving in edit mode that has to
        // commit the panel to the store.
        dlg.SendCommand(ID_EXIT);
    });
    const CPasswordField field = LoadStore().FindItem(nItem).m_fields[0];
    EXPECT_EQ(field.m_bProtected, 1);
    // value(1) gives an empty string when there is no second password. The assertion inside Run
    // leaves only its lambda, so this line is reached even then.
    EXPECT_EQ(Reveal(m_strKey, field.m_strType, field.m_strValue), generated.value(1));
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

} // namespace
