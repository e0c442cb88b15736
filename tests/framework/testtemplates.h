/*
 * Supplies a dialog with many kinds of control, a menu, a small dialog that carries this menu, and
 * a dialog class that ties members to the first dialog's controls. The templates and the menu are
 * function-local statics, built on the first call and shared by const reference, so a test that
 * needs a variant changes a copy. Ids hold the parts together: the exchange calls find their
 * controls by them, and the menu dialog names its menu by one.
 */
#pragma once

// Templates of the framework's own tests, independent of the application's resources.

#include "framework/dataexchange.h"
#include "framework/dialogbase.h"
#include "framework/resourcetypes.h"

enum : int {
    IDT_NAME = 1001,
    IDT_KEY = 1002,
    IDT_READONLY = 1003,
    IDT_NOTES = 1004,
    IDT_CHECK = 1005,
    IDT_RADIO_A1 = 1006,
    IDT_RADIO_A2 = 1007,
    IDT_RADIO_B1 = 1008,
    IDT_RADIO_B2 = 1009,
    // Out of sequence, so the B buttons run 1008, 1009, 1013 and a button's place in its group
    // cannot be computed from its id.
    IDT_RADIO_B3 = 1013,
    IDT_DISABLED = 1010,
    IDT_HIDDEN = 1011,
    IDT_RIGHT = 1012,
    IDT_NUMBER = 1014,
    IDT_TREE = 1015,
    IDT_BUTTON = 1016,
    IDT_DROPS = 1017, // an edit with the accept-files style, added by the test that needs it

    IDT_DIALOG = 9001,      // TestTemplate()
    IDT_MENU_DIALOG = 9002, // MenuDialogTemplate()
    IDT_MENU = 9100,        // TestMenu()
    IDT_OPEN = 32001,       // TestMenu()'s commands
    IDT_CLOSE = 32002,
    IDT_HELP = 32003,
    IDT_VERSION = 32004,
};

// The order of the rows matters: CS_GROUP stands on the first button of A, the first of B, and on
// IDT_NUMBER, which closes B, so a radio button added before IDT_NUMBER would join B. Two rows
// share IDC_STATIC and cannot be told apart by id.
inline const SDialogTemplate& TestTemplate() {
    static const SDialogTemplate tmpl{
        IDT_DIALOG,
        u"テスト",
        220,
        120,
        true,
        0,
        {
            {IDT_NAME, EControlKind::Edit, u"", 10, 10, 80, 14,
             CS_BORDER | CS_AUTOHSCROLL | CS_TABSTOP},
            {IDT_KEY, EControlKind::Edit, u"", 10, 28, 80, 14, CS_BORDER | CS_PASSWORD},
            {IDT_READONLY, EControlKind::Edit, u"読み取り", 10, 46, 80, 14,
             CS_BORDER | CS_READONLY},
            {IDT_NOTES, EControlKind::Edit, u"", 100, 10, 80, 40,
             CS_BORDER | CS_MULTILINE | CS_WANTRETURN},
            {IDT_CHECK, EControlKind::CheckBox, u"チェック", 100, 54, 60, 10, CS_TABSTOP},
            {IDT_RADIO_A1, EControlKind::RadioButton, u"一", 10, 66, 30, 10, CS_GROUP},
            {IDT_RADIO_A2, EControlKind::RadioButton, u"二", 40, 66, 30, 10, 0},
            {IDC_STATIC, EControlKind::Static, u"区切り", 70, 66, 30, 8, 0},
            {IDT_RADIO_B1, EControlKind::RadioButton, u"三", 10, 78, 30, 10, CS_GROUP},
            {IDT_RADIO_B2, EControlKind::RadioButton, u"四", 40, 78, 30, 10, 0},
            {IDT_RADIO_B3, EControlKind::RadioButton, u"五", 70, 78, 30, 10, 0},
            {IDT_NUMBER, EControlKind::Edit, u"", 110, 78, 40, 14, CS_BORDER | CS_GROUP},
            {IDOK, EControlKind::DefPushButton, u"OK", 160, 100, 50, 14, 0},
            {IDCANCEL, EControlKind::PushButton, u"キャンセル", 100, 100, 50, 14, 0},
            {IDT_DISABLED, EControlKind::PushButton, u"無効", 10, 100, 30, 14, CS_DISABLED},
            {IDT_HIDDEN, EControlKind::Static, u"隠れ", 50, 100, 20, 8, CS_HIDDEN},
            {IDT_RIGHT, EControlKind::Static, u"右", 160, 60, 40, 8, CS_RIGHT},
            {IDT_BUTTON, EControlKind::PushButton, u"実行", 160, 78, 40, 14, 0},
            {IDC_STATIC, EControlKind::GroupBox, u"枠", 5, 5, 210, 110, 0},
        }};
    return tmpl;
}

// Entries that open a submenu have id 0, and so has the one between the commands, which has
// neither text nor children. IDT_VERSION sits one level deeper than the other commands.
inline const SMenuTemplate& TestMenu() {
    static const SMenuTemplate menu{
        IDT_MENU,
        {
            {0,
             u"ファイル",
             false,
             {
                 {IDT_OPEN, u"開く", false, {}},
                 {0, nullptr, false, {}},
                 {IDT_CLOSE, u"閉じる", true, {}},
             }},
            {0,
             u"ヘルプ",
             false,
             {
                 {IDT_HELP, u"ヘルプ", false, {}},
                 {0, u"その他", false, {{IDT_VERSION, u"バージョン", false, {}}}},
             }},
        }};
    return menu;
}

inline const SDialogTemplate& MenuDialogTemplate() {
    static const SDialogTemplate tmpl{
        IDT_MENU_DIALOG,
        u"メニュー付き",
        100,
        60,
        true,
        IDT_MENU,
        {
            {IDT_TREE, EControlKind::TreeView, nullptr, 5, 5, 90, 40, CS_BORDER},
            {IDOK, EControlKind::DefPushButton, u"OK", 45, 44, 50, 14, 0},
        }};
    return tmpl;
}

// A dialog with members exchanged with the test template's controls.
class CTestDialog : public CDialogBase {
public:
    explicit CTestDialog(QWidget* pParent = nullptr) : CDialogBase(TestTemplate(), pParent) {}

    // The range check reads m_nNumber, so it must follow the line that exchanges it. The count
    // goes up last, so a call cut short by an exception is not counted.
    void DoDataExchange(CDataExchange& dx) override {
        DDX_Text(dx, IDT_NAME, m_strName);
        DDX_Text(dx, IDT_NUMBER, m_nNumber);
        if (m_bRange)
            DDV_MinMaxInt(dx, m_nNumber, 0, 100);
        DDX_Check(dx, IDT_CHECK, m_nCheck);
        DDX_Radio(dx, IDT_RADIO_A1, m_nRadioA);
        DDX_Radio(dx, IDT_RADIO_B1, m_nRadioB);
        DDX_Text(dx, IDT_NOTES, m_strNotes);
        ++m_nExchanges;
    }

    // Counts before the base class runs, so the count is already up during anything that call sets
    // off.
    bool OnInitDialog() override {
        ++m_nInits;
        return CDialogBase::OnInitDialog();
    }

    QString m_strName;
    int m_nNumber = 0;
    bool m_bRange = true;
    int m_nCheck = 0;
    // An index within the group, with -1 for no choice: 2 in m_nRadioB stands for IDT_RADIO_B3.
    int m_nRadioA = -1;
    int m_nRadioB = -1;
    QString m_strNotes;
    int m_nExchanges = 0;
    int m_nInits = 0;
};
