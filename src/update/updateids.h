#pragma once

// Resource numbers of the update check, the About box and the help command.
enum : int {
    IDD_ABOUTBOX = 100,
    IDD_CHECKUPDATE = 142,

    IDC_ABOUT_VERSION = 1057, // the product's name and version
    IDC_ABOUT_LINK = 1011,    // the web site's address, a link
    IDC_UPDATE_MESSAGE = 1013,
    IDC_UPDATE_OPEN_SITE = 1014,

    IDCUR_HAND = 141, // the pointing hand over the link

    ID_HELP_CONTENTS = 32820, // "ヘルプ"
    ID_APP_ABOUT = 32816,     // "Quilletについて..."
    ID_CHECK_UPDATE = 32818,  // "更新確認..."

    IDS_USER_AGENT = 112,     // "Quillet-1.0.2"
    IDS_PRODUCT_PAGE = 114,   // the product's page on the web site
    IDS_UPDATE_REQUEST = 115, // the update server's address, path and query
    IDS_UPDATE_FAILED = 117,  // no connection or a server error

    HELP_CONTEXT_MAIN = 131174,
};
