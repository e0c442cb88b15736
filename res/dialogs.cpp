// Dialog templates: every control with its id, kind, text, position and size in dialog
// units, in template order, which is also the tab order.

#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <vector>

namespace {

using K = EControlKind;

// Default styles of the control kinds, as the resource compiler gives them.
constexpr unsigned kButton = CS_TABSTOP;
// Radio buttons do not use this: they spell out their styles, since only the first of a group is a
// tab stop.
constexpr unsigned kCheck = CS_TABSTOP;
// The edits below all start from this value and add to it, so a change here reaches the password,
// read-only and multi-line ones too.
constexpr unsigned kEdit = CS_BORDER | CS_TABSTOP | CS_AUTOHSCROLL;
// No tab stop, so labels can stand anywhere in a template without changing the way Tab moves. The
// picture controls use it as well.
constexpr unsigned kText = 0;
// A frame does not contain its controls: they are siblings in the same list, placed from the
// dialog's corner. In the field settings the second frame starts at y 102 and is 42 high, and its
// length box stands at y 126, not 24.
constexpr unsigned kFrame = 0;

// The invisible host that runs the main window; it ends before it is ever shown.
SDialogTemplate Host() {
    // The control list is empty and the menu id is 0, so the size is a mere placeholder.
    return {IDD_WARDEN, u"Quillet", 20, 10, true, 0, {}};
}

// Field settings.
SDialogTemplate FieldSettings() {
    // After the caption come width, height, the system menu flag, the menu id (0 for none) and the
    // controls. Because OK and Cancel are listed before the generator's controls, Tab reaches them
    // first, although the generator stands lower left. The check boxes form two columns, at x 24
    // and x 156; the second ends at 276, inside the frame's right edge at 282.
    return {
        IDD_BOXPROP,
        u"データの詳細設定",
        348,
        156,
        true,
        0,
        {
            {IDC_PROTECTED, K::CheckBox, u"暗号化する", 12, 12, 114, 10, kCheck},
            {IDC_STATIC, K::GroupBox, u"データに使用される文字", 12, 30, 270, 60, kFrame},
            {IDC_CLASS_UPPER, K::CheckBox, u"大文字アルファベット(A-Z)", 24, 42, 120, 10, kCheck},
            {IDC_CLASS_LOWER, K::CheckBox, u"小文字アルファベット(a-z)", 24, 54, 120, 10, kCheck},
            {IDC_CLASS_DIGIT, K::CheckBox, u"数字(0-9)", 24, 66, 120, 10, kCheck},
            {IDC_CLASS_EMAIL, K::CheckBox, u"メールアドレス可記号( . - _ )", 156, 42, 120, 10,
             kCheck},
            {IDC_CLASS_SYMBOL, K::CheckBox, u"すべての記号", 156, 54, 120, 10, kCheck},
            {IDC_CLASS_ALL_CHARS, K::CheckBox, u"すべての文字(0x21-0xFF)", 156, 66, 120, 10,
             kCheck},
            {IDC_CLASS_ALL_CODES, K::CheckBox, u"すべてのコード(0ｘ00-0ｘFF)", 24, 78, 120, 10,
             kCheck},
            {IDOK, K::DefPushButton, u"OK", 291, 7, 50, 14, kButton},
            {IDCANCEL, K::PushButton, u"キャンセル", 291, 24, 50, 14, kButton},
            {IDC_STATIC, K::GroupBox, u"パスワードの自動生成", 12, 102, 270, 42, kFrame},
            {IDC_LENGTH, K::Edit, u"", 54, 126, 40, 14, kEdit},
            {IDC_STATIC, K::Static, u"文字数", 24, 129, 25, 8, kText},
            {IDC_GENERATE, K::PushButton, u"実行", 222, 126, 50, 14, kButton},
            {IDC_STATIC, K::Static,
             u"データに使用される文字の設定を元に、パスワードを自動で生成します。", 24, 114, 224, 8,
             kText},
        }};
}

// Master key prompt when the key is asked again: no system menu, so no close box.
SDialogTemplate MasterKeyPrompt() {
    // With the system menu flag false and no Cancel button, OK is the one button offered, and it
    // starts disabled. The code that runs the dialog has to enable it, or the template leaves no
    // control to finish with.
    return {IDD_SUPERPASSWORD,
            u"マスターキーの入力",
            186,
            60,
            false,
            0,
            {
                {IDC_MASTERKEY, K::Edit, u"", 12, 18, 150, 14, kEdit | CS_PASSWORD},
                {IDOK, K::DefPushButton, u"OK", 129, 39, 50, 14, kButton | CS_DISABLED},
                {IDC_STATIC, K::Static, u"マスターキーを入力してください。", 7, 7, 100, 8, kText},
            }};
}

// A new master key, typed twice; the prompt above says what it is for.
SDialogTemplate NewMasterKey() {
    // The prompt is empty here and has to be filled in before the dialog is of use. Its height of
    // 18 leaves room for two lines of 8. OK starts disabled, so the template alone accepts no key;
    // comparing the two entries is left to the code behind it.
    return {IDD_NEWMASTERKEY,
            u"マスターキーの設定",
            220,
            92,
            true,
            0,
            {
                {IDC_NEWKEY_PROMPT, K::Static, u"", 7, 7, 206, 18, kText},
                {IDC_STATIC, K::Static, u"マスターキー:", 7, 32, 60, 8, kText},
                {IDC_NEWKEY, K::Edit, u"", 70, 30, 143, 14, kEdit | CS_PASSWORD},
                {IDC_STATIC, K::Static, u"もう一度:", 7, 50, 60, 8, kText},
                {IDC_NEWKEY_CONFIRM, K::Edit, u"", 70, 48, 143, 14, kEdit | CS_PASSWORD},
                {IDOK, K::DefPushButton, u"OK", 109, 71, 50, 14, kButton | CS_DISABLED},
                {IDCANCEL, K::PushButton, u"キャンセル", 163, 71, 50, 14, kButton},
            }};
}

// The master key in force, asked before it is changed.
SDialogTemplate CurrentMasterKey() {
    // Same size as the repeated prompt, but this one can be abandoned: it has a system menu and
    // Cancel. It shares IDC_MASTERKEY with that prompt and the start-up dialog, so a control id is
    // unique within one template only and must be looked up in the right dialog.
    return {
        IDD_CURRENTKEY,
        u"マスターキーの変更",
        186,
        60,
        true,
        0,
        {
            {IDC_STATIC, K::Static, u"いまのマスターキーを入力してください。", 7, 7, 170, 8, kText},
            {IDC_MASTERKEY, K::Edit, u"", 12, 18, 162, 14, kEdit | CS_PASSWORD},
            {IDOK, K::DefPushButton, u"OK", 70, 39, 50, 14, kButton | CS_DISABLED},
            {IDCANCEL, K::PushButton, u"キャンセル", 124, 39, 50, 14, kButton},
        }};
}

// One generated password, to accept, to refuse or to generate again.
SDialogTemplate GeneratedPassword() {
    // List order and screen order differ. From left to right the buttons are generate again (x
    // 54), Cancel (108) and OK (162), each 50 wide with a gap of 4, while Tab goes OK, Cancel, the
    // password, generate again. The password is read-only yet remains a tab stop, and OK is
    // enabled from the start.
    return {IDD_AUTOPASSWORD,
            u"パスワードの自動生成",
            220,
            63,
            true,
            0,
            {
                {IDOK, K::DefPushButton, u"OK", 162, 42, 50, 14, kButton},
                {IDCANCEL, K::PushButton, u"キャンセル", 108, 42, 50, 14, kButton},
                {IDC_STATIC, K::Static, u"このパスワードを使用しますか?", 12, 12, 95, 8, kText},
                {IDC_PASSWORD, K::Edit, u"", 30, 24, 144, 14, kEdit | CS_READONLY},
                {IDGENERATE_AGAIN, K::PushButton, u"再度生成", 54, 42, 50, 14, kButton},
            }};
}

// Settings; IDC_SET_ASKED_START and IDC_SET_HIDE_NONE each start a group of radio buttons.
SDialogTemplate Settings() {
    // The order of the radio buttons carries meaning. CS_GROUP on the first button opens a group
    // and the buttons after it, with style 0, belong to it until the next CS_GROUP: two buttons
    // for when the key is asked, three for what is hidden. A radio button inserted between them
    // joins the group before it, and moving a first button splits or merges the groups.
    return {
        IDD_SETTING,
        u"設定...",
        321,
        210,
        true,
        0,
        {
            {IDC_SET_TOPMOST, K::CheckBox, u"常に手前に表示", 18, 18, 68, 10, kCheck},
            {IDC_SET_TASKBAR, K::CheckBox, u"タスクバーに表示", 18, 30, 68, 10, kCheck},
            {IDC_SET_HALFTONE, K::CheckBox, u"アクティブでないときは半透明", 18, 42, 106, 10,
             kCheck},
            {IDC_SET_ALFA, K::Edit, u"", 66, 54, 40, 14, kEdit},
            {IDC_SET_ASKED_START, K::RadioButton, u"起動時のみ", 18, 102, 54, 10,
             CS_GROUP | CS_TABSTOP},
            {IDC_SET_ASKED_SHOW, K::RadioButton, u"メインウインドウが表示されるとき", 18, 114, 116,
             10, 0},
            {IDC_SET_HIDE_NONE, K::RadioButton, u"なし", 18, 162, 29, 10, CS_GROUP | CS_TABSTOP},
            {IDC_SET_HIDE_PROTECTED, K::RadioButton, u"暗号化されているデータのみ", 18, 174, 104,
             10, 0},
            {IDC_SET_HIDE_ALL, K::RadioButton, u"すべてのデータ", 18, 186, 61, 10, 0},
            {IDOK, K::DefPushButton, u"OK", 264, 7, 50, 14, kButton},
            {IDCANCEL, K::PushButton, u"キャンセル", 264, 24, 50, 14, kButton},
            {IDC_STATIC, K::GroupBox, u"メインウインドウ", 6, 6, 246, 66, kFrame},
            {IDC_STATIC, K::GroupBox, u"マスターキー", 6, 78, 246, 54, kFrame},
            {IDC_STATIC, K::GroupBox, u"データの隠匿", 6, 138, 246, 66, kFrame},
            {IDC_STATIC, K::Static, u"透明度：", 36, 57, 29, 8, kText},
            {IDC_STATIC, K::Static, u"%　（0で完全に透明、100で不透明)", 114, 57, 117, 8, kText},
            {IDC_STATIC, K::Static, u"マスターキーの入力を求められるタイミングを設定します。", 18,
             90, 174, 8, kText},
            {IDC_STATIC, K::Static, u"隠匿されたデータは*で表示されます。", 18, 150, 118, 8, kText},
        }};
}

// Advanced settings: one group box per topic, with room above and below for more.
SDialogTemplate Advanced() {
    // The texts from TemplateText are fetched when the template list is first built and not asked
    // for again, so whatever TemplateText depends on must be ready by then. Labels of height 8 sit
    // 3 units below the top of their edits of height 14, (14 - 8) / 2, which centres them: 23
    // against 20, and 67 against 64. A new topic needs its own frame and a greater dialog height,
    // as the last frame ends at 164 of 170.
    return {
        IDD_ADVANCED,
        TemplateText(IDS_ADVANCED_CAPTION),
        321,
        170,
        true,
        0,
        {
            {IDC_GUARD_CLIPBOARD_SECONDS, K::Edit, u"", 130, 20, 40, 14, kEdit},
            {IDC_GUARD_IDLE_MINUTES, K::Edit, u"", 130, 64, 40, 14, kEdit},
            {IDC_GUARD_SESSION_LOCK, K::CheckBox, TemplateText(IDS_GUARD_SESSION_LOCK), 18, 84, 200,
             10, kCheck},
            {IDOK, K::DefPushButton, u"OK", 264, 7, 50, 14, kButton},
            {IDCANCEL, K::PushButton, u"キャンセル", 264, 24, 50, 14, kButton},
            {IDC_STATIC, K::GroupBox, TemplateText(IDS_GUARD_CLIPBOARD_GROUP), 6, 6, 246, 36,
             kFrame},
            {IDC_STATIC, K::Static, TemplateText(IDS_GUARD_CLIPBOARD_LABEL), 18, 23, 110, 8, kText},
            {IDC_STATIC, K::Static, TemplateText(IDS_GUARD_CLIPBOARD_UNIT), 174, 23, 74, 8, kText},
            {IDC_STATIC, K::GroupBox, TemplateText(IDS_GUARD_LOCK_GROUP), 6, 50, 246, 52, kFrame},
            {IDC_STATIC, K::Static, TemplateText(IDS_GUARD_IDLE_LABEL), 18, 67, 110, 8, kText},
            {IDC_STATIC, K::Static, TemplateText(IDS_GUARD_IDLE_UNIT), 174, 67, 74, 8, kText},
            // The sealed store.
            {IDC_SEAL_STORE, K::CheckBox, TemplateText(IDS_SEAL_STORE), 18, 122, 200, 10, kCheck},
            {IDC_STATIC, K::GroupBox, TemplateText(IDS_SEAL_GROUP), 6, 108, 246, 56, kFrame},
            {IDC_STATIC, K::Static, TemplateText(IDS_SEAL_EXPLANATION), 18, 135, 228, 26, kText},
        }};
}

// Start-up dialog: the title picture, the product's words and the master key.
SDialogTemplate StartUp() {
    // The key edit is listed first, so it is the first tab stop. OK starts disabled while Help can
    // be used at once. The extra last value of the Bitmap entry names its picture, which the other
    // kinds leave out. The version text is empty until set; being right-aligned, it ends at 204 +
    // 56 = 260 whatever its length, in line with the buttons at 210 + 50.
    return {
        IDD_TITLE,
        u"Dialog",
        274,
        265,
        true,
        0,
        {
            {IDC_MASTERKEY, K::Edit, u"", 36, 210, 150, 14, kEdit | CS_PASSWORD},
            {IDOK, K::DefPushButton, u"起動", 210, 240, 50, 14, kButton | CS_DISABLED},
            {IDC_TITLE_HELP, K::PushButton, u"ヘルプ", 210, 216, 50, 14, kButton},
            {IDC_STATIC, K::Bitmap, u"", 12, 12, 245, 50, kText, IDB_TITLE},
            {IDC_VERSION, K::Static, u"", 204, 66, 56, 8, CS_RIGHT},
            {IDC_STATIC, K::GroupBox, u"パスワード管理ソフトウエア", 12, 78, 252, 48, kFrame},
            {IDC_STATIC, K::Static,
             u"大切なID、パスワードをまとめて管理します。\nパスワードは暗号化して保存されます。"
             u"\n暗号解除には正確なマスターキーが必要です。",
             18, 90, 240, 30, kText},
            {IDC_STATIC, K::GroupBox, u"マスターキー", 12, 186, 252, 48, kFrame},
            {IDC_STATIC, K::Static, u"マスターキーを入力してください。", 18, 198, 108, 8, kText},
        }};
}

// Main window: the tree on the left, the detail panel in its frame on the right.
SDialogTemplate MainWindow() {
    // A field's caption exists twice in the same place, as an edit and as a static text, and one
    // of the two must be hidden. Fields 1 to 4 start with the edit shown and this hidden label;
    // field 5 starts the other way round, so its label does not use this style.
    constexpr unsigned kViewLabel = CS_GROUP | CS_HIDDEN | CS_DISABLED;
    // The only template with a menu. Each field has a caption at x 138, a value at 192 and a
    // button at 342, and the caption edits step by 18 from y 54 to 126. The static labels are
    // listed out of number order, which does no harm as they are no tab stops. The panel frame has
    // an id of its own, unlike most frames, so code can address it. There is no default button,
    // and CS_WANTRETURN lets Enter start a new line in the description.
    return {
        IDD_MAIN,
        u"Dialog",
        382,
        222,
        true,
        IDR_MAINMENU,
        {
            {IDC_TREE, K::TreeView, u"", 7, 7, 107, 203, CS_BORDER | CS_TABSTOP | CS_ACCEPTFILES},
            {IDC_LOCK, K::CheckBox, u"ロック", 336, 20, 32, 10, kCheck},
            {IDC_NAME, K::Edit, u"", 192, 18, 90, 14, kEdit | CS_READONLY},
            {IDC_ADDRESS, K::Edit, u"", 192, 36, 144, 14, kEdit | CS_DISABLED | CS_ACCEPTFILES},
            {IDC_OPEN, K::PushButton, u"Open", 342, 36, 24, 14, kButton | CS_DISABLED},
            {IDC_LABEL_EDIT1, K::Edit, u"", 138, 54, 48, 14, kEdit},
            {IDC_VALUE1, K::Edit, u"", 192, 54, 144, 14, kEdit | CS_READONLY | CS_DISABLED},
            {IDC_FIELD_BUTTON1, K::PushButton, u"Copy", 342, 54, 24, 14, kButton | CS_DISABLED},
            {IDC_LABEL_EDIT2, K::Edit, u"", 138, 72, 48, 14, kEdit},
            {IDC_VALUE2, K::Edit, u"", 192, 72, 144, 14, kEdit | CS_DISABLED},
            {IDC_FIELD_BUTTON2, K::PushButton, u"Copy", 342, 72, 24, 14, kButton | CS_DISABLED},
            {IDC_LABEL_EDIT3, K::Edit, u"", 138, 90, 48, 14, kEdit},
            {IDC_VALUE3, K::Edit, u"", 192, 89, 144, 14, kEdit | CS_DISABLED},
            {IDC_FIELD_BUTTON3, K::PushButton, u"Copy", 342, 89, 24, 14, kButton | CS_DISABLED},
            {IDC_LABEL_EDIT4, K::Edit, u"", 138, 108, 48, 14, kEdit},
            {IDC_VALUE4, K::Edit, u"", 192, 108, 144, 14, kEdit | CS_DISABLED},
            {IDC_FIELD_BUTTON4, K::PushButton, u"Copy", 342, 108, 24, 14, kButton | CS_DISABLED},
            {IDC_LABEL_EDIT5, K::Edit, u"", 138, 126, 48, 14, kEdit | CS_HIDDEN},
            {IDC_VALUE5, K::Edit, u"", 192, 126, 144, 14, kEdit | CS_DISABLED},
            {IDC_FIELD_BUTTON5, K::PushButton, u"Copy", 342, 126, 24, 14, kButton | CS_DISABLED},
            {IDC_DESCRIPTION, K::Edit, u"", 192, 144, 174, 60,
             kEdit | CS_MULTILINE | CS_READONLY | CS_WANTRETURN},
            {IDC_LABEL_STATIC1, K::Static, u"データ1", 138, 57, 48, 8, kViewLabel},
            {IDC_LABEL_STATIC3, K::Static, u"データ3", 138, 92, 48, 8, kViewLabel},
            {IDC_LABEL_STATIC4, K::Static, u"データ4", 138, 110, 48, 8, kViewLabel},
            {IDC_LABEL_STATIC5, K::Static, u"データ5", 138, 129, 48, 8, CS_GROUP | CS_DISABLED},
            {IDC_LABEL_STATIC2, K::Static, u"データ2", 138, 75, 48, 8, kViewLabel},
            {IDC_STATIC, K::Static, u"説明", 138, 147, 17, 8, CS_GROUP},
            {IDC_PANEL_FRAME, K::GroupBox, u"グループの情報", 126, 6, 246, 204, kFrame},
            {IDC_STATIC, K::Static, u"名称", 138, 21, 17, 8, CS_GROUP},
            {IDC_ADDRESS_CAPTION, K::Static, u"アドレス", 138, 39, 25, 8, CS_GROUP | CS_DISABLED},
        }};
}

// About box. The icon control shows the application icon through the bitmap kind.
SDialogTemplate About() {
    // OK is the only tab stop. The version line and the link are plain static texts, but they have
    // ids of their own so that code can find them; the other texts share IDC_STATIC.
    return {IDD_ABOUTBOX,
            u"バージョン情報 Quillet...",
            235,
            64,
            true,
            0,
            {
                {IDC_STATIC, K::Bitmap, u"", 11, 19, 20, 20, kText, IDI_APP},
                {IDC_ABOUT_VERSION, K::Static, u"Quillet", 41, 13, 121, 8, kText},
                {IDC_STATIC, K::Static, u"Copyright (C) Tamarel Software\nAll rights reserved.", 41,
                 25, 154, 16, kText},
                {IDOK, K::DefPushButton, u"OK", 177, 7, 50, 16, kButton},
                {IDC_STATIC, K::Static, u"And more...", 53, 49, 36, 8, kText},
                {IDC_ABOUT_LINK, K::Static, u"http://tamarel.example/", 89, 49, 72, 8, kText},
            }};
}

// Update check: the server's answer, or the failure text, in its message.
SDialogTemplate UpdateCheck() {
    // The message starts out as the failure text, so a check that ends without setting another one
    // still shows a failure and never an empty box. Closing is the default button, although the
    // button that opens the site comes first in tab order.
    return {
        IDD_CHECKUPDATE,
        u"更新確認",
        247,
        75,
        true,
        0,
        {
            {IDC_UPDATE_MESSAGE, K::Static,
             u"更新確認中、エラーが発生しました。\n更新確認は完了しませんでした。", 7, 7, 233, 39,
             CS_STATICEDGE},
            {IDC_UPDATE_OPEN_SITE, K::PushButton, u"ウエブサイトを開く", 100, 54, 86, 14, kButton},
            {IDOK, K::DefPushButton, u"閉じる", 190, 54, 50, 14, kButton},
        }};
}

// Find: modeless over the main window; the list shows what the words in the box find.
SDialogTemplate Find() {
    // No OK, Cancel or default button here, so the template gives Enter and Escape nothing to
    // press. The count line and the list start empty and are filled as the search runs. The tab
    // stops are the text box and then the list.
    return {IDD_FIND,
            u"検索",
            200,
            160,
            true,
            0,
            {
                {IDC_FIND_TEXT, K::Edit, u"", 7, 7, 186, 14, kEdit},
                {IDC_FIND_COUNT, K::Static, u"", 7, 25, 186, 8, kText},
                {IDC_FIND_LIST, K::ListBox, u"", 7, 36, 186, 117, CS_BORDER | CS_TABSTOP},
            }};
}

// Built on the first call and kept until the program ends. The list is const and never grows,
// which is what lets FindDialogTemplate hand out pointers into it.
const std::vector<SDialogTemplate>& AllTemplates() {
    // A new template function must be added here as well, or its id will not be found. The order
    // does not matter as long as the ids differ.
    static const std::vector<SDialogTemplate> templates = {
        About(),
        Host(),
        MainWindow(),
        FieldSettings(),
        MasterKeyPrompt(),
        GeneratedPassword(),
        Settings(),
        UpdateCheck(),
        StartUp(),
        Advanced(),
        Find(),
        NewMasterKey(),
        CurrentMasterKey(),
    };
    return templates;
}

} // namespace

// The caller gets a pointer to a shared template that it must not delete or change. It stays valid
// until static objects are destroyed at exit.
const SDialogTemplate* FindDialogTemplate(int nId) {
    // The reference matters: with a copy in the loop, the address returned below would dangle.
    for (const SDialogTemplate& t : AllTemplates()) {
        // If two templates had the same id, the one listed earlier would win and the other could
        // not be reached.
        if (t.nId == nId) {
            return &t;
        }
    }
    // An id without a template gives null, so the caller has to check before reading from the
    // result.
    return nullptr;
}
