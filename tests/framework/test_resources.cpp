// The resource data: templates, menus, string table, icons, title picture and help pages.

#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <gtest/gtest.h>

#include <set>

namespace {

// Every dialog the system runs, with the menu it carries.
struct SDialogCase {
    int nId;
    // 0 stands for a dialog without a menu.
    int nMenuId;
};
// The loops over all dialogs run on this table, so a new dialog is checked for its menu, ids and
// bounds once it has a row here.
constexpr SDialogCase kDialogs[] = {
    {IDD_ABOUTBOX, 0},      {IDD_WARDEN, 0},       {IDD_MAIN, IDR_MAINMENU}, {IDD_BOXPROP, 0},
    {IDD_SUPERPASSWORD, 0}, {IDD_AUTOPASSWORD, 0}, {IDD_SETTING, 0},         {IDD_CHECKUPDATE, 0},
    {IDD_TITLE, 0},         {IDD_NEWMASTERKEY, 0}, {IDD_CURRENTKEY, 0}};

// Returns the first control with the id, or null. IDC_STATIC occurs several times in a dialog, so
// a search for it would find just the first one.
const SControlTemplate* FindControl(const SDialogTemplate& dlg, int nId) {
    for (const SControlTemplate& c : dlg.controls) {
        if (c.nId == nId) {
            return &c;
        }
    }
    return nullptr;
}

// Searches depth first, testing an item before its children, and returns null when nothing
// matches. Popups and separators carry command 0, so only a nonzero command identifies one entry.
// The pointer leads into the caller's vector and lasts as long as that does.
const SMenuItem* FindCommand(const std::vector<SMenuItem>& items, int nCommand) {
    for (const SMenuItem& item : items) {
        if (item.nCommand == nCommand) {
            return &item;
        }
        if (const SMenuItem* p = FindCommand(item.children, nCommand)) {
            return p;
        }
    }
    return nullptr;
}

// Appends the commands in menu order without clearing the vector. Entries with command 0 add
// nothing, but their children are still visited, which is how the commands below a popup are
// reached.
void CollectCommands(const std::vector<SMenuItem>& items, std::vector<int>& commands) {
    for (const SMenuItem& item : items) {
        if (item.nCommand != 0) {
            commands.push_back(item.nCommand);
        }
        CollectCommands(item.children, commands);
    }
}

QString Text(const char16_t* psz) {
    return FromTemplateText(psz);
}

} // namespace

TEST(DialogTemplates, EveryDialogExistsWithItsMenuAndAnUnknownIdHasNone) {
    for (const SDialogCase& c : kDialogs) {
        SCOPED_TRACE(c.nId);
        const SDialogTemplate* pDlg = FindDialogTemplate(c.nId);
        // Stops here on a missing template, because the lines below read through the pointer.
        ASSERT_NE(pDlg, nullptr);
        EXPECT_EQ(pDlg->nId, c.nId);
        EXPECT_FALSE(Text(pDlg->pszCaption).isEmpty());
        EXPECT_GT(pDlg->cx, 0);
        EXPECT_GT(pDlg->cy, 0);
        EXPECT_EQ(pDlg->nMenuId, c.nMenuId);
        if (c.nMenuId != 0) {
            // The menu number in a dialog template is just an id, so this makes sure that a menu
            // exists under it.
            EXPECT_NE(FindMenuTemplate(c.nMenuId), nullptr);
        }
    }
    EXPECT_EQ(FindDialogTemplate(0), nullptr);
    EXPECT_EQ(FindDialogTemplate(101), nullptr);
}

TEST(DialogTemplates, ControlIdsAreUniqueAndEveryControlLiesInsideItsDialog) {
    for (const SDialogCase& c : kDialogs) {
        const SDialogTemplate& dlg = *FindDialogTemplate(c.nId);
        // A new set for each dialog: ids have to be unique within one dialog but may return in
        // another, as IDC_MASTERKEY does in IDD_TITLE and IDD_SUPERPASSWORD.
        std::set<int> ids;
        for (const SControlTemplate& ctl : dlg.controls) {
            SCOPED_TRACE(testing::Message() << "dialog " << dlg.nId << " control " << ctl.nId << " "
                                            << Text(ctl.pszText).toStdString());
            // IDC_STATIC is shared by controls that are not looked up by id, so repeats of it are
            // no error.
            if (ctl.nId != IDC_STATIC) {
                EXPECT_TRUE(ids.insert(ctl.nId).second) << "duplicate id";
            }
            EXPECT_GE(ctl.x, 0);
            EXPECT_GE(ctl.y, 0);
            EXPECT_GT(ctl.cx, 0);
            EXPECT_GT(ctl.cy, 0);
            // A control may touch the edge but not cross it. The panel frame of IDD_MAIN, for
            // example, ends at 126 + 246 = 372 in a dialog 382 wide.
            EXPECT_LE(ctl.x + ctl.cx, dlg.cx);
            EXPECT_LE(ctl.y + ctl.cy, dlg.cy);
            if (ctl.kind == EControlKind::Bitmap) {
                // An image id without a picture behind it would leave the control empty.
                EXPECT_FALSE(LoadBitmap(ctl.nImageId).isNull());
            }
        }
    }
}

// Spot checks of controls whose text, place or style the dialogs' behaviour depends on.
TEST(DialogTemplates, KeyControlsHaveTheirTextPlaceAndStyle) {
    // One expected control. nMustHave and nMustNotHave name just the style bits that matter, so
    // other bits are free to change; 0 makes no demand.
    struct SCase {
        int nDialog;
        int nId;
        EControlKind kind;
        const char16_t* pszText;
        int x, y, cx, cy;
        unsigned nMustHave;
        unsigned nMustNotHave;
    };
    using K = EControlKind;
    const SCase cases[] = {
        {IDD_TITLE, IDC_MASTERKEY, K::Edit, u"", 36, 210, 150, 14, CS_PASSWORD | CS_BORDER,
         CS_READONLY},
        {IDD_TITLE, IDOK, K::DefPushButton, u"起動", 210, 240, 50, 14, CS_DISABLED, 0},
        {IDD_TITLE, IDC_TITLE_HELP, K::PushButton, u"ヘルプ", 210, 216, 50, 14, 0, CS_DISABLED},
        {IDD_TITLE, IDC_VERSION, K::Static, u"", 204, 66, 56, 8, CS_RIGHT, 0},
        {IDD_SUPERPASSWORD, IDC_MASTERKEY, K::Edit, u"", 12, 18, 150, 14, CS_PASSWORD, 0},
        {IDD_SUPERPASSWORD, IDOK, K::DefPushButton, u"OK", 129, 39, 50, 14, CS_DISABLED, 0},
        {IDD_BOXPROP, IDC_CLASS_ALL_CODES, K::CheckBox, u"すべてのコード(0ｘ00-0ｘFF)", 24, 78, 120,
         10, 0, 0},
        {IDD_BOXPROP, IDC_CLASS_EMAIL, K::CheckBox, u"メールアドレス可記号( . - _ )", 156, 42, 120,
         10, 0, 0},
        {IDD_BOXPROP, IDC_LENGTH, K::Edit, u"", 54, 126, 40, 14, CS_BORDER | CS_AUTOHSCROLL,
         CS_PASSWORD},
        {IDD_AUTOPASSWORD, IDC_PASSWORD, K::Edit, u"", 30, 24, 144, 14, CS_READONLY, CS_PASSWORD},
        {IDD_AUTOPASSWORD, IDGENERATE_AGAIN, K::PushButton, u"再度生成", 54, 42, 50, 14, 0, 0},
        {IDD_SETTING, IDC_SET_ASKED_START, K::RadioButton, u"起動時のみ", 18, 102, 54, 10, CS_GROUP,
         0},
        {IDD_SETTING, IDC_SET_ASKED_SHOW, K::RadioButton, u"メインウインドウが表示されるとき", 18,
         114, 116, 10, 0, CS_GROUP},
        {IDD_SETTING, IDC_SET_HIDE_NONE, K::RadioButton, u"なし", 18, 162, 29, 10, CS_GROUP, 0},
        {IDD_SETTING, IDC_SET_HIDE_PROTECTED, K::RadioButton, u"暗号化されているデータのみ", 18,
         174, 104, 10, 0, CS_GROUP},
        {IDD_SETTING, IDC_SET_HIDE_ALL, K::RadioButton, u"すべてのデータ", 18, 186, 61, 10, 0,
         CS_GROUP},
        {IDD_MAIN, IDC_TREE, K::TreeView, u"", 7, 7, 107, 203, CS_ACCEPTFILES | CS_TABSTOP, 0},
        {IDD_MAIN, IDC_LOCK, K::CheckBox, u"ロック", 336, 20, 32, 10, 0, CS_DISABLED},
        {IDD_MAIN, IDC_NAME, K::Edit, u"", 192, 18, 90, 14, CS_READONLY, CS_DISABLED},
        {IDD_MAIN, IDC_ADDRESS, K::Edit, u"", 192, 36, 144, 14, CS_DISABLED | CS_ACCEPTFILES,
         CS_READONLY},
        {IDD_MAIN, IDC_VALUE3, K::Edit, u"", 192, 89, 144, 14, CS_DISABLED, 0},
        {IDD_MAIN, IDC_LABEL_EDIT5, K::Edit, u"", 138, 126, 48, 14, CS_HIDDEN, 0},
        {IDD_MAIN, IDC_DESCRIPTION, K::Edit, u"", 192, 144, 174, 60,
         CS_MULTILINE | CS_READONLY | CS_WANTRETURN, 0},
        {IDD_MAIN, IDC_LABEL_STATIC5, K::Static, u"データ5", 138, 129, 48, 8, CS_DISABLED,
         CS_HIDDEN},
        {IDD_MAIN, IDC_LABEL_STATIC2, K::Static, u"データ2", 138, 75, 48, 8,
         CS_DISABLED | CS_HIDDEN, 0},
        {IDD_MAIN, IDC_PANEL_FRAME, K::GroupBox, u"グループの情報", 126, 6, 246, 204, 0, 0},
        {IDD_MAIN, IDC_ADDRESS_CAPTION, K::Static, u"アドレス", 138, 39, 25, 8, CS_DISABLED, 0},
        {IDD_ABOUTBOX, IDC_ABOUT_VERSION, K::Static, u"Quillet", 41, 13, 121, 8, 0, 0},
        {IDD_CHECKUPDATE, IDC_UPDATE_MESSAGE, K::Static,
         u"更新確認中、エラーが発生しました。\n更新確認は完了しませんでした。", 7, 7, 233, 39, 0,
         0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dialog " << c.nDialog << " control " << c.nId);
        // Each row names a control whose id is unique in its dialog, so the first match is the one
        // meant.
        const SControlTemplate* p = FindControl(*FindDialogTemplate(c.nDialog), c.nId);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind, c.kind);
        // Both sides become QString first; comparing the char16_t pointers would compare addresses
        // and not text.
        EXPECT_EQ(Text(p->pszText), Text(c.pszText));
        EXPECT_EQ(p->x, c.x);
        EXPECT_EQ(p->y, c.y);
        EXPECT_EQ(p->cx, c.cx);
        EXPECT_EQ(p->cy, c.cy);
        // Compares with the whole mask, so every listed bit has to be set. For IDC_ADDRESS a style
        // with CS_DISABLED but without CS_ACCEPTFILES fails.
        EXPECT_EQ(p->nStyle & c.nMustHave, c.nMustHave);
        EXPECT_EQ(p->nStyle & c.nMustNotHave, 0u);
    }
}

TEST(DialogTemplates, CaptionsSizesAndSystemMenus) {
    struct SCase {
        int nId;
        const char16_t* pszCaption;
        int cx, cy;
        bool bSysMenu;
    };
    // IDD_SUPERPASSWORD is the one row expected to have no system menu.
    const SCase cases[] = {
        {IDD_MAIN, u"Dialog", 382, 222, true},
        {IDD_BOXPROP, u"データの詳細設定", 348, 156, true},
        {IDD_SUPERPASSWORD, u"マスターキーの入力", 186, 60, false},
        {IDD_AUTOPASSWORD, u"パスワードの自動生成", 220, 63, true},
        {IDD_SETTING, u"設定...", 321, 210, true},
        {IDD_TITLE, u"Dialog", 274, 265, true},
        {IDD_ABOUTBOX, u"バージョン情報 Quillet...", 235, 64, true},
        {IDD_CHECKUPDATE, u"更新確認", 247, 75, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nId);
        const SDialogTemplate& dlg = *FindDialogTemplate(c.nId);
        EXPECT_EQ(Text(dlg.pszCaption), Text(c.pszCaption));
        EXPECT_EQ(dlg.cx, c.cx);
        EXPECT_EQ(dlg.cy, c.cy);
        EXPECT_EQ(dlg.bSysMenu, c.bSysMenu);
    }
}

// Template order is the tab order, so it is part of the behaviour.
TEST(DialogTemplates, ControlsComeInTabOrder) {
    struct SCase {
        int nDialog;
        std::vector<int> ids;
    };
    // The order is the content of these lists, so they must not be sorted: in IDD_MAIN,
    // IDC_LABEL_STATIC2 stands after IDC_LABEL_STATIC5. The statics are listed too, since they
    // hold places in the sequence.
    const SCase cases[] = {
        {IDD_BOXPROP,
         {IDC_PROTECTED, IDC_STATIC, IDC_CLASS_UPPER, IDC_CLASS_LOWER, IDC_CLASS_DIGIT,
          IDC_CLASS_EMAIL, IDC_CLASS_SYMBOL, IDC_CLASS_ALL_CHARS, IDC_CLASS_ALL_CODES, IDOK,
          IDCANCEL, IDC_STATIC, IDC_LENGTH, IDC_STATIC, IDC_GENERATE, IDC_STATIC}},
        {IDD_AUTOPASSWORD, {IDOK, IDCANCEL, IDC_STATIC, IDC_PASSWORD, IDGENERATE_AGAIN}},
        {IDD_SETTING,
         {IDC_SET_TOPMOST, IDC_SET_TASKBAR, IDC_SET_HALFTONE, IDC_SET_ALFA, IDC_SET_ASKED_START,
          IDC_SET_ASKED_SHOW, IDC_SET_HIDE_NONE, IDC_SET_HIDE_PROTECTED, IDC_SET_HIDE_ALL, IDOK,
          IDCANCEL, IDC_STATIC, IDC_STATIC, IDC_STATIC, IDC_STATIC, IDC_STATIC, IDC_STATIC,
          IDC_STATIC}},
        {IDD_TITLE,
         {IDC_MASTERKEY, IDOK, IDC_TITLE_HELP, IDC_STATIC, IDC_VERSION, IDC_STATIC, IDC_STATIC,
          IDC_STATIC, IDC_STATIC}},
        {IDD_SUPERPASSWORD, {IDC_MASTERKEY, IDOK, IDC_STATIC}},
        {IDD_MAIN, {IDC_TREE,          IDC_LOCK,           IDC_NAME,          IDC_ADDRESS,
                    IDC_OPEN,          IDC_LABEL_EDIT1,    IDC_VALUE1,        IDC_FIELD_BUTTON1,
                    IDC_LABEL_EDIT2,   IDC_VALUE2,         IDC_FIELD_BUTTON2, IDC_LABEL_EDIT3,
                    IDC_VALUE3,        IDC_FIELD_BUTTON3,  IDC_LABEL_EDIT4,   IDC_VALUE4,
                    IDC_FIELD_BUTTON4, IDC_LABEL_EDIT5,    IDC_VALUE5,        IDC_FIELD_BUTTON5,
                    IDC_DESCRIPTION,   IDC_LABEL_STATIC1,  IDC_LABEL_STATIC3, IDC_LABEL_STATIC4,
                    IDC_LABEL_STATIC5, IDC_LABEL_STATIC2,  IDC_STATIC,        IDC_PANEL_FRAME,
                    IDC_STATIC,        IDC_ADDRESS_CAPTION}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nDialog);
        std::vector<int> ids;
        for (const SControlTemplate& ctl : FindDialogTemplate(c.nDialog)->controls) {
            ids.push_back(ctl.nId);
        }
        // Compares length, ids and order together, so a control added to or moved within a
        // template needs its row here changed as well.
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(DialogTemplates, TitlePictureControlShowsBitmap145) {
    const SDialogTemplate& dlg = *FindDialogTemplate(IDD_TITLE);
    int nBitmaps = 0;
    for (const SControlTemplate& ctl : dlg.controls) {
        if (ctl.kind == EControlKind::Bitmap) {
            ++nBitmaps;
            EXPECT_EQ(ctl.nImageId, IDB_TITLE);
            EXPECT_EQ(ctl.x, 12);
            EXPECT_EQ(ctl.y, 12);
            EXPECT_EQ(ctl.cx, 245);
            EXPECT_EQ(ctl.cy, 50);
        }
    }
    // Needed besides the checks in the loop, which would not run at all if the template had no
    // picture control.
    EXPECT_EQ(nBitmaps, 1);
}

TEST(Menus, MainMenuHasItsPopupsAndStartsWithTheSelectionCommandsGrayed) {
    const SMenuTemplate* pMenu = FindMenuTemplate(IDR_MAINMENU);
    ASSERT_NE(pMenu, nullptr);
    // The loop below indexes four popups, so a different number has to stop the test here.
    ASSERT_EQ(pMenu->items.size(), 4u);
    const char16_t* popups[] = {u"グループ", u"アイテム", u"スペシャル", u"ヘルプ"};
    // One list per popup, in display order; 0 marks a separator, so the grouping of the entries is
    // checked along with the commands.
    const std::vector<std::vector<int>> commands = {
        {ID_GROUP_NEWTOP, ID_GROUP_NEWSUB, 0, ID_GROUP_DELETE, ID_GROUP_MAKETOP},
        {ID_ITEM_ADD, 0, ID_ITEM_DUPLICATE, 0, ID_ITEM_DELETE, 0, ID_ITEM_FIND},
        {ID_RESET_MASTERKEY, ID_CHANGE_MASTERKEY, 0, ID_SETTINGS, ID_ADVANCED_SETTINGS,
         ID_CLEAR_CLIPBOARD, 0, ID_EXIT},
        {ID_HELP_CONTENTS, ID_APP_ABOUT, ID_CHECK_UPDATE}};
    for (size_t i = 0; i < 4; ++i) {
        const SMenuItem& popup = pMenu->items[i];
        EXPECT_EQ(popup.nCommand, 0);
        EXPECT_EQ(Text(popup.pszText), Text(popups[i]));
        std::vector<int> ids;
        for (const SMenuItem& item : popup.children) {
            ids.push_back(item.nCommand);
            // Inside these popups command 0 can mean nothing but a separator. A nested submenu
            // would carry 0 as well and fail the two checks below.
            if (item.nCommand == 0) {
                EXPECT_EQ(item.pszText, nullptr) << "a separator has no text";
                EXPECT_TRUE(item.children.empty());
            }
        }
        EXPECT_EQ(ids, commands[i]);
    }

    // The commands that start out grayed. The check works in both directions: the listed ones must
    // be grayed and the rest must not, so ID_GROUP_MAKETOP and ID_ITEM_FIND have to start enabled.
    const std::set<int> grayed = {ID_GROUP_NEWSUB, ID_GROUP_DELETE, ID_ITEM_ADD, ID_ITEM_DUPLICATE,
                                  ID_ITEM_DELETE};
    std::vector<int> all;
    CollectCommands(pMenu->items, all);
    // A repeated command makes the set smaller than the vector. It would also hide from the next
    // loop, because FindCommand returns the first match each time.
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size()) << "duplicate command";
    for (int nCommand : all) {
        EXPECT_EQ(FindCommand(pMenu->items, nCommand)->bGrayed, grayed.count(nCommand) == 1)
            << nCommand;
    }
    const struct {
        int nCommand;
        const char16_t* pszText;
    } texts[] = {{ID_GROUP_NEWTOP, u"トップグループを作る"},
                 {ID_GROUP_MAKETOP, u"トップグループにする"},
                 {ID_RESET_MASTERKEY, u"マスターキーのリセット"},
                 {ID_CHANGE_MASTERKEY, u"マスターキーの変更..."},
                 {ID_EXIT, u"終了"},
                 {ID_SETTINGS, u"設定"},
                 {ID_ADVANCED_SETTINGS, u"詳細設定..."},
                 {ID_CLEAR_CLIPBOARD, u"クリップボードを消去"},
                 {ID_APP_ABOUT, u"Quilletについて..."},
                 {ID_CHECK_UPDATE, u"更新確認..."}};
    for (const auto& t : texts) {
        EXPECT_EQ(Text(FindCommand(pMenu->items, t.nCommand)->pszText), Text(t.pszText));
    }
}

TEST(Menus, ContextAndTrayMenusAreNeverGrayed) {
    const SMenuTemplate* pTree = FindMenuTemplate(IDR_TREEMENU);
    ASSERT_NE(pTree, nullptr);
    // The three entries are popups reached by position, so their order is as much a part of the
    // check as their number.
    ASSERT_EQ(pTree->items.size(), 3u);
    const char16_t* popups[] = {u"Top", u"Group", u"Item"};
    const std::vector<std::vector<int>> commands = {
        {ID_GROUP_NEWTOP},
        {ID_GROUP_NEWSUB, ID_ITEM_ADD, ID_GROUP_MAKETOP, ID_GROUP_DELETE},
        {ID_ITEM_DUPLICATE, ID_ITEM_DELETE}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Text(pTree->items[i].pszText), Text(popups[i]));
        std::vector<int> ids;
        // Collects real commands only, so these lists, unlike those of the main menu, have no 0
        // for a separator.
        CollectCommands(pTree->items[i].children, ids);
        EXPECT_EQ(ids, commands[i]);
    }
    EXPECT_EQ(Text(FindCommand(pTree->items, ID_ITEM_ADD)->pszText), u"アイテムの追加");

    const SMenuTemplate* pTray = FindMenuTemplate(IDR_TRAYMENU);
    ASSERT_NE(pTray, nullptr);
    ASSERT_FALSE(pTray->items.empty());
    // The entries of the tray menu are the children of its first item, which serves as their
    // container.
    const std::vector<SMenuItem>& tray = pTray->items[0].children;
    ASSERT_EQ(tray.size(), 4u);
    EXPECT_EQ(tray[0].nCommand, ID_TRAY_SHOW);
    EXPECT_EQ(Text(tray[0].pszText), u"メインウインドウを表示");
    // The same command stands in the main menu too. Commands are unique within a menu, not across
    // menus.
    EXPECT_EQ(tray[1].nCommand, ID_CLEAR_CLIPBOARD);
    EXPECT_EQ(Text(tray[1].pszText), u"クリップボードを消去");
    EXPECT_EQ(tray[2].nCommand, 0);
    EXPECT_EQ(tray[2].pszText, nullptr);
    EXPECT_EQ(tray[3].nCommand, ID_TRAY_EXIT);
    EXPECT_EQ(Text(tray[3].pszText), u"終了");

    // Both menus go through the same check: whatever commands they hold, none may start grayed.
    for (const SMenuTemplate* p : {pTree, pTray}) {
        std::vector<int> all;
        CollectCommands(p->items, all);
        for (int nCommand : all) {
            EXPECT_FALSE(FindCommand(p->items, nCommand)->bGrayed) << nCommand;
        }
    }
    EXPECT_EQ(FindMenuTemplate(131), nullptr);
}

TEST(StringTable, KeyTextsAreExact) {
    // Compared character by character, line ends included: IDS_UPDATE_FAILED breaks its line with
    // \r\n, the two questions below it with \n alone. The version 1.0.2 appears in three of these
    // texts and has to be changed in all of them.
    const struct {
        int nId;
        const char16_t* pszText;
    } cases[] = {
        {IDS_ABOUTBOX, u"バージョン情報 Quillet(&A)..."},
        {IDS_GROUP_INFO, u"グループの情報"},
        {IDS_ITEM_INFO, u"アイテムの情報"},
        {IDS_BAD_VALUE, u"入力されたパスワードに不正な文字が含まれています。"},
        {IDS_NO_CLASS, u"『データに使用される文字』は少なくとも1箇所選択してください。"},
        {IDS_BAD_LENGTH, u"パスワードの文字数は1文字以上、32文字以下にしてください。"},
        {IDS_CAPTION_COPY, u"コピー"},
        {IDS_CAPTION_OPEN, u"開く"},
        {IDS_CAPTION_SETTING, u"設定"},
        {IDS_COPY_SUFFIX, u"のコピー"},
        {IDS_APP_TITLE, u"Quillet 1.0.2"},
        {IDS_USER_AGENT, u"Quillet-1.0.2"},
        {IDS_UPDATE_FAILED,
         u"エラー\r\nインターネットに接続できないか、サーバーのエラーで、更新情報が確認できませ"
         u"んでした。"},
        {IDS_BAD_MASTERKEY, u"マスターキーに使用できない文字が含まれています。"},
        {IDS_DROP_ADD, u"ドラッグ＆ドロップされたファイルを元に新しい項目を追加しますか?"},
        {IDS_DELETE_CONFIRM, u"削除しますか?\n削除は取り消しできません"},
        {IDS_ALREADY_RUNNING, u"【Quillet】はすでに起動しているようです。\n起動を続けますか?"},
        {IDS_VERSION, u"Ver. 1.0.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadString(c.nId), Text(c.pszText)) << c.nId;
    }
    // An id without a text gives an empty string. That holds for 0, for 113 and for a number as
    // high as 99999.
    EXPECT_TRUE(LoadString(0).isEmpty());
    EXPECT_TRUE(LoadString(113).isEmpty());
    EXPECT_TRUE(LoadString(99999).isEmpty());
}

// The update request, the product page and the About box's link all name one host.
TEST(StringTable, WebAddressesShareOneHost) {
    const QString strHost = LoadString(IDS_WEB_HOST);
    // Without this, an empty host would agree with addresses that have no host at all, and the
    // comparisons below would prove nothing.
    ASSERT_FALSE(strHost.isEmpty());
    const QUrl request(LoadString(IDS_UPDATE_REQUEST));
    EXPECT_EQ(request.scheme(), "http");
    EXPECT_EQ(request.host(), strHost);
    EXPECT_EQ(request.path(), "/bin/checkupdate.cgi");
    // The query writes the version without dots, 102 for 1.0.2, so it has to change together with
    // the version texts in the string table.
    EXPECT_EQ(request.query(), "software=quillet&version=102");
    const QUrl page(LoadString(IDS_PRODUCT_PAGE));
    EXPECT_EQ(page.scheme(), "http");
    EXPECT_EQ(page.host(), strHost);
    EXPECT_EQ(page.path(), "/html/software/quillet/");
    // This address comes from the text of a control in the dialog template and not from the string
    // table, so a change of host has to be made there too.
    const QUrl link(Text(FindControl(*FindDialogTemplate(IDD_ABOUTBOX), IDC_ABOUT_LINK)->pszText));
    EXPECT_EQ(link.scheme(), "http");
    EXPECT_EQ(link.host(), strHost);
    EXPECT_EQ(link.path(), "/");
}

// Our own messages take their arguments with %1 and %2; a missing marker would drop the
// path or the reason from the message.
TEST(StringTable, OwnMessagesCarryTheirArguments) {
    const struct {
        int nId;
        // The number of arguments the message takes: 0 allows no marker, 1 requires %1 alone, 2
        // requires %1 and %2.
        int nArgs;
    } cases[] = {
        {IDS_OUT_OF_MEMORY, 0},
        {IDS_STORE_LOAD_FAILED, 2},
        {IDS_STORE_CREATE_FAILED, 2},
        {IDS_STORE_SAVE_FAILED, 2},
        {IDS_STORE_SAVE_FAILED_SHORT, 1},
        {IDS_REASON_END_OF_DATA, 1},
        {IDS_REASON_FORMAT, 1},
        {IDS_REASON_TOO_MANY_GROUPS, 0},
        {IDS_REASON_CANNOT_OPEN, 1},
        {IDS_REASON_CANNOT_CREATE, 1},
        {IDS_REASON_CANNOT_WRITE, 1},
        {IDS_REASON_NO_PATH, 0},
        {IDS_HELP_FAILED, 0},
        {IDS_ENTER_INTEGER, 0},
        {IDS_ENTER_INTEGER_RANGE, 2},
        {IDS_DEFAULT_LABEL, 1},
        {IDS_NEW_GROUP_NAME, 1},
        {IDS_NEW_ITEM_NAME, 1},
        {IDS_FILE_FILTER_ALL, 0},
    };
    for (const auto& c : cases) {
        const QString str = LoadString(c.nId);
        SCOPED_TRACE(c.nId);
        ASSERT_FALSE(str.isEmpty());
        // Checked both ways, because a marker that gets no argument would stay visible in the
        // message. With nArgs 1, a text containing %2 fails on the next line.
        EXPECT_EQ(str.contains("%1"), c.nArgs >= 1);
        EXPECT_EQ(str.contains("%2"), c.nArgs >= 2);
        EXPECT_FALSE(str.contains("%3"));
    }
    // The path comes first and the reason second. Passing both in one arg() call replaces the
    // markers together, so a path that itself contains %2 stays as it is.
    EXPECT_EQ(LoadString(IDS_STORE_LOAD_FAILED).arg("/x/default.dat", "R"),
              Text(u"データファイルを読み込めませんでした。\n/x/default.dat\nR\n"
                   u"ファイルは変更せずに終了します。"));
    // The short form has to equal the first two lines of the long one. As it takes one argument,
    // the %2 of the long form must come after its second line.
    EXPECT_EQ(LoadString(IDS_STORE_SAVE_FAILED_SHORT),
              LoadString(IDS_STORE_SAVE_FAILED).section('\n', 0, 1));
    EXPECT_EQ(LoadString(IDS_DEFAULT_LABEL).arg(3), Text(u"データ3"));
    // Chained calls fill the lowest marker first, so 0 goes to %1 and 100 to %2.
    EXPECT_EQ(LoadString(IDS_ENTER_INTEGER_RANGE).arg(0).arg(100),
              "Please enter an integer between 0 and 100.");
}

TEST(Pictures, IconsRenderAtEverySizeAndUnknownIdsGiveNothing) {
    for (int nId : {IDI_APP, IDI_GROUP, IDI_ITEM, IDI_MAIN_SMALL}) {
        SCOPED_TRACE(nId);
        const QIcon icon = LoadIcon(nId);
        ASSERT_FALSE(icon.isNull());
        for (int n : {16, 32}) {
            const QImage image = icon.pixmap(n, n).toImage();
            // QIcon may return a pixmap smaller than the size asked for, and the loops below read
            // pixels up to n.
            ASSERT_EQ(image.size(), QSize(n, n));
            // Something is drawn, and the corner stays transparent around the shape.
            int nOpaque = 0;
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    // Adds 1 for each pixel whose alpha is above 200, so soft edges of the shape
                    // are not counted.
                    nOpaque += qAlpha(image.pixel(x, y)) > 200;
                }
            }
            // At least a quarter of the area has to be covered: more than 64 of 256 pixels at size
            // 16, more than 256 of 1024 at size 32.
            EXPECT_GT(nOpaque, n * n / 4);
            EXPECT_LT(qAlpha(image.pixel(0, 0)), 255);
        }
    }
    // The id of the title picture is valid for LoadBitmap but not for LoadIcon, which must give a
    // null icon for it.
    EXPECT_TRUE(LoadIcon(IDB_TITLE).isNull());
    EXPECT_TRUE(LoadIcon(0).isNull());
    EXPECT_TRUE(LoadBitmap(0).isNull());
    EXPECT_TRUE(LoadBitmap(146).isNull());
}

TEST(Pictures, TitlePictureIsAnOpaqueBannerOf368By81) {
    const QImage image = LoadBitmap(IDB_TITLE).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(368, 81));
    EXPECT_FALSE(image.hasAlphaChannel());
    // Not one flat colour: the name and the emblem are drawn on it.
    std::set<QRgb> colours;
    // Takes every third pixel in both directions, 123 columns by 27 rows or 3321 samples, which is
    // enough to tell a drawing from a flat fill.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 50u);
}

TEST(HelpPages, PagesOfBothContextNumbersLieBesideTheExecutable) {
    // The pages are looked for beside the test program, so the build has to put the help folder
    // there before this test can pass.
    const QDir dir(QCoreApplication::applicationDirPath() + "/help");
    for (int nContext : {HELP_CONTEXT_TITLE, HELP_CONTEXT_MAIN}) {
        // The file name is the context number itself, so a changed number needs its page renamed
        // too.
        QFile file(dir.filePath(QStringLiteral("%1.html").arg(nContext)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // Decoded as UTF-8 to match the charset that the page has to declare; in another encoding
        // the search for マスターキー would fail.
        const QString strPage = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(strPage.contains("charset=\"utf-8\""));
        EXPECT_TRUE(strPage.contains("default.dat"));
        EXPECT_TRUE(strPage.contains("Quillet.ini"));
        EXPECT_TRUE(strPage.contains(u"マスターキー"));
    }
}
