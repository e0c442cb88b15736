// The string table: the texts the user sees, by id (res/resourceids.h). Ids below 200 are
// the product's fixed texts; 200 and up are our own additions.

#include "framework/resourcetypes.h"
#include "res/resourceids.h"
#include "store/passwordfield.h"

#include <unordered_map>

namespace {

// One host serves the update check, the product page and the About box's link. It is a
// reserved name until the product has a server of its own, so no request ever reaches a
// stranger's machine.
constexpr char16_t kWebHost[] = u"tamarel.example";

// Wraps the host constant as a QString so that arg() can put it into the two web addresses
// LoadString builds. The table entry for IDS_WEB_HOST points at the same constant, so a change of
// host reaches all three texts at once.
QString Host() {
    // Called without a length, fromUtf16 reads up to the terminating zero of the array. It copies
    // the characters, so the result is an ordinary string independent of the constant.
    return QString::fromUtf16(kWebHost);
}

// Gives TemplateText and LoadString their shared view of the fixed texts. The reference is const
// and the map is not changed after it is built, so pointers taken from it stay good for the rest
// of the run. IDS_PRODUCT_PAGE, IDS_UPDATE_REQUEST and IDS_DEFAULT_LABEL have no entry here,
// because LoadString composes them; a lookup in this map alone does not find them.
const std::unordered_map<int, const char16_t*>& Table() {
    // Built on the first call, and only once even if several threads arrive together; a call made
    // while other static objects are still being initialized therefore finds it complete. The
    // values are pointers to literals and to the host constant, which live as long as the program,
    // so no text is copied or freed. Give each id one entry: of two with the same key the map
    // keeps one and drops the other without any message. Adjacent literals are joined at compile
    // time, so a "%" ending one piece and a "2" starting the next make the marker %2.
    static const std::unordered_map<int, const char16_t*> table = {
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

        {IDS_OUT_OF_MEMORY, u"メモリ不足エラーです。"},
        {IDS_STORE_LOAD_FAILED,
         u"データファイルを読み込めませんでした。\n%1\n%2\nファイルは変更せずに終了します。"},
        {IDS_STORE_CREATE_FAILED,
         u"データファイルを作成できません。\n%1\n%2\nこのまま起動しますが、変更は保存されません。"},
        {IDS_STORE_SAVE_FAILED,
         u"データファイルを保存できませんでした。\n%1\n%2\n保存せずに終了しますか?"},
        {IDS_STORE_SAVE_FAILED_SHORT, u"データファイルを保存できませんでした。\n%1"},
        {IDS_REASON_END_OF_DATA, u"ファイルが途中で終わっています（%1 バイト目）"},
        {IDS_REASON_FORMAT, u"ファイルの形式が正しくありません（%1 バイト目）"},
        {IDS_REASON_TOO_MANY_GROUPS, u"グループの数が上限の1000を超えています"},
        {IDS_REASON_CANNOT_OPEN, u"ファイルを開けません（%1）"},
        {IDS_REASON_CANNOT_CREATE, u"ファイルを作成できません（%1）"},
        {IDS_REASON_CANNOT_WRITE, u"ファイルに書き込めません（%1）"},
        {IDS_REASON_NO_PATH, u"実行ファイルの場所がわかりません"},
        {IDS_SETTINGS_SAVE_FAILED, u"設定ファイルを保存できませんでした。\n%1"},
        {IDS_NO_SECURE_RANDOM, u"安全な乱数を得られないため、パスワードを生成できません。"},
        {IDS_REASON_NOT_REGULAR_FILE, u"ファイルを開けません（通常のファイルではありません）"},
        {IDS_REASON_CANNOT_READ, u"ファイルを読み込めません（%1）"},
        {IDS_REASON_CANNOT_SET_ATTRIBUTES,
         u"新しいファイルに元のファイルの属性や所有者を設定できません（%1）"},
        {IDS_REASON_CANNOT_REPLACE, u"ファイルを置き換えられません（%1）"},
        {IDS_REASON_CANNOT_SYNC_FOLDER, u"フォルダーの変更をディスクに書き込めません（%1）"},
        {IDS_REASON_GROUP_CYCLE, u"グループの親子関係が循環しているため書き込めません"},

        {IDS_HELP_FAILED, u"Failed to launch help."},
        {IDS_ENTER_INTEGER, u"Please enter an integer."},
        {IDS_ENTER_INTEGER_RANGE, u"Please enter an integer between %1 and %2."},
        {IDS_NEW_GROUP_NAME, u"Group%1"},
        {IDS_NEW_ITEM_NAME, u"Item%1"},
        {IDS_FILE_FILTER_ALL, u"All Files (*)"},
        {IDS_WEB_HOST, kWebHost},
        {IDS_INTERNAL_ERROR, u"Internal application error."},
        {IDS_HTTP_TIMEOUT,
         u"タイムアウトしました。%1 秒以内にサーバーから応答がありませんでした。"},
        {IDS_HTTP_TOO_LARGE, u"サーバーの応答が大きすぎます（%1 バイトを超えています）。"},
        {IDS_HTTP_BAD_URL, u"アドレスが正しくありません: %1"},
        {IDS_HTTP_ENCODED,
         u"サーバーの応答は圧縮されています（%1）。圧縮されていない応答だけを受け付けます。"},
        {IDS_HTTP_BAD_REPLY, u"サーバーの応答を HTTP の応答として読めません。"},
        {IDS_HTTP_BROKEN, u"応答をすべて受け取る前に接続が切れました。"},
        {IDS_HTTP_TOO_MANY_REDIRECTS, u"転送が多すぎます（%1 回を超えています）。"},
        {IDS_HTTP_BAD_REDIRECT, u"転送先のアドレスには接続しません: %1"},
        {IDS_HTTP_NO_TLS, u"この環境では暗号化された接続（https）を使えません。"},
        {IDS_REASON_TOO_DEEP, u"グループの入れ子が上限の1000階層を超えています（%1 バイト目）"},
        {IDS_REASON_READ_ONLY, u"データファイルは読み取り専用で開かれています"},
        {IDS_REASON_TOO_MANY_GROUPS_HINT,
         u"quillet-cli export コマンドで内容を書き出せます（quillet-cli export データファイル "
         u"出力ファイル）。"},
        {IDS_GROUP_LIMIT, u"グループの数が上限の1000に達しています。"},
        {IDS_SETTINGS_NOT_READ, u"設定ファイルを読み込めません（%2）: "
                                u"%1　既定の設定で起動し、このファイルには書き込みません。"},
        {IDS_SETTINGS_REASON_NOT_FILE, u"通常のファイルではありません"},
        {IDS_SETTINGS_REASON_TOO_LARGE, u"%1 バイトを超えています"},
        {IDS_SETTINGS_CONFLICT,
         u"設定ファイルは、このQuilletが読み込んだ後にほかのプログラムによって書き換えられて"
         u"いました。その内容を次のファイルに残してから、設定を保存しました。\n%1"},
        {IDS_SETTINGS_LEFT_ALONE, u"起動時に読み込めなかったファイルのため、書き込みません。"},
        {IDS_SETTINGS_CONFLICT_NOT_KEPT,
         u"ほかのプログラムが書き換えたファイルを残せないため、書き込みません（%1）。"},
        {IDS_GROUP_IDS_USED_UP,
         u"新しいグループの番号が残っていません。削除したグループの番号は、Quilletを終了して"
         u"起動し直すまで使えません。\n今あるグループは%1個です（上限は%2個）。"},
        {IDS_STORE_CONFLICT_KEPT,
         u"データファイルは、読み込んだあとにほかのプログラムによって変更されていました。\n"
         u"その内容を次のファイルに残してから、データファイルを保存しました。\n%1"},
        {IDS_STORE_BACKUP_NOT_KEPT,
         u"データファイルは保存しましたが、以前のデータファイルを残せませんでした。\n%1\n%2"},
        {IDS_STORE_RECOVERY_SAVED,
         u"データファイルのフォルダーに新しいファイルを作成できないため、データファイルは置き換え"
         u"ずに、変更を次のファイルに保存しました。\n%1\nQuillet を終了してから、次のコマンドで"
         u"データファイルに戻せます:\n%2"},
        {IDS_STORE_NOT_WRITABLE,
         u"データファイルを保存できません。このまま使っても変更は保存されません。\n%1\n%2"},
        {IDS_STORE_FOLDER_REFUSES,
         u"データファイルのフォルダーに新しいファイルを作成できません（%2）。\n%1\n"
         u"データファイルは置き換えずに、終了時の変更を次のフォルダーに別のファイルとして保存"
         u"します。\n%3"},
        {IDS_TITLE_READ_ONLY, u" (読み取り専用)"},
        {IDS_REASON_FOLDER_REFUSES, u"フォルダーに新しいファイルを作成できません（%1）"},
        {IDS_REASON_BACKUP_NOT_FILE,
         u"同じ名前のフォルダーなど、通常のファイルではないものがあります"},
        {IDS_STORE_RESTORE_BACKUP,
         u"前回保存したときのデータファイルが残っています。\n%1\nQuillet を終了してから、次のコ"
         u"マンドで元に戻せます（読み込めなかったファイルは %2 として残ります）:\n%3"},
        {IDS_REASON_CANNOT_KEEP_CONFLICT,
         u"ほかのプログラムが保存したデータファイルを残せないため、上書きしません（%1）"},
        {IDS_REASON_STORE_BUSY,
         u"ほかのプログラム（別の Quillet や quillet-cli）がデータファイルを保存し終わらないため、"
         u"書き込みませんでした"},
        {IDS_STORE_SAVED_NOT_DURABLE,
         u"データファイルは保存しましたが、ディスクに書き込まれたことを確認できませんでした。"
         u"このあと電源が切れると、以前のデータファイルに戻るおそれがあります。\n%1\n%2"},
        {IDS_SETTINGS_REASON_FOLDER_REFUSES,
         u"フォルダーに新しいファイルを作成できないため、ファイルはそのままにして書き込みません"
         u"（%1）"},
        {IDS_SETTINGS_REASON_WRITE, u"ファイルに書き込めません（%1）"},
        {IDS_KEY_MISMATCH,
         u"保護された値 %2 個のうち %1 個が、このマスターキーでは正しく復号できません"
         u"（例: %3）。\nこれらの値を保護したときとは違うマスターキーが入力された可能性が"
         u"あります。このまま続けると、保護された値は違う文字で表示されます。書き換えない限り、"
         u"保存されている値は変わりません。\n\nマスターキーを入力し直しますか？\n"
         u"（「いいえ」を選ぶと、このまま続けます）"},
        {IDS_KEY_MISMATCH_FORM,
         u"「%1」の値は、いまのマスターキーでは正しく復号できないため、保護の解除や文字の種類の"
         u"変更はできません（元の値が失われます）。元に戻すか、値を入力し直してください。"},
        {IDS_SEAL_WRONG_KEY,
         u"マスターキーが違います（ストアのファイルの先頭が壊れている可能性もあります）。"
         u"\nもう一度入力してください。"},
        {IDS_SEAL_KEY_NOT_MADE,
         u"マスターキーからストアの鍵を作れませんでした。\n%1\nメモリを空けてから、もう一度"
         u"入力してください。"},
        {IDS_NEWKEY_TOO_SHORT, u"マスターキーは %1 文字以上にしてください。"},
        {IDS_NEWKEY_MISMATCH, u"2 つの入力が一致しません。同じマスターキーを入力してください。"},
        {IDS_SEAL_OFF_CONFIRM,
         u"ストアの暗号化をやめますか？\n次の保存から、ストアは暗号化されずに保存されます。"
         u"ファイルを手に入れた人は誰でも、名前、アドレス、保護されていない値を読めるように"
         u"なります。"},
        {IDS_SEAL_OFF_DONE, u"次の保存から、ストアは暗号化されずに保存されます。"},
        {IDS_REKEY_REFUSED,
         u"マスターキーを変更できません。\n「%1」の保護された値が、いまのマスターキーでは"
         u"正しく復号できません。\n何も変更していません。"},
        {IDS_REKEY_DONE, u"マスターキーを変更しました（保護された値 %1 個）。"},
        {IDS_REKEY_DONE_SEALED, u"\n次の保存から、ストアは新しいマスターキーで暗号化されます。"},
        {IDS_NEWKEY_FOR_CHANGE, u"新しいマスターキーを 2 回入力してください。"},
        {IDS_SEAL_GROUP, u"ストアの暗号化"},
        {IDS_SEAL_STORE, u"ストアを暗号化して保存する"},
        {IDS_SEAL_EXPLANATION, u"ファイル全体（名前、アドレス、すべての値）をマスターキーで\n"
                               u"暗号化します。ファイルを手に入れた人にも中身は読めません。\n"
                               u"マスターキーを忘れると、誰にも元に戻せません。"},
        {IDS_ADVANCED_CAPTION, u"詳細設定"},
        {IDS_MENU_ADVANCED, u"詳細設定..."},
        {IDS_MENU_CLEAR_CLIPBOARD, u"クリップボードを消去"},
        {IDS_GUARD_CLIPBOARD_GROUP, u"クリップボード"},
        {IDS_GUARD_CLIPBOARD_LABEL, u"コピーした値を消去するまで："},
        {IDS_GUARD_CLIPBOARD_UNIT, u"秒　（0で消去しない）"},
        {IDS_GUARD_LOCK_GROUP, u"自動ロック"},
        {IDS_GUARD_IDLE_LABEL, u"操作がないときにロックするまで："},
        {IDS_GUARD_IDLE_UNIT, u"分　（0でロックしない）"},
        {IDS_GUARD_SESSION_LOCK, u"画面のロックやスリープのときにロックする"},
        {IDS_TRAY_TIP_CLIPBOARD, u"%1\nクリップボードの消去まで %2 秒"},
        {IDS_FIND_COUNT, u"%1件"},
        {IDS_FIND_NONE, u"見つかりません"},
        {IDS_FIND_ROW, u"%1 - %2"},
        {IDS_EXIT_KEPT_COMMITTED,
         u"「%1」の入力された値に不正な文字が含まれているため、この項目は最後に確定した"
         u"内容のまま保存します。"},
        {IDS_KEY_NOT_IN_FORCE,
         u"入力したマスターキーは、いま使っているマスターキーと違います。\n何も変更していません。"
         u"いま使っているマスターキーを入力してください。"},
        {IDS_OPEN_STORE_WRONG_KEY, u"マスターキーが違います。\nもう一度入力してください。"},
        {IDS_SEAL_NOT_TURNED_ON, u"ストアの暗号化はオンになっていません。\n"
                                 u"ストアはこれまでどおり、暗号化せずに保存されます。"},
        {IDS_KEY_BEING_CHECKED, u"マスターキーを確認しています..."},
        {IDS_JOURNAL_OFFER,
         u"前回の実行は保存されずに終わりました。その間の変更がセッションの記録に残っています。\n"
         u"記録から復元しますか?\n"
         u"（いいえ: ストアのファイルをそのまま開き、記録は復旧用のコピーとして残します）"},
        {IDS_JOURNAL_STORE_CHANGED,
         u"前回の実行の変更がセッションの記録に残っていますが、ストアのファイルはその後で変更されて"
         u"います。\n"
         u"ストアのファイルをそのまま開きます。記録の内容は次のファイルに残しました:\n%1"},
        {IDS_JOURNAL_KEPT, u"セッションの記録の内容は次のファイルに残しました:\n%1"},
        {IDS_JOURNAL_DAMAGED, u"前回の実行のセッションの記録は壊れているため読めません。\n%"
                              u"2\n記録は次の名前で残しました:\n%1"},
        {IDS_JOURNAL_OTHER_KEY, u"前回の実行のセッションの記録は、このマスターキーでは開けません"
                                u"（記録の後でマスターキーか暗号化の設定が変わりました）。\n記録は"
                                u"次の名前で残しました:\n%1"},
        {IDS_JOURNAL_NOT_KEPT, u"セッションの記録を復旧用のコピーとして残せませんでした。\n%"
                               u"2\n記録は次の名前で残しました:\n%1"},
        {IDS_OPEN_FAILED,
         u"アドレスを開けませんでした。\n%1\n\nこのアドレスを開くアプリケーション(ブラウザーなど)が"
         u"設定されているか確認してください。"},
        {IDS_KEY_BAD_CHAR, u"「%1」（%2 文字目）は使えません。"},
        {IDS_KEY_BAD_INVISIBLE, u"見えない文字 %1（%2 文字目）は使えません。"},
        {IDS_KEY_CHARS_ALLOWED, u"使える文字: %1"},
        {IDS_KEY_CHARS_REFUSED, u"使えない文字: %1"},
        {IDS_KEY_CHARS_RUN, u"%1～%2"},
        {IDS_KEY_CHARS_SEPARATOR, u"、"},
        {IDS_KEY_CHARS_TO_THE_END, u"%1から後のすべての文字（日本語を含む）"},
        {IDS_KEY_CHARS_INVISIBLE, u"%1（空白と制御文字）"},
        {IDS_KEY_CAPSLOCK_ON, u"Caps Lock がオンになっています。"},
        {IDS_NEWKEY_FOR_SEALING_NEW,
         u"ストアを暗号化する新しいマスターキー（8 文字以上）を 2 回入力してください。"},
        {IDS_SEAL_NEW_KEY_SAME,
         u"いまのマスターキーとは別のマスターキーを入力してください。\n暗号化されていない"
         u"ストアのファイルからは、保護された値とマスターキーの手がかりが約 1 秒で取り出せる"
         u"ため、暗号化には新しいマスターキーを使います。"},
        {IDS_SEAL_ON_CHANGED,
         u"マスターキーを変更しました（保護された値 %1 個）。\n次の保存から、ストアとその"
         u"バックアップ（.bak）は新しいマスターキーで暗号化して保存されます。\nそれより前に"
         u"できたコピー（自分で取ったバックアップ、同期ツールやファイルシステムが残した"
         u"コピー、書き出したファイル）は暗号化されず、前のマスターキーのまま誰にでも読め"
         u"ます。削除してください。\nマスターキーを忘れると、ストアは誰にも開けなくなります。"},
        {IDS_SEAL_STRENGTHENED,
         u"このストアの鍵は弱い設定（Argon2id の回数 %1、メモリ %2 KiB）で作られていました。"
         u"\nQuillet が書き込む設定（回数 %3、メモリ %4 KiB）と新しいソルトで鍵を作り直し"
         u"ました。次の保存から、ストアは強い鍵で暗号化されます。"},
        {IDS_SEAL_PLAIN_IN_PLACE,
         u"「%1」は暗号化されたストアでしたが、いまそこにあるファイルは暗号化されていません。"
         u"\n別のファイルに置き換えられたか、古いコピーが戻された可能性があります。%2\n\n"
         u"このファイルを開きますか？\n（「いいえ」を選ぶと、何も変更せずに終了します）"},
        {IDS_SEAL_PLAIN_BACKUP, u"\n暗号化されたバックアップがあります: %1"},
        {IDS_SEAL_PLAIN_RESEAL,
         u"このストアを暗号化して保存しなおしますか？\n「はい」を選ぶと、新しいマスターキーで"
         u"暗号化します。「いいえ」を選ぶと、暗号化せずに保存します。"},
        {IDS_SEAL_WRONG_KEY_BACKUP,
         u"\nファイルが壊れている場合は、起動の画面で「キャンセル」を選んで終了し、"
         u"バックアップから戻してください:\n%1"},
        {IDS_SEAL_MAGIC_DAMAGED,
         u"このストアは暗号化して保存されていました。ファイルの先頭（暗号化されたストアの"
         u"印）が壊れています。"},
    };
    // The markers %1, %2 and so on are still in the texts, and their meaning is the contract noted
    // beside each id in res/resourceids.h. QString::arg goes by the number and not by the
    // position: in IDS_KEY_MISMATCH %2 stands before %1, so the arguments 2 and 10 read as "10
    // 個のうち 2 個". A rewording may therefore move the markers freely, but must not renumber them.
    return table;
}

} // namespace

// Returns the stored text itself, for resource templates that take a char16_t pointer, such as the
// menu entries in res/menus.cpp. The caller does not own the pointer and must not free it. Markers
// are not filled in, and an id without a table entry gives a null pointer. That includes the three
// ids composed in LoadString, which have no lasting char16_t text to point to; ask LoadString for
// those.
const char16_t* TemplateText(int nId) {
    const auto& table = Table();
    // find leaves the map as it is when the id is absent, whereas operator[] would need a writable
    // map and would add an empty entry.
    const auto it = table.find(nId);
    // The comparison with end() has to come first, since the end iterator must not be
    // dereferenced.
    return it == table.end() ? nullptr : it->second;
}

// Returns a text by id as a QString of its own, still with its markers, for the caller to
// complete: IDS_FIND_COUNT comes back as "%1件", and arg(3) turns it into "3件". The composed ids
// are decided first, so a table entry added for one of them would have no effect here, though
// TemplateText would return it.
QString LoadString(int nId) {
    // The product page and the update request are built from the one host name, the
    // default label from the store's, which the command line shows too.
    switch (nId) {
    // The two addresses are put together anew on each call and come back complete, with the host
    // already in place of %1; the caller has no marker left to fill.
    case IDS_PRODUCT_PAGE:
        return QStringLiteral("http://%1/html/software/quillet/").arg(Host());
    case IDS_UPDATE_REQUEST:
        // The version in the query is written out here and is not derived from the version texts
        // in the table (IDS_APP_TITLE, IDS_USER_AGENT, IDS_VERSION), so a new version number has
        // to be entered in each of these places. A percent escape such as %20 added to this
        // address would also read as a marker to arg, which with one argument replaces only the
        // lowest number present.
        return QStringLiteral("http://%1/bin/checkupdate.cgi?software=quillet&version=102")
            .arg(Host());
    case IDS_DEFAULT_LABEL:
        // The text "%1" is passed where a row number would go, so what comes back is a format and
        // not a finished label: "データ%1", which arg(3) makes "データ3". This works as long as
        // DefaultFieldLabel puts its argument into the label unchanged; if it began to convert or
        // check the number, the marker would be lost.
        return QString::fromStdU16String(DefaultFieldLabel(u"%1"));
    default:
        break;
    }
    // Reached by every id the switch does not compose, unknown ones included.
    const auto& table = Table();
    const auto it = table.find(nId);
    // An unknown id gives a null QString, for which isEmpty() is true as well, so a forgotten
    // table entry shows up as a blank text and not as an error. A known text is copied, and
    // filling in its markers does not touch the table.
    return it == table.end() ? QString() : QString::fromUtf16(it->second);
}
