#pragma once

// Every resource number of the application, named once: dialogs, their controls, menus and
// commands, icons, the cursor, the title picture, the string table and the help contexts.
// The resources in res/*.cpp, the code and the tests use these names. Ids may repeat across
// kinds (a dialog and a string, an icon and a cursor) and across dialogs (controls of
// different windows), never within one dialog, menu or table.
//
// Standard buttons and dialog results (IDOK 1, IDCANCEL 2, ...) are the framework's own
// (framework/messagebox.h).

// Dialogs.
enum : int {
    IDD_ABOUTBOX = 100,      // the About box
    IDD_WARDEN = 102,        // the invisible host that runs the main window
    IDD_MAIN = 129,          // the main window
    IDD_BOXPROP = 135,       // the field settings
    IDD_SUPERPASSWORD = 136, // the master key asked again
    IDD_AUTOPASSWORD = 138,  // one generated password
    IDD_SETTING = 139,       // the settings
    IDD_CHECKUPDATE = 142,   // the update check
    IDD_TITLE = 143,         // the start-up dialog with the master key
    IDD_ADVANCED = 146,      // the advanced settings ("詳細設定")
    IDD_FIND = 150,          // the find over the main window's items (modeless)
    IDD_NEWMASTERKEY = 171,  // a new master key, typed twice
    IDD_CURRENTKEY = 172,    // the master key in force, asked before it changes
};

// Menus.
enum : int {
    IDR_TREEMENU = 130, // the tree's context menu: popups for blank space, a group, an item
    IDR_MAINMENU = 134, // the main window's menu bar
    IDR_TRAYMENU = 137, // the notification-area icon's menu
};

// Icons, the title picture and the cursor.
enum : int {
    IDI_APP = 128,
    IDI_GROUP = 132,      // a group in the tree
    IDI_ITEM = 133,       // an item in the tree
    IDI_MAIN_SMALL = 141, // the window's small icon, also the notification-area icon
    IDB_TITLE = 145,      // the start-up dialog's title picture
    IDCUR_HAND = 141,     // the pointing hand over the About box's link
};

// Controls. A control's id is unique within its dialog only.
enum : int {
    // The generated password's button that asks for another; also the dialog's result then.
    IDGENERATE_AGAIN = 4,

    // Main window (IDD_MAIN).
    IDC_TREE = 1000,
    IDC_VALUE1 = 1001, // the value edits of the five data rows
    IDC_VALUE2 = 1002,
    IDC_VALUE3 = 1014,
    IDC_VALUE4 = 1015,
    IDC_VALUE5 = 1020,
    IDC_FIELD_BUTTON1 = 1003, // the rows' buttons: "Copy" when locked, "設定" when not
    IDC_FIELD_BUTTON2 = 1005,
    IDC_FIELD_BUTTON3 = 1016,
    IDC_FIELD_BUTTON4 = 1018,
    IDC_FIELD_BUTTON5 = 1021,
    IDC_NAME = 1007,
    IDC_ADDRESS = 1008,
    IDC_LOCK = 1010,
    IDC_OPEN = 1012,
    IDC_PANEL_FRAME = 1023,
    IDC_DESCRIPTION = 1024,
    IDC_ADDRESS_CAPTION = 1025,
    IDC_LABEL_STATIC1 = 1026, // the rows' labels as shown when locked
    IDC_LABEL_STATIC2 = 1027,
    IDC_LABEL_STATIC3 = 1028,
    IDC_LABEL_STATIC4 = 1029,
    IDC_LABEL_STATIC5 = 1030,
    IDC_LABEL_EDIT1 = 1035, // the rows' labels as edited when unlocked
    IDC_LABEL_EDIT2 = 1036,
    IDC_LABEL_EDIT3 = 1037,
    IDC_LABEL_EDIT4 = 1038,
    IDC_LABEL_EDIT5 = 1039,

    // Field settings (IDD_BOXPROP).
    IDC_PROTECTED = 1031,
    IDC_CLASS_UPPER = 1033, // the character classes' check boxes, in class order
    IDC_CLASS_LOWER = 1034,
    IDC_CLASS_DIGIT = 1035,
    IDC_CLASS_EMAIL = 1036,
    IDC_CLASS_SYMBOL = 1037,
    IDC_CLASS_ALL_CHARS = 1038,
    IDC_CLASS_ALL_CODES = 1039,
    IDC_LENGTH = 1040,
    IDC_GENERATE = 1003,

    // Generated password (IDD_AUTOPASSWORD).
    IDC_PASSWORD = 1041,

    // Master key: the start-up dialog (IDD_TITLE) and the prompt (IDD_SUPERPASSWORD).
    IDC_MASTERKEY = 1032,
    IDC_TITLE_HELP = 1005,
    IDC_VERSION = 1059,

    // A new master key (IDD_NEWMASTERKEY); the current one (IDD_CURRENTKEY) uses
    // IDC_MASTERKEY.
    IDC_NEWKEY_PROMPT = 1171, // what the key is for
    IDC_NEWKEY = 1172,
    IDC_NEWKEY_CONFIRM = 1173,
    // The sealed store's part of the advanced settings (IDD_ADVANCED).
    IDC_SEAL_STORE = 1174, // "ストアを暗号化して保存する"

    // Settings (IDD_SETTING).
    IDC_SET_TOPMOST = 1042,
    IDC_SET_TASKBAR = 1043,
    IDC_SET_ASKED_START = 1046, // first radio of the key timing group
    IDC_SET_ASKED_SHOW = 1048,
    IDC_SET_HIDE_NONE = 1049, // first radio of the data hiding group
    IDC_SET_HIDE_PROTECTED = 1050,
    IDC_SET_HIDE_ALL = 1051,
    IDC_SET_HALFTONE = 1054,
    IDC_SET_ALFA = 1056,

    // Advanced settings (IDD_ADVANCED): the guards. Ids 1100 to 1119 are this dialog's.
    IDC_GUARD_CLIPBOARD_SECONDS = 1100,
    IDC_GUARD_IDLE_MINUTES = 1101,
    IDC_GUARD_SESSION_LOCK = 1102,

    // About box (IDD_ABOUTBOX).
    IDC_ABOUT_LINK = 1011,    // the web site's address, a link
    IDC_ABOUT_VERSION = 1057, // the product's name and version

    // Find (IDD_FIND).
    IDC_FIND_TEXT = 1060,  // the words to find
    IDC_FIND_COUNT = 1061, // how many items match: "3件", or "見つかりません"
    IDC_FIND_LIST = 1062,  // the matching items with their group paths, best first

    // Update check (IDD_CHECKUPDATE).
    IDC_UPDATE_MESSAGE = 1013,
    IDC_UPDATE_OPEN_SITE = 1014,
};

// Commands of the menus.
enum : int {
    ID_GROUP_NEWTOP = 32774,
    ID_GROUP_NEWSUB = 32776,
    ID_ITEM_ADD = 32777,
    ID_GROUP_DELETE = 32789,
    ID_ITEM_DUPLICATE = 32790,
    ID_ITEM_DELETE = 32791,
    ID_RESET_MASTERKEY = 32793,
    ID_TRAY_EXIT = 32801,
    ID_TRAY_SHOW = 32802,
    ID_EXIT = 32803,
    ID_GROUP_MAKETOP = 32806,
    ID_SETTINGS = 32811,
    ID_APP_ABOUT = 32816,     // "Quilletについて..."
    ID_CHECK_UPDATE = 32818,  // "更新確認..."
    ID_HELP_CONTENTS = 32820, // "ヘルプ"
    // The guards: 32830 to 32839.
    ID_ADVANCED_SETTINGS = 32830, // "詳細設定..."
    ID_CLEAR_CLIPBOARD = 32831,   // "クリップボードを消去", in the main and the tray menu
    // The find (32840 to 32849): the menu's "検索..." (Ctrl+F), and the keys that step through its
    // matches in the tree (F3 and Shift+F3), which have no menu entries.
    ID_ITEM_FIND = 32840,
    ID_FIND_NEXT = 32841,
    ID_FIND_PREVIOUS = 32842,
    ID_CHANGE_MASTERKEY = 32871, // "マスターキーの変更..."
};

// Help contexts: the help page of a context is help/<number>.html.
enum : int {
    HELP_CONTEXT_MAIN = 131174,
    HELP_CONTEXT_TITLE = 131208,
};

// The string table (res/strings.cpp). Below 200 the product's fixed texts, from 200 up this
// system's own additions.
enum : int {
    IDS_ABOUTBOX = 101, // "バージョン情報 Quillet(&A)..."
    IDS_GROUP_INFO = 102,
    IDS_ITEM_INFO = 103,
    IDS_BAD_VALUE = 104,  // a value holds a character its field does not allow
    IDS_NO_CLASS = 105,   // no character class chosen
    IDS_BAD_LENGTH = 106, // a generated length outside 1 to 32
    IDS_CAPTION_COPY = 107,
    IDS_CAPTION_OPEN = 108,
    IDS_CAPTION_SETTING = 109,
    IDS_COPY_SUFFIX = 110,    // "のコピー"
    IDS_APP_TITLE = 111,      // "Quillet 1.0.2"
    IDS_USER_AGENT = 112,     // "Quillet-1.0.2"
    IDS_PRODUCT_PAGE = 114,   // the product's page on the web site
    IDS_UPDATE_REQUEST = 115, // the update server's address, path and query
    IDS_UPDATE_FAILED = 117,  // no connection or a server error
    IDS_BAD_MASTERKEY = 118,  // the master key holds a character that is not allowed
    IDS_DROP_ADD = 123,       // whether to add an item for a dropped file
    IDS_DELETE_CONFIRM = 124, // "削除しますか?..."
    IDS_ALREADY_RUNNING = 125,
    IDS_VERSION = 126, // "Ver. 1.0.2"

    IDS_OUT_OF_MEMORY = 200, // "メモリ不足エラーです。"

    // The store file. %1 is the path, %2 one of the reasons below.
    IDS_STORE_LOAD_FAILED = 201,       // ends without saving; the file stays untouched
    IDS_STORE_CREATE_FAILED = 202,     // goes on, changes will not be saved
    IDS_STORE_SAVE_FAILED = 203,       // Yes ends without saving, No keeps the window open
    IDS_STORE_SAVE_FAILED_SHORT = 204, // first two lines of the above, for the outside close

    // Reasons (%2 above).
    IDS_REASON_END_OF_DATA = 205,     // %1 the byte offset
    IDS_REASON_FORMAT = 206,          // %1 the byte offset
    IDS_REASON_TOO_MANY_GROUPS = 207, //
    IDS_REASON_CANNOT_OPEN = 208,     // %1 the system's error text
    IDS_REASON_CANNOT_CREATE = 209,   // %1 the system's error text
    IDS_REASON_CANNOT_WRITE = 210,    // %1 the system's error text
    IDS_REASON_NO_PATH = 211,         // the executable's folder is unknown

    IDS_SETTINGS_SAVE_FAILED = 212, // %1 the settings file's path
    IDS_NO_SECURE_RANDOM = 213,     // the generator could not get secure random bytes

    // More reasons of the store file messages (%2 of IDS_STORE_*_FAILED).
    IDS_REASON_NOT_REGULAR_FILE = 214,      // a folder, device or pipe in the store's place
    IDS_REASON_CANNOT_READ = 215,           // %1 the system's error text
    IDS_REASON_CANNOT_SET_ATTRIBUTES = 216, // %1 the system's error text
    IDS_REASON_CANNOT_REPLACE = 217,        // %1 the system's error text
    IDS_REASON_CANNOT_SYNC_FOLDER = 218,    // %1 the system's error text
    IDS_REASON_GROUP_CYCLE = 219,           // the groups form a cycle: nothing written

    // Texts of the framework and formats used by the main window.
    IDS_HELP_FAILED = 220,         // "Failed to launch help."
    IDS_ENTER_INTEGER = 221,       // "Please enter an integer."
    IDS_ENTER_INTEGER_RANGE = 222, // %1 and %2 the bounds
    IDS_DEFAULT_LABEL = 223,       // "データ%1", %1 the row number 1 to 5
    IDS_NEW_GROUP_NAME = 224,      // "Group%1", %1 the id
    IDS_NEW_ITEM_NAME = 225,       // "Item%1", %1 the id
    IDS_FILE_FILTER_ALL = 226,     // the file chooser's filter
    IDS_WEB_HOST = 227,            // host of the update server and the web site

    // The HTTP client's own failure texts and the framework's text for a failure without one.
    IDS_INTERNAL_ERROR = 228,          // "Internal application error."
    IDS_HTTP_TIMEOUT = 229,            // %1 the time-out in seconds
    IDS_HTTP_TOO_LARGE = 230,          // %1 the largest reply accepted, in bytes
    IDS_HTTP_BAD_URL = 231,            // %1 the address
    IDS_HTTP_ENCODED = 350,            // %1 the content or transfer coding of the reply
    IDS_HTTP_BAD_REPLY = 351,          // the reply is not HTTP/1.x as we read it
    IDS_HTTP_BROKEN = 352,             // the connection ended before the reply was whole
    IDS_HTTP_TOO_MANY_REDIRECTS = 353, // %1 the redirections followed at most
    IDS_HTTP_BAD_REDIRECT = 354,       // %1 the address redirected to
    IDS_HTTP_NO_TLS = 355,             // https cannot be used here

    // Still more reasons of the store file messages.
    IDS_REASON_TOO_DEEP = 240,             // %1 the byte offset
    IDS_REASON_READ_ONLY = 241,            // the store was opened for reading only
    IDS_REASON_TOO_MANY_GROUPS_HINT = 242, // what the user can do with a store of 1000+ groups

    // The tree commands.
    IDS_GROUP_LIMIT = 243, // no new group: as many groups as there are group ids

    // No new group although groups were deleted: their ids come back only at the next start.
    IDS_GROUP_IDS_USED_UP = 340, // %1 the groups there are, %2 the limit

    // The settings file.
    IDS_SETTINGS_NOT_READ = 320,          // %1 the path, %2 a reason (below, or the system's)
    IDS_SETTINGS_REASON_NOT_FILE = 321,   // a folder, device or pipe in its place
    IDS_SETTINGS_REASON_TOO_LARGE = 322,  // %1 the largest size read, in bytes
    IDS_SETTINGS_CONFLICT = 323,          // %1 the conflict copy's path
    IDS_SETTINGS_LEFT_ALONE = 324,        // why a file not read at start-up is not written
    IDS_SETTINGS_CONFLICT_NOT_KEPT = 325, // %1 the system's error text

    // The store file's notes after a save and at start-up. %1 is a path unless said.
    IDS_STORE_CONFLICT_KEPT = 300,         // another writer's version was kept under this name
    IDS_STORE_BACKUP_NOT_KEPT = 301,       // %1 the .bak path, %2 the reason
    IDS_STORE_RECOVERY_SAVED = 302,        // %1 the recovery copy, %2 the command to put it back
    IDS_STORE_NOT_WRITABLE = 303,          // at start-up; %1 the store, %2 the reason
    IDS_STORE_FOLDER_REFUSES = 304,        // at start-up; %1 the store, %2 the system's text,
                                           // %3 the recovery folder
    IDS_TITLE_READ_ONLY = 305,             // appended to the window title of a store not saved
    IDS_REASON_FOLDER_REFUSES = 306,       // %1 the system's error text
    IDS_REASON_BACKUP_NOT_FILE = 307,      // a folder or the like holds the backup's name
    IDS_STORE_RESTORE_BACKUP = 308,        // %1 the .bak, %2 where the damaged store goes,
                                           // %3 the commands
    IDS_REASON_CANNOT_KEEP_CONFLICT = 309, // %1 the system's error text
    // Saves under another writer, and files replaced but perhaps not on disk (570 to 589).
    IDS_REASON_STORE_BUSY = 570,              // another writer held the store's lock
    IDS_STORE_SAVED_NOT_DURABLE = 571,        // %1 the store, %2 the reason
    IDS_SETTINGS_REASON_FOLDER_REFUSES = 572, // %1 the system's error text
    IDS_SETTINGS_REASON_WRITE = 573,          // %1 the system's error text

    // A master key that the protected values were probably not written with.
    IDS_KEY_MISMATCH = 330,      // %1 values that do not fit, %2 of all, %3 one item's path
    IDS_KEY_MISMATCH_FORM = 331, // %1 the row's label: its unedited value cannot change form

    // The sealed store and the change of the master key.
    IDS_SEAL_WRONG_KEY = 430,    // the key does not open the sealed store (or its start is damaged)
    IDS_SEAL_KEY_NOT_MADE = 431, // the key could not be derived (memory); %1 the reason
    IDS_NEWKEY_TOO_SHORT = 432,  // %1 the least number of characters
    IDS_NEWKEY_MISMATCH = 433,   // the two entries differ
    IDS_SEAL_OFF_CONFIRM = 435,  // Yes turns sealing off
    IDS_SEAL_OFF_DONE = 437,     // saving plain from the next save
    IDS_REKEY_REFUSED = 438,     // %1 the item's path: nothing changed
    IDS_REKEY_DONE = 439,        // %1 the values re-enciphered
    IDS_REKEY_DONE_SEALED = 440, // appended for a sealed store
    IDS_NEWKEY_FOR_CHANGE = 442, // the new key dialog's prompt when the key changes
    IDS_SEAL_GROUP = 443,        // the advanced settings' group box of the sealed store
    IDS_SEAL_STORE = 444,        // its check box
    IDS_SEAL_EXPLANATION = 445,  // what sealing protects, and the key that is lost

    // The guards and their settings (450 to 479): texts of the advanced settings dialog, its
    // menu entries and the notification-area tip.
    IDS_ADVANCED_CAPTION = 450,      // "詳細設定"
    IDS_MENU_ADVANCED = 451,         // "詳細設定..."
    IDS_MENU_CLEAR_CLIPBOARD = 452,  // "クリップボードを消去"
    IDS_GUARD_CLIPBOARD_GROUP = 453, // the clipboard's group box
    IDS_GUARD_CLIPBOARD_LABEL = 454, // before the seconds
    IDS_GUARD_CLIPBOARD_UNIT = 455,  // after the seconds
    IDS_GUARD_LOCK_GROUP = 456,      // the automatic lock's group box
    IDS_GUARD_IDLE_LABEL = 457,      // before the minutes
    IDS_GUARD_IDLE_UNIT = 458,       // after the minutes
    IDS_GUARD_SESSION_LOCK = 459,    // the session lock's check box
    IDS_TRAY_TIP_CLIPBOARD = 460,    // %1 the usual tip, %2 the seconds left
    // The find.
    IDS_FIND_COUNT = 480, // "%1件", %1 the number of matching items
    IDS_FIND_NONE = 481,  // "見つかりません"
    IDS_FIND_ROW = 482,   // a row of the list: %1 the item's name, %2 its group path
    // Ending the run (500 to 519).
    IDS_EXIT_KEPT_COMMITTED = 500, // %1 the item's path: its refused edit is not saved

    // The master key typed against the one in force, and a key being checked (610 to 629).
    IDS_KEY_NOT_IN_FORCE = 610,     // the current key typed for a change is not the one in force
    IDS_OPEN_STORE_WRONG_KEY = 611, // the key is not the open sealed store's (nothing damaged)
    IDS_SEAL_NOT_TURNED_ON = 612,   // sealing was given up at its key: the store stays plain
    IDS_KEY_BEING_CHECKED = 613,    // shown while the key is derived to check it
    // The session journal, at start-up. %1 is a path.
    IDS_JOURNAL_OFFER = 520,         // a journal is left: restore it? (Yes, the default)
    IDS_JOURNAL_STORE_CHANGED = 521, // the store changed since: the journal kept as a copy
    IDS_JOURNAL_KEPT = 522,          // not restored: the journal kept as a copy
    IDS_JOURNAL_DAMAGED = 523,       // %2 why; the journal set aside under %1
    IDS_JOURNAL_OTHER_KEY = 524,     // a sealed journal that the key does not open
    IDS_JOURNAL_NOT_KEPT = 525,      // %2 why the copy failed; the journal set aside as %1

    // The main window's texts of 660 to 679.
    IDS_OPEN_FAILED = 660, // the address could not be opened; %1 the address

    // The master key boxes (680 to 689): the refused character named after IDS_BAD_MASTERKEY,
    // the characters a key may hold (built from the key's table), the Caps Lock hint.
    IDS_KEY_BAD_CHAR = 680,         // %1 the refused character, %2 its position (from 1)
    IDS_KEY_BAD_INVISIBLE = 681,    // the same for an invisible one: %1 its code point U+XXXX
    IDS_KEY_CHARS_ALLOWED = 682,    // %1 the list of allowed runs
    IDS_KEY_CHARS_REFUSED = 683,    // %1 the list of refused runs
    IDS_KEY_CHARS_RUN = 684,        // %1 to %2: one run of characters
    IDS_KEY_CHARS_SEPARATOR = 685,  // between two runs of a list
    IDS_KEY_CHARS_TO_THE_END = 686, // %1 and every character after it (Japanese included)
    IDS_KEY_CHARS_INVISIBLE = 687,  // %1 a run of the space and control characters
    IDS_KEY_CAPSLOCK_ON = 688,      // the hint at a key box while Caps Lock is on

    // The sealed store's promise (630 to 659): sealing changes the key, the store is
    // remembered as sealed, weak limits made strong.
    IDS_NEWKEY_FOR_SEALING_NEW = 630, // the new key dialog's prompt: a new key seals
    IDS_SEAL_NEW_KEY_SAME = 631,      // the new key is the current one
    IDS_SEAL_ON_CHANGED = 632,        // %1 the values re-enciphered: sealing and the new key
    IDS_SEAL_STRENGTHENED = 634,      // %1 %2 the file's limits, %3 %4 the written ones
    IDS_SEAL_PLAIN_IN_PLACE = 635,    // %1 the store, %2 the backup's note: open it?
    IDS_SEAL_PLAIN_BACKUP = 636,      // %1 a sealed backup of the store
    IDS_SEAL_PLAIN_RESEAL = 637,      // seal the store found plain again?
    IDS_SEAL_MAGIC_DAMAGED = 638,     // a store known sealed whose start is damaged
    IDS_SEAL_WRONG_KEY_BACKUP = 639,  // appended to the wrong key's message: %1 the backup
};

// The five data rows of the main window's detail panel, row 1 first.
inline constexpr int kPanelRows = 5;
inline constexpr int kLabelEditIds[kPanelRows] = {IDC_LABEL_EDIT1, IDC_LABEL_EDIT2, IDC_LABEL_EDIT3,
                                                  IDC_LABEL_EDIT4, IDC_LABEL_EDIT5};
inline constexpr int kLabelStaticIds[kPanelRows] = {
    IDC_LABEL_STATIC1, IDC_LABEL_STATIC2, IDC_LABEL_STATIC3, IDC_LABEL_STATIC4, IDC_LABEL_STATIC5};
inline constexpr int kValueEditIds[kPanelRows] = {IDC_VALUE1, IDC_VALUE2, IDC_VALUE3, IDC_VALUE4,
                                                  IDC_VALUE5};
inline constexpr int kFieldButtonIds[kPanelRows] = {
    IDC_FIELD_BUTTON1, IDC_FIELD_BUTTON2, IDC_FIELD_BUTTON3, IDC_FIELD_BUTTON4, IDC_FIELD_BUTTON5};

// The field settings' character class check boxes, in class order (U, L, N, E, M, C, F).
inline constexpr int kClassCheckIds[] = {IDC_CLASS_UPPER,    IDC_CLASS_LOWER,  IDC_CLASS_DIGIT,
                                         IDC_CLASS_EMAIL,    IDC_CLASS_SYMBOL, IDC_CLASS_ALL_CHARS,
                                         IDC_CLASS_ALL_CODES};
