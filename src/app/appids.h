#pragma once

// Resource numbers used by the application shell.
enum : int {
    IDD_WARDEN = 102,
    IDD_SUPERPASSWORD = 136,
    IDD_SETTING = 139,
    IDD_TITLE = 143,

    IDI_APP = 128,

    IDS_APP_TITLE = 111,     // "Quillet 1.0.2"
    IDS_BAD_MASTERKEY = 118, // the master key holds a character that is not allowed
    IDS_ALREADY_RUNNING = 125,
    IDS_VERSION = 126, // "Ver. 1.0.2"

    IDC_TITLE_HELP = 1005,
    IDC_MASTERKEY = 1032,
    IDC_VERSION = 1059,

    IDC_SET_TOPMOST = 1042,
    IDC_SET_TASKBAR = 1043,
    IDC_SET_ASKED_START = 1046, // first radio of the key timing group
    IDC_SET_ASKED_SHOW = 1048,
    IDC_SET_HIDE_NONE = 1049, // first radio of the data hiding group
    IDC_SET_HIDE_PROTECTED = 1050,
    IDC_SET_HIDE_ALL = 1051,
    IDC_SET_HALFTONE = 1054,
    IDC_SET_ALFA = 1056,

    HELP_CONTEXT_TITLE = 131208,
};
