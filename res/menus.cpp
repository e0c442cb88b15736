// Menus: the main window's menu bar, the tree's context menu and the notification-area
// menu, with the states they start in.

#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <utility>
#include <vector>

namespace {

SMenuItem Command(int nCommand, const char16_t* pszText, bool bGrayed = false) {
    return {nCommand, pszText, bGrayed, {}};
}

SMenuItem Separator() {
    return {0, nullptr, false, {}};
}

SMenuItem Popup(const char16_t* pszText, std::vector<SMenuItem> children) {
    return {0, pszText, false, std::move(children)};
}

// The commands that need a selected group or item start grayed: nothing is selected
// when the window opens.
SMenuTemplate MainMenu() {
    return {IDR_MAINMENU,
            {
                Popup(u"グループ", {Command(ID_GROUP_NEWTOP, u"トップグループを作る"),
                                    Command(ID_GROUP_NEWSUB, u"サブグループを作る", true),
                                    Separator(), Command(ID_GROUP_DELETE, u"削除", true),
                                    Command(ID_GROUP_MAKETOP, u"トップグループにする")}),
                Popup(u"アイテム", {Command(ID_ITEM_ADD, u"追加", true), Separator(),
                                    Command(ID_ITEM_DUPLICATE, u"複製", true), Separator(),
                                    Command(ID_ITEM_DELETE, u"削除", true), Separator(),
                                    Command(ID_ITEM_FIND, u"検索...")}),
                Popup(u"スペシャル",
                      {Command(ID_RESET_MASTERKEY, u"マスターキーのリセット"),
                       Command(ID_CHANGE_MASTERKEY, u"マスターキーの変更..."), Separator(),
                       Command(ID_SETTINGS, u"設定"),
                       Command(ID_ADVANCED_SETTINGS, TemplateText(IDS_MENU_ADVANCED)),
                       Command(ID_CLEAR_CLIPBOARD, TemplateText(IDS_MENU_CLEAR_CLIPBOARD)),
                       Separator(), Command(ID_EXIT, u"終了")}),
                Popup(u"ヘルプ", {Command(ID_HELP_CONTENTS, u"ヘルプ"),
                                  Command(ID_APP_ABOUT, u"Quilletについて..."),
                                  Command(ID_CHECK_UPDATE, u"更新確認...")}),
            }};
}

// One popup per place of the right click: blank space, a group, an item. Never grayed.
SMenuTemplate TreeContextMenu() {
    return {
        IDR_TREEMENU,
        {
            Popup(u"Top", {Command(ID_GROUP_NEWTOP, u"トップグループを作る")}),
            Popup(u"Group", {Command(ID_GROUP_NEWSUB, u"サブグループを作る"),
                             Command(ID_ITEM_ADD, u"アイテムの追加"),
                             Command(ID_GROUP_MAKETOP, u"トップグループにする"),
                             Command(ID_GROUP_DELETE, u"削除")}),
            Popup(u"Item", {Command(ID_ITEM_DUPLICATE, u"複製"), Command(ID_ITEM_DELETE, u"削除")}),
        }};
}

// The notification-area icon's menu is the first popup; its own caption is never shown.
SMenuTemplate TrayMenu() {
    return {IDR_TRAYMENU,
            {
                Popup(u"Tray", {Command(ID_TRAY_SHOW, u"メインウインドウを表示"),
                                Command(ID_CLEAR_CLIPBOARD, TemplateText(IDS_MENU_CLEAR_CLIPBOARD)),
                                Separator(), Command(ID_TRAY_EXIT, u"終了")}),
            }};
}

const std::vector<SMenuTemplate>& AllMenus() {
    static const std::vector<SMenuTemplate> menus = {TreeContextMenu(), MainMenu(), TrayMenu()};
    return menus;
}

} // namespace

const SMenuTemplate* FindMenuTemplate(int nId) {
    for (const SMenuTemplate& m : AllMenus()) {
        if (m.nId == nId) {
            return &m;
        }
    }
    return nullptr;
}
