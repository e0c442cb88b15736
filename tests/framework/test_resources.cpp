// The resource data: templates, menus, string table, icons, title picture and help pages.

#include "framework/resourcetypes.h"
#include "res/stringids.h"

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
    int nMenuId;
};
constexpr SDialogCase kDialogs[] = {{100, 0}, {102, 0}, {129, 134}, {135, 0}, {136, 0},
                                    {138, 0}, {139, 0}, {142, 0},   {143, 0}};

const SControlTemplate* FindControl(const SDialogTemplate& dlg, int nId) {
    for (const SControlTemplate& c : dlg.controls) {
        if (c.nId == nId) {
            return &c;
        }
    }
    return nullptr;
}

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
        ASSERT_NE(pDlg, nullptr);
        EXPECT_EQ(pDlg->nId, c.nId);
        EXPECT_FALSE(Text(pDlg->pszCaption).isEmpty());
        EXPECT_GT(pDlg->cx, 0);
        EXPECT_GT(pDlg->cy, 0);
        EXPECT_EQ(pDlg->nMenuId, c.nMenuId);
        if (c.nMenuId != 0) {
            EXPECT_NE(FindMenuTemplate(c.nMenuId), nullptr);
        }
    }
    EXPECT_EQ(FindDialogTemplate(0), nullptr);
    EXPECT_EQ(FindDialogTemplate(101), nullptr);
}

TEST(DialogTemplates, ControlIdsAreUniqueAndEveryControlLiesInsideItsDialog) {
    for (const SDialogCase& c : kDialogs) {
        const SDialogTemplate& dlg = *FindDialogTemplate(c.nId);
        std::set<int> ids;
        for (const SControlTemplate& ctl : dlg.controls) {
            SCOPED_TRACE(testing::Message() << "dialog " << dlg.nId << " control " << ctl.nId << " "
                                            << Text(ctl.pszText).toStdString());
            if (ctl.nId != IDC_STATIC) {
                EXPECT_TRUE(ids.insert(ctl.nId).second) << "duplicate id";
            }
            EXPECT_GE(ctl.x, 0);
            EXPECT_GE(ctl.y, 0);
            EXPECT_GT(ctl.cx, 0);
            EXPECT_GT(ctl.cy, 0);
            EXPECT_LE(ctl.x + ctl.cx, dlg.cx);
            EXPECT_LE(ctl.y + ctl.cy, dlg.cy);
            if (ctl.kind == EControlKind::Bitmap) {
                EXPECT_FALSE(LoadBitmap(ctl.nImageId).isNull());
            }
        }
    }
}

// Spot checks of controls whose text, place or style the dialogs' behaviour depends on.
TEST(DialogTemplates, KeyControlsHaveTheirTextPlaceAndStyle) {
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
        {143, 1032, K::Edit, u"", 36, 210, 150, 14, CS_PASSWORD | CS_BORDER, CS_READONLY},
        {143, 1, K::DefPushButton, u"起動", 210, 240, 50, 14, CS_DISABLED, 0},
        {143, 1005, K::PushButton, u"ヘルプ", 210, 216, 50, 14, 0, CS_DISABLED},
        {143, 1059, K::Static, u"", 204, 66, 56, 8, CS_RIGHT, 0},
        {136, 1032, K::Edit, u"", 12, 18, 150, 14, CS_PASSWORD, 0},
        {136, 1, K::DefPushButton, u"OK", 129, 39, 50, 14, CS_DISABLED, 0},
        {135, 1039, K::CheckBox, u"すべてのコード(0ｘ00-0ｘFF)", 24, 78, 120, 10, 0, 0},
        {135, 1036, K::CheckBox, u"メールアドレス可記号( . - _ )", 156, 42, 120, 10, 0, 0},
        {135, 1040, K::Edit, u"", 54, 126, 40, 14, CS_BORDER | CS_AUTOHSCROLL, CS_PASSWORD},
        {138, 1041, K::Edit, u"", 30, 24, 144, 14, CS_READONLY, CS_PASSWORD},
        {138, 4, K::PushButton, u"再度生成", 54, 42, 50, 14, 0, 0},
        {139, 1046, K::RadioButton, u"起動時のみ", 18, 102, 54, 10, CS_GROUP, 0},
        {139, 1048, K::RadioButton, u"メインウインドウが表示されるとき", 18, 114, 116, 10, 0,
         CS_GROUP},
        {139, 1049, K::RadioButton, u"なし", 18, 162, 29, 10, CS_GROUP, 0},
        {139, 1050, K::RadioButton, u"暗号化されているデータのみ", 18, 174, 104, 10, 0, CS_GROUP},
        {139, 1051, K::RadioButton, u"すべてのデータ", 18, 186, 61, 10, 0, CS_GROUP},
        {129, 1000, K::TreeView, u"", 7, 7, 107, 203, CS_ACCEPTFILES | CS_TABSTOP, 0},
        {129, 1010, K::CheckBox, u"ロック", 336, 20, 32, 10, 0, CS_DISABLED},
        {129, 1007, K::Edit, u"", 192, 18, 90, 14, CS_READONLY, CS_DISABLED},
        {129, 1008, K::Edit, u"", 192, 36, 144, 14, CS_DISABLED | CS_ACCEPTFILES, CS_READONLY},
        {129, 1014, K::Edit, u"", 192, 89, 144, 14, CS_DISABLED, 0},
        {129, 1039, K::Edit, u"", 138, 126, 48, 14, CS_HIDDEN, 0},
        {129, 1024, K::Edit, u"", 192, 144, 174, 60, CS_MULTILINE | CS_READONLY | CS_WANTRETURN, 0},
        {129, 1030, K::Static, u"データ5", 138, 129, 48, 8, CS_DISABLED, CS_HIDDEN},
        {129, 1027, K::Static, u"データ2", 138, 75, 48, 8, CS_DISABLED | CS_HIDDEN, 0},
        {129, 1023, K::GroupBox, u"グループの情報", 126, 6, 246, 204, 0, 0},
        {129, 1025, K::Static, u"アドレス", 138, 39, 25, 8, CS_DISABLED, 0},
        {100, 1057, K::Static, u"Quillet", 41, 13, 121, 8, 0, 0},
        {142, 1013, K::Static,
         u"更新確認中、エラーが発生しました。\n更新確認は完了しませんでした。", 7, 7, 233, 39, 0,
         0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dialog " << c.nDialog << " control " << c.nId);
        const SControlTemplate* p = FindControl(*FindDialogTemplate(c.nDialog), c.nId);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind, c.kind);
        EXPECT_EQ(Text(p->pszText), Text(c.pszText));
        EXPECT_EQ(p->x, c.x);
        EXPECT_EQ(p->y, c.y);
        EXPECT_EQ(p->cx, c.cx);
        EXPECT_EQ(p->cy, c.cy);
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
    const SCase cases[] = {
        {129, u"Dialog", 382, 222, true},
        {135, u"データの詳細設定", 348, 156, true},
        {136, u"マスターキーの入力", 186, 60, false},
        {138, u"パスワードの自動生成", 220, 63, true},
        {139, u"設定...", 321, 210, true},
        {143, u"Dialog", 274, 265, true},
        {100, u"バージョン情報 Quillet...", 235, 64, true},
        {142, u"更新確認", 247, 75, true},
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
    const SCase cases[] = {
        {135, {1031, -1, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1, 2, -1, 1040, -1, 1003, -1}},
        {138, {1, 2, -1, 1041, 4}},
        {139,
         {1042, 1043, 1054, 1056, 1046, 1048, 1049, 1050, 1051, 1, 2, -1, -1, -1, -1, -1, -1, -1}},
        {143, {1032, 1, 1005, -1, 1059, -1, -1, -1, -1}},
        {136, {1032, 1, -1}},
        {129, {1000, 1010, 1007, 1008, 1012, 1035, 1001, 1003, 1036, 1002,
               1005, 1037, 1014, 1016, 1038, 1015, 1018, 1039, 1020, 1021,
               1024, 1026, 1028, 1029, 1030, 1027, -1,   1023, -1,   1025}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nDialog);
        std::vector<int> ids;
        for (const SControlTemplate& ctl : FindDialogTemplate(c.nDialog)->controls) {
            ids.push_back(ctl.nId);
        }
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(DialogTemplates, TitlePictureControlShowsBitmap145) {
    const SDialogTemplate& dlg = *FindDialogTemplate(143);
    int nBitmaps = 0;
    for (const SControlTemplate& ctl : dlg.controls) {
        if (ctl.kind == EControlKind::Bitmap) {
            ++nBitmaps;
            EXPECT_EQ(ctl.nImageId, 145);
            EXPECT_EQ(ctl.x, 12);
            EXPECT_EQ(ctl.y, 12);
            EXPECT_EQ(ctl.cx, 245);
            EXPECT_EQ(ctl.cy, 50);
        }
    }
    EXPECT_EQ(nBitmaps, 1);
}

TEST(Menus, MainMenuHasItsPopupsAndStartsWithTheSelectionCommandsGrayed) {
    const SMenuTemplate* pMenu = FindMenuTemplate(134);
    ASSERT_NE(pMenu, nullptr);
    ASSERT_EQ(pMenu->items.size(), 4u);
    const char16_t* popups[] = {u"グループ", u"アイテム", u"スペシャル", u"ヘルプ"};
    const std::vector<std::vector<int>> commands = {{32774, 32776, 0, 32789, 32806},
                                                    {32777, 0, 32790, 0, 32791},
                                                    {32793, 0, 32811, 0, 32803},
                                                    {32820, 32816, 32818}};
    for (size_t i = 0; i < 4; ++i) {
        const SMenuItem& popup = pMenu->items[i];
        EXPECT_EQ(popup.nCommand, 0);
        EXPECT_EQ(Text(popup.pszText), Text(popups[i]));
        std::vector<int> ids;
        for (const SMenuItem& item : popup.children) {
            ids.push_back(item.nCommand);
            if (item.nCommand == 0) {
                EXPECT_EQ(item.pszText, nullptr) << "a separator has no text";
                EXPECT_TRUE(item.children.empty());
            }
        }
        EXPECT_EQ(ids, commands[i]);
    }

    const std::set<int> grayed = {32776, 32789, 32777, 32790, 32791};
    std::vector<int> all;
    CollectCommands(pMenu->items, all);
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size()) << "duplicate command";
    for (int nCommand : all) {
        EXPECT_EQ(FindCommand(pMenu->items, nCommand)->bGrayed, grayed.count(nCommand) == 1)
            << nCommand;
    }
    const struct {
        int nCommand;
        const char16_t* pszText;
    } texts[] = {{32774, u"トップグループを作る"},   {32806, u"トップグループにする"},
                 {32793, u"マスターキーのリセット"}, {32803, u"終了"},
                 {32816, u"Quilletについて..."},     {32818, u"更新確認..."}};
    for (const auto& t : texts) {
        EXPECT_EQ(Text(FindCommand(pMenu->items, t.nCommand)->pszText), Text(t.pszText));
    }
}

TEST(Menus, ContextAndTrayMenusAreNeverGrayed) {
    const SMenuTemplate* pTree = FindMenuTemplate(130);
    ASSERT_NE(pTree, nullptr);
    ASSERT_EQ(pTree->items.size(), 3u);
    const char16_t* popups[] = {u"Top", u"Group", u"Item"};
    const std::vector<std::vector<int>> commands = {
        {32774}, {32776, 32777, 32806, 32789}, {32790, 32791}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Text(pTree->items[i].pszText), Text(popups[i]));
        std::vector<int> ids;
        CollectCommands(pTree->items[i].children, ids);
        EXPECT_EQ(ids, commands[i]);
    }
    EXPECT_EQ(Text(FindCommand(pTree->items, 32777)->pszText), u"アイテムの追加");

    const SMenuTemplate* pTray = FindMenuTemplate(137);
    ASSERT_NE(pTray, nullptr);
    ASSERT_FALSE(pTray->items.empty());
    const std::vector<SMenuItem>& tray = pTray->items[0].children;
    ASSERT_EQ(tray.size(), 3u);
    EXPECT_EQ(tray[0].nCommand, 32802);
    EXPECT_EQ(Text(tray[0].pszText), u"メインウインドウを表示");
    EXPECT_EQ(tray[1].nCommand, 0);
    EXPECT_EQ(tray[1].pszText, nullptr);
    EXPECT_EQ(tray[2].nCommand, 32801);
    EXPECT_EQ(Text(tray[2].pszText), u"終了");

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
    const struct {
        int nId;
        const char16_t* pszText;
    } cases[] = {
        {101, u"バージョン情報 Quillet(&A)..."},
        {102, u"グループの情報"},
        {103, u"アイテムの情報"},
        {104, u"入力されたパスワードに不正な文字が含まれています。"},
        {105, u"『データに使用される文字』は少なくとも1箇所選択してください。"},
        {106, u"パスワードの文字数は1文字以上、32文字以下にしてください。"},
        {107, u"コピー"},
        {108, u"開く"},
        {109, u"設定"},
        {110, u"のコピー"},
        {111, u"Quillet 1.0.2"},
        {112, u"Quillet-1.0.2"},
        {117,
         u"エラー\r\nインターネットに接続できないか、サーバーのエラーで、更新情報が確認できませ"
         u"んでした。"},
        {118, u"マスターキーに使用できない文字が含まれています。"},
        {123, u"ドラッグ＆ドロップされたファイルを元に新しい項目を追加しますか?"},
        {124, u"削除しますか?\n削除は取り消しできません"},
        {125, u"【Quillet】はすでに起動しているようです。\n起動を続けますか?"},
        {126, u"Ver. 1.0.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadString(c.nId), Text(c.pszText)) << c.nId;
    }
    EXPECT_TRUE(LoadString(0).isEmpty());
    EXPECT_TRUE(LoadString(113).isEmpty());
    EXPECT_TRUE(LoadString(99999).isEmpty());
}

// The update request, the product page and the About box's link all name one host.
TEST(StringTable, WebAddressesShareOneHost) {
    const QString strHost = LoadString(IDS_WEB_HOST);
    ASSERT_FALSE(strHost.isEmpty());
    const QUrl request(LoadString(115));
    EXPECT_EQ(request.scheme(), "http");
    EXPECT_EQ(request.host(), strHost);
    EXPECT_EQ(request.path(), "/bin/checkupdate.cgi");
    EXPECT_EQ(request.query(), "software=quillet&version=102");
    const QUrl page(LoadString(114));
    EXPECT_EQ(page.scheme(), "http");
    EXPECT_EQ(page.host(), strHost);
    EXPECT_EQ(page.path(), "/html/software/quillet/");
    const QUrl link(Text(FindControl(*FindDialogTemplate(100), 1011)->pszText));
    EXPECT_EQ(link.scheme(), "http");
    EXPECT_EQ(link.host(), strHost);
    EXPECT_EQ(link.path(), "/");
}

// Our own messages take their arguments with %1 and %2; a missing marker would drop the
// path or the reason from the message.
TEST(StringTable, OwnMessagesCarryTheirArguments) {
    const struct {
        int nId;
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
        EXPECT_EQ(str.contains("%1"), c.nArgs >= 1);
        EXPECT_EQ(str.contains("%2"), c.nArgs >= 2);
        EXPECT_FALSE(str.contains("%3"));
    }
    EXPECT_EQ(LoadString(IDS_STORE_LOAD_FAILED).arg("/x/default.dat", "R"),
              Text(u"データファイルを読み込めませんでした。\n/x/default.dat\nR\n"
                   u"ファイルは変更せずに終了します。"));
    EXPECT_EQ(LoadString(IDS_STORE_SAVE_FAILED_SHORT),
              LoadString(IDS_STORE_SAVE_FAILED).section('\n', 0, 1));
    EXPECT_EQ(LoadString(IDS_DEFAULT_LABEL).arg(3), Text(u"データ3"));
    EXPECT_EQ(LoadString(IDS_ENTER_INTEGER_RANGE).arg(0).arg(100),
              "Please enter an integer between 0 and 100.");
}

TEST(Pictures, IconsRenderAtEverySizeAndUnknownIdsGiveNothing) {
    for (int nId : {128, 132, 133, 141}) {
        SCOPED_TRACE(nId);
        const QIcon icon = LoadIcon(nId);
        ASSERT_FALSE(icon.isNull());
        for (int n : {16, 32}) {
            const QImage image = icon.pixmap(n, n).toImage();
            ASSERT_EQ(image.size(), QSize(n, n));
            // Something is drawn, and the corner stays transparent around the shape.
            int nOpaque = 0;
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    nOpaque += qAlpha(image.pixel(x, y)) > 200;
                }
            }
            EXPECT_GT(nOpaque, n * n / 4);
            EXPECT_LT(qAlpha(image.pixel(0, 0)), 255);
        }
    }
    EXPECT_TRUE(LoadIcon(145).isNull());
    EXPECT_TRUE(LoadIcon(0).isNull());
    EXPECT_TRUE(LoadBitmap(0).isNull());
    EXPECT_TRUE(LoadBitmap(146).isNull());
}

TEST(Pictures, TitlePictureIsAnOpaqueBannerOf368By81) {
    const QImage image = LoadBitmap(145).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(368, 81));
    EXPECT_FALSE(image.hasAlphaChannel());
    // Not one flat colour: the name and the emblem are drawn on it.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 50u);
}

TEST(HelpPages, PagesOfBothContextNumbersLieBesideTheExecutable) {
    const QDir dir(QCoreApplication::applicationDirPath() + "/help");
    for (const char* pszName : {"131208.html", "131174.html"}) {
        QFile file(dir.filePath(pszName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString strPage = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(strPage.contains("charset=\"utf-8\""));
        EXPECT_TRUE(strPage.contains("default.dat"));
        EXPECT_TRUE(strPage.contains("Quillet.ini"));
        EXPECT_TRUE(strPage.contains(u"マスターキー"));
    }
}
