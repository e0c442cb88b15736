// Menus: the main window's menu bar (134), the tree's context menu (130) and the
// notification-area menu (137), with the states they start in.

#include "framework/resourcetypes.h"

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
    return {
        134,
        {
            Popup(u"グループ",
                  {Command(32774, u"トップグループを作る"),
                   Command(32776, u"サブグループを作る", true), Separator(),
                   Command(32789, u"削除", true), Command(32806, u"トップグループにする")}),
            Popup(u"アイテム",
                  {Command(32777, u"追加", true), Separator(), Command(32790, u"複製", true),
                   Separator(), Command(32791, u"削除", true)}),
            Popup(u"スペシャル", {Command(32793, u"マスターキーのリセット"), Separator(),
                                  Command(32811, u"設定"), Separator(), Command(32803, u"終了")}),
            Popup(u"ヘルプ", {Command(32820, u"ヘルプ"), Command(32816, u"Quilletについて..."),
                              Command(32818, u"更新確認...")}),
        }};
}

// One popup per place of the right click: blank space, a group, an item. Never grayed.
SMenuTemplate TreeContextMenu() {
    return {130,
            {
                Popup(u"Top", {Command(32774, u"トップグループを作る")}),
                Popup(u"Group",
                      {Command(32776, u"サブグループを作る"), Command(32777, u"アイテムの追加"),
                       Command(32806, u"トップグループにする"), Command(32789, u"削除")}),
                Popup(u"Item", {Command(32790, u"複製"), Command(32791, u"削除")}),
            }};
}

// The notification-area icon's menu is the first popup; its own caption is never shown.
SMenuTemplate TrayMenu() {
    return {137,
            {
                Popup(u"Tray", {Command(32802, u"メインウインドウを表示"), Separator(),
                                Command(32801, u"終了")}),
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
