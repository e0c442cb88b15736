#pragma once

// The application's icon, title and key-refusal message are the shell's resources.
#include "app/appids.h"

// Resource numbers of the main window: dialog 129, its controls, menus and commands.
enum : int {
    IDD_MAIN = 129,
    IDR_MAINMENU = 134,
    IDR_TRAYMENU = 137,
    IDI_MAIN_SMALL = 141, // also the notification-area icon

    IDC_TREE = 1000,
    IDC_LOCK = 1010,
    IDC_NAME = 1007,
    IDC_ADDRESS = 1008,
    IDC_OPEN = 1012,
    IDC_DESCRIPTION = 1024,
    IDC_PANEL_FRAME = 1023,
    IDC_ADDRESS_CAPTION = 1025,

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

    IDS_GROUP_INFO = 102,
    IDS_ITEM_INFO = 103,
    IDS_BAD_VALUE = 104,
    IDS_CAPTION_COPY = 107,
    IDS_CAPTION_OPEN = 108,
    IDS_CAPTION_SETTING = 109,
};

// The five data rows of the detail panel, row 1 first.
inline constexpr int kPanelRows = 5;
inline constexpr int kLabelEditIds[kPanelRows] = {1035, 1036, 1037, 1038, 1039};
inline constexpr int kLabelStaticIds[kPanelRows] = {1026, 1027, 1028, 1029, 1030};
inline constexpr int kValueEditIds[kPanelRows] = {1001, 1002, 1014, 1015, 1020};
inline constexpr int kFieldButtonIds[kPanelRows] = {1003, 1005, 1016, 1018, 1021};
