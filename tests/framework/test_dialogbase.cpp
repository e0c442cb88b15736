// Building dialogs from templates: kinds, ids, positions in dialog units, styles, radio
// groups, the default button, the tab order and the text and state calls by id.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "../support/testservices.h"
#include "testtemplates.h"

namespace {

// Builds dialogs from in-memory templates and checks the resulting Qt widgets, both directly and
// through the id-based calls of CDialogBase. Each test on this fixture gets a dialog of its own,
// so a text or state set in one does not reach the next. Tests that need another template use
// plain TEST, create their own hooks guard first and then build the dialog from an adjusted copy
// or a small local template. Expected geometry is computed from the same template and unit sizes
// the dialog used, so it holds for whatever font is present.
class DialogBuild : public testing::Test {
protected:
    // Declared before m_dlg because members are built in order and destroyed in reverse: the guard
    // is in place before the dialog is built and outlives it.
    CTestHooksGuard m_guard;
    CTestDialog m_dlg;
};

TEST_F(DialogBuild, EveryControlKindBecomesItsWidgetFoundById) {
    struct SCase {
        int nId;
        const char* pszClass;
    };
    const SCase cases[] = {
        {IDT_NAME, "QLineEdit"},  {IDT_KEY, "QLineEdit"},         {IDT_NOTES, "QPlainTextEdit"},
        {IDT_CHECK, "QCheckBox"}, {IDT_RADIO_A1, "QRadioButton"}, {IDOK, "QPushButton"},
        {IDT_HIDDEN, "QLabel"},   {IDT_RIGHT, "QLabel"},
    };
    for (const SCase& c : cases) {
        QWidget* p = m_dlg.GetDlgItem(c.nId);
        // ASSERT rather than EXPECT, since the next lines dereference p.
        ASSERT_NE(p, nullptr) << c.nId;
        // className() names the most derived class that has Q_OBJECT, so a control built as such a
        // subclass of the listed widget would fail here.
        EXPECT_STREQ(p->metaObject()->className(), c.pszClass) << c.nId;
        // The id is kept twice on the widget: in the property ctrlId and in the object name, where
        // id 100 gives "ctrl_100".
        EXPECT_EQ(p->property("ctrlId").toInt(), c.nId);
        EXPECT_EQ(p->objectName(), QStringLiteral("ctrl_%1").arg(c.nId));
        EXPECT_EQ(CDialogBase::GetDlgCtrlId(p), c.nId);
    }
    EXPECT_EQ(m_dlg.GetDlgItem(4242), nullptr);
    EXPECT_EQ(m_dlg.GetItem<QLineEdit>(IDT_CHECK), nullptr); // wrong class gives nothing
    EXPECT_EQ(m_dlg.windowTitle(), QStringLiteral("テスト"));
    EXPECT_EQ(m_dlg.findChildren<QGroupBox*>().size(), 1);
}

TEST_F(DialogBuild, PositionsAndSizesFollowDialogUnitsOfTheFont) {
    const QSizeF base = CDialogBase::FontBaseUnits();
    const QSizeF units = m_dlg.DialogUnits();
    EXPECT_GT(base.width(), 2);
    EXPECT_GT(base.height(), 8);
    // Only the width may exceed the font's base unit, because long texts widen it; the height
    // stays as the font gives it.
    EXPECT_EQ(units.height(), base.height());
    EXPECT_GE(units.width(), base.width());
    for (const SControlTemplate& t : TestTemplate().controls) {
        // Static controls can share this id, so a lookup by it does not single one out.
        if (t.nId == IDC_STATIC)
            continue;
        const QRect rc = m_dlg.GetDlgItem(t.nId)->geometry();
        // Four horizontal and eight vertical dialog units make one base unit: with units of 8 by
        // 16 pixels, x = 7 lands at 7 * 8 / 4 = 14 and y = 7 at 7 * 16 / 8 = 14.
        EXPECT_EQ(rc.x(), qRound(t.x * units.width() / 4)) << t.nId;
        EXPECT_EQ(rc.y(), qRound(t.y * units.height() / 8)) << t.nId;
        // The product may be fractional while the geometry is whole pixels, so sizes get one pixel
        // of slack; positions must match the rounding exactly.
        EXPECT_NEAR(rc.width(), t.cx * units.width() / 4, 1.0) << t.nId;
        EXPECT_NEAR(rc.height(), t.cy * units.height() / 8, 1.0) << t.nId;
    }
    // 220 and 120 must agree with the dialog size in TestTemplate; change them together.
    EXPECT_EQ(m_dlg.ClientArea()->size(), m_dlg.MapDialogRect(QRect(0, 0, 220, 120)).size());
}

TEST(DialogUnits, LongJapaneseTextWidensTheUnitUntilItFits) {
    CTestHooksGuard guard;
    // Both controls are 60 units wide, which is 60 / 4 = 15 base widths, for 16 full-width
    // characters. At the plain font unit the text would be cut off.
    const SDialogTemplate tmpl{
        9003,
        u"幅",
        120,
        40,
        true,
        0,
        {{100, EControlKind::Static, u"マスターキーを入力してください。", 7, 7, 60, 8, 0},
         {101, EControlKind::CheckBox, u"メインウインドウが表示されるとき", 7, 20, 60, 10, 0}}};
    CDialogBase dlg(tmpl);
    EXPECT_GT(dlg.DialogUnits().width(), CDialogBase::FontBaseUnits().width());
    auto* pLabel = dlg.GetItem<QLabel>(100);
    EXPECT_LE(QFontMetrics(pLabel->font()).horizontalAdvance(pLabel->text()), pLabel->width());
    auto* pCheck = dlg.GetItem<QCheckBox>(101);
    // The size hint includes the check mark's box and its spacing, so it asks for more room than
    // the text alone.
    EXPECT_LE(pCheck->sizeHint().width(), pCheck->width());
    // A height of 8 units is exactly one base height, so one line of text has to fit in it.
    EXPECT_LE(QFontMetrics(pLabel->font()).height(), pLabel->height());
}

TEST_F(DialogBuild, StylesSetTheInitialStates) {
    EXPECT_FALSE(m_dlg.IsItemEnabled(IDT_DISABLED));
    EXPECT_TRUE(m_dlg.IsItemEnabled(IDT_NAME));
    EXPECT_FALSE(m_dlg.IsItemVisible(IDT_HIDDEN));
    // The test itself never shows the dialog, so this asks for the control's own state;
    // QWidget::isVisible() also depends on its parents being shown.
    EXPECT_TRUE(m_dlg.IsItemVisible(IDT_RIGHT));
    EXPECT_TRUE(m_dlg.IsItemReadOnly(IDT_READONLY));
    EXPECT_FALSE(m_dlg.IsItemReadOnly(IDT_NAME));
    EXPECT_EQ(m_dlg.GetDlgItemText(IDT_READONLY), QStringLiteral("読み取り"));
    EXPECT_TRUE(m_dlg.GetItem<QLabel>(IDT_RIGHT)->alignment() & Qt::AlignRight);
    // Plain text keeps QLabel from reading a text with tags as rich text.
    EXPECT_EQ(m_dlg.GetItem<QLabel>(IDT_RIGHT)->textFormat(), Qt::PlainText);

    auto* pKey = m_dlg.GetItem<QLineEdit>(IDT_KEY);
    EXPECT_EQ(pKey->echoMode(), QLineEdit::Password);
    pKey->setText(QStringLiteral("abc"));
    // The mask must be asterisks, not the character the platform style would choose. Switching it
    // off and on again below leaves the text itself unchanged.
    EXPECT_EQ(pKey->displayText(), QStringLiteral("***"));
    m_dlg.SetPasswordChar(IDT_KEY, false);
    EXPECT_EQ(pKey->displayText(), QStringLiteral("abc"));
    m_dlg.SetPasswordChar(IDT_KEY, true);
    EXPECT_EQ(pKey->displayText(), QStringLiteral("***"));
}

TEST_F(DialogBuild, DefaultButtonIsTheDefPushButtonOnly) {
    EXPECT_EQ(m_dlg.GetDefaultButton(), IDOK);
    EXPECT_TRUE(m_dlg.GetItem<QPushButton>(IDOK)->isDefault());
    EXPECT_FALSE(m_dlg.GetItem<QPushButton>(IDCANCEL)->isDefault());
}

TEST_F(DialogBuild, GroupStartsSeparateExclusiveRadioGroups) {
    auto* pA1 = m_dlg.GetItem<QRadioButton>(IDT_RADIO_A1);
    auto* pA2 = m_dlg.GetItem<QRadioButton>(IDT_RADIO_A2);
    auto* pB1 = m_dlg.GetItem<QRadioButton>(IDT_RADIO_B1);
    auto* pB3 = m_dlg.GetItem<QRadioButton>(IDT_RADIO_B3);
    // Without this check two null groups would compare equal below and pass.
    ASSERT_TRUE(pA1->group() && pB1->group());
    EXPECT_EQ(pA1->group(), pA2->group());
    EXPECT_NE(pA1->group(), pB1->group());
    EXPECT_EQ(pB1->group(), pB3->group());

    pA2->click();
    pB3->click();
    EXPECT_TRUE(pA2->isChecked());
    EXPECT_TRUE(pB3->isChecked()); // the other group is untouched
    pA1->click();
    EXPECT_FALSE(pA2->isChecked());
    EXPECT_TRUE(pB3->isChecked());
}

TEST_F(DialogBuild, TabOrderFollowsTheTemplate) {
    QList<int> order;
    QWidget* pFirst = m_dlg.GetDlgItem(IDT_NAME);
    QWidget* p = pFirst;
    // Walks the circular focus chain once from the first control, noting ids. The limit of 40,
    // well above the 15 expected, ends this loop if the chain does not lead back to the start.
    do {
        order.append(CDialogBase::GetDlgCtrlId(p));
        p = p->nextInFocusChain();
        // Passes over helper widgets without a control id and those that take no focus, such as
        // labels. Disabled controls are not skipped, which is why IDT_DISABLED is in the expected
        // list.
        while (p != pFirst &&
               (CDialogBase::GetDlgCtrlId(p) <= 0 || p->focusPolicy() == Qt::NoFocus))
            p = p->nextInFocusChain();
    } while (p != pFirst && order.size() < 40);
    const QList<int> expected{IDT_NAME,     IDT_KEY,      IDT_READONLY, IDT_NOTES,    IDT_CHECK,
                              IDT_RADIO_A1, IDT_RADIO_A2, IDT_RADIO_B1, IDT_RADIO_B2, IDT_RADIO_B3,
                              IDT_NUMBER,   IDOK,         IDCANCEL,     IDT_DISABLED, IDT_BUTTON};
    EXPECT_EQ(order, expected);
}

TEST_F(DialogBuild, TextsAndStatesById) {
    m_dlg.SetDlgItemText(IDT_NAME, QStringLiteral("名前"));
    EXPECT_EQ(m_dlg.GetDlgItemText(IDT_NAME), QStringLiteral("名前"));
    m_dlg.SetDlgItemText(IDOK, QStringLiteral("起動"));
    EXPECT_EQ(m_dlg.GetItem<QPushButton>(IDOK)->text(), QStringLiteral("起動"));
    m_dlg.SetDlgItemText(IDT_RIGHT, QStringLiteral("エラー\r\n二行目"));
    EXPECT_EQ(m_dlg.GetItem<QLabel>(IDT_RIGHT)->text(), QStringLiteral("エラー\n二行目"));

    m_dlg.CheckDlgButton(IDT_CHECK, 1);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDT_CHECK), 1);
    // 2 is the third, partly checked state, and must read back as distinct from 1.
    m_dlg.CheckDlgButton(IDT_CHECK, 2);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDT_CHECK), 2);
    m_dlg.CheckDlgButton(IDT_CHECK, 0);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDT_CHECK), 0);

    m_dlg.CheckDlgButton(IDT_RADIO_A2, 1);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDT_RADIO_A2), 1);
    m_dlg.CheckDlgButton(IDT_RADIO_A2, 0); // the program may clear the checked radio
    // An exclusive QButtonGroup ignores setChecked(false) on its checked button, so clearing it
    // takes more than that plain Qt call.
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDT_RADIO_A2), 0);

    m_dlg.EnableItem(IDT_DISABLED, true);
    EXPECT_TRUE(m_dlg.IsItemEnabled(IDT_DISABLED));
    m_dlg.ShowItem(IDT_HIDDEN, true);
    EXPECT_TRUE(m_dlg.IsItemVisible(IDT_HIDDEN));
    m_dlg.SetItemReadOnly(IDT_NAME, true);
    EXPECT_TRUE(m_dlg.IsItemReadOnly(IDT_NAME));
    m_dlg.SetItemReadOnly(IDT_NOTES, true);
    EXPECT_TRUE(m_dlg.GetItem<QPlainTextEdit>(IDT_NOTES)->isReadOnly());
}

TEST_F(DialogBuild, MultiLineEditsUseCarriageReturnLineFeed) {
    m_dlg.SetDlgItemText(IDT_NOTES, QStringLiteral("一行目\r\n二行目"));
    EXPECT_EQ(m_dlg.GetItem<QPlainTextEdit>(IDT_NOTES)->toPlainText(),
              QStringLiteral("一行目\n二行目"));
    // The widget stores bare line feeds; reading by id puts the carriage returns back, so the text
    // survives the round trip.
    EXPECT_EQ(m_dlg.GetDlgItemText(IDT_NOTES), QStringLiteral("一行目\r\n二行目"));
}

TEST_F(DialogBuild, ReplaceControlKeepsIdPlaceStateAndTabPosition) {
    const QRect rc = m_dlg.GetDlgItem(IDT_NAME)->geometry();
    // A new QLineEdit starts enabled, so the disabled state found on it later can only have been
    // carried over.
    m_dlg.EnableItem(IDT_NAME, false);
    // The QPointer turns null when the widget is destroyed, which shows that the old control is
    // deleted within the call, not later from the event loop.
    QPointer<QWidget> pOld = m_dlg.GetDlgItem(IDT_NAME);
    auto* pNew = new QLineEdit;
    EXPECT_EQ(m_dlg.ReplaceControl(IDT_NAME, pNew), pNew);
    EXPECT_TRUE(pOld.isNull());
    EXPECT_EQ(m_dlg.GetDlgItem(IDT_NAME), pNew);
    EXPECT_EQ(pNew->parentWidget(), m_dlg.ClientArea());
    EXPECT_EQ(pNew->geometry(), rc);
    EXPECT_FALSE(pNew->isEnabled());
    EXPECT_EQ(CDialogBase::GetDlgCtrlId(pNew), IDT_NAME);
    QWidget* pNext = pNew->nextInFocusChain();
    while (pNext->focusPolicy() == Qt::NoFocus) {
        pNext = pNext->nextInFocusChain();
    }
    EXPECT_EQ(pNext, m_dlg.GetDlgItem(IDT_KEY));
    m_dlg.SetDlgItemText(IDT_NAME, QStringLiteral("新"));
    EXPECT_EQ(pNew->text(), QStringLiteral("新"));
}

TEST(DialogLookup, RegisteredTemplatesAreFoundById) {
    CTestHooksGuard guard;
    SDialogTemplate tmpl = TestTemplate();
    tmpl.nId = 9050;
    tmpl.pszCaption = u"登録";
    // Has to come before the dialog is built, since the constructor below gets nothing but the id.
    RegisterDialogTemplate(tmpl);
    CDialogBase dlg(9050);
    EXPECT_EQ(dlg.TemplateId(), 9050);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("登録"));
    EXPECT_NE(dlg.GetItem<QLineEdit>(IDT_NAME), nullptr);
}

// A control takes drops only with the accept-files style: an edit without it takes
// neither files nor text, as on the original platform.
TEST(DialogBuildDrops, OnlyControlsWithTheAcceptFilesStyleTakeDrops) {
    CTestHooksGuard guard;
    SDialogTemplate tmpl = TestTemplate();
    tmpl.nId = IDT_DIALOG + 50;
    tmpl.controls.push_back(
        {IDT_DROPS, EControlKind::Edit, u"", 10, 100, 40, 14, CS_BORDER | CS_ACCEPTFILES});
    CDialogBase dlg(tmpl);
    for (int nId : {IDT_NAME, IDT_KEY, IDT_READONLY, IDT_NUMBER}) {
        EXPECT_FALSE(dlg.GetDlgItem(nId)->acceptDrops()) << nId;
    }
    auto* pNotes = dlg.GetItem<QPlainTextEdit>(IDT_NOTES);
    ASSERT_NE(pNotes, nullptr);
    EXPECT_FALSE(pNotes->acceptDrops());
    // In a scroll area the viewport receives the drags, so it is checked as well as the edit.
    EXPECT_FALSE(pNotes->viewport()->acceptDrops());
    // Qt offers a drag that a child refuses to its parents, so the dialog must refuse it too.
    EXPECT_FALSE(dlg.acceptDrops());
    EXPECT_TRUE(dlg.GetDlgItem(IDT_DROPS)->acceptDrops());
}

TEST(DialogLookup, TreeViewAndNoSystemMenu) {
    CTestHooksGuard guard;
    SDialogTemplate tmpl = MenuDialogTemplate();
    tmpl.nMenuId = 0;
    tmpl.bSysMenu = false;
    CDialogBase dlg(tmpl);
    auto* pTree = dlg.GetItem<QTreeWidget>(IDT_TREE);
    ASSERT_NE(pTree, nullptr);
    EXPECT_TRUE(pTree->isHeaderHidden());
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dlg.GetMenuBar(), nullptr);
}

} // namespace
