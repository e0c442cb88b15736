#pragma once

// Ids of the string table entries that are this system's own additions (from 200 up).
// The texts are in res/strings.cpp.

enum EStringId : int {
    IDS_OUT_OF_MEMORY = 200, // "メモリ不足エラーです。"

    // The store file. %1 is the path, %2 one of the reasons below.
    IDS_STORE_LOAD_FAILED = 201,       // ends without saving; the file stays untouched
    IDS_STORE_CREATE_FAILED = 202,     // goes on, changes will not be saved
    IDS_STORE_SAVE_FAILED = 203,       // Yes ends without saving, No keeps the window open
    IDS_STORE_SAVE_FAILED_SHORT = 204, // first two lines of 203, for the outside close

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

    // More reasons of the store file messages (%2 of 201 to 203).
    IDS_REASON_NOT_REGULAR_FILE = 214,     // a folder, device or pipe in the store's place
    IDS_REASON_CANNOT_READ = 215,          // %1 the system's error text
    IDS_REASON_CANNOT_SET_ATTRIBUTES = 216, // %1 the system's error text
    IDS_REASON_CANNOT_REPLACE = 217,       // %1 the system's error text
    IDS_REASON_CANNOT_SYNC_FOLDER = 218,   // %1 the system's error text
    IDS_REASON_GROUP_CYCLE = 219,          // the groups form a cycle: nothing written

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
    IDS_INTERNAL_ERROR = 228, // "Internal application error."
    IDS_HTTP_TIMEOUT = 229,   // %1 the time-out in seconds
    IDS_HTTP_TOO_LARGE = 230, // %1 the largest body accepted, in bytes
    IDS_HTTP_BAD_URL = 231,   // %1 the address

    // Still more reasons of the store file messages.
    IDS_REASON_TOO_DEEP = 240,             // %1 the byte offset
    IDS_REASON_READ_ONLY = 241,            // the store was opened for reading only
    IDS_REASON_TOO_MANY_GROUPS_HINT = 242, // what the user can do with a store of 1000+ groups
};
