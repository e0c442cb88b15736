#pragma once

// Dialogs, menus, strings and pictures as data: the templates live in res/*.cpp and
// the framework turns them into widgets.

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <vector>

enum class EControlKind {
    PushButton,
    DefPushButton,
    CheckBox,
    RadioButton,
    Edit,
    Static,
    GroupBox,
    Bitmap,
    TreeView,
    ListBox // a list of rows; its owner gives it a model
};

enum EControlStyle : unsigned {
    CS_DISABLED = 1u << 0,
    CS_HIDDEN = 1u << 1,
    CS_READONLY = 1u << 2,
    CS_PASSWORD = 1u << 3,
    CS_MULTILINE = 1u << 4,
    CS_AUTOHSCROLL = 1u << 5,
    CS_GROUP = 1u << 6,
    CS_TABSTOP = 1u << 7,
    CS_RIGHT = 1u << 8,
    CS_WANTRETURN = 1u << 9,
    CS_ACCEPTFILES = 1u << 10,
    CS_BORDER = 1u << 11,
    CS_STATICEDGE = 1u << 12,
    CS_CENTER = 1u << 13
};

// Controls without an id (labels, frames) use this.
constexpr int IDC_STATIC = -1;

// Position and size in dialog units. Text uses u"..." literals.
struct SControlTemplate {
    int nId;
    EControlKind kind;
    const char16_t* pszText;
    int x, y, cx, cy;
    unsigned nStyle;
    int nImageId = 0;
};

struct SDialogTemplate {
    int nId;
    const char16_t* pszCaption;
    int cx, cy;
    bool bSysMenu;
    int nMenuId;
    std::vector<SControlTemplate> controls;
};

// A popup has nCommand 0 and children; a separator has nCommand 0, pszText nullptr and
// no children.
struct SMenuItem {
    int nCommand;
    const char16_t* pszText;
    bool bGrayed;
    std::vector<SMenuItem> children;
};

struct SMenuTemplate {
    int nId;
    std::vector<SMenuItem> items;
};

// Defined with the resource data (res/).
const SDialogTemplate* FindDialogTemplate(int nId);
const SMenuTemplate* FindMenuTemplate(int nId);
QString LoadString(int nId); // empty when absent
// A text of the string table for a template (dialog or menu); nullptr when absent.
const char16_t* TemplateText(int nId);
QIcon LoadIcon(int nId);
QPixmap LoadBitmap(int nId);
QCursor LoadCursor(int nId); // the arrow when absent

// Converts a UTF-16 literal of a template; nullptr gives an empty string.
inline QString FromTemplateText(const char16_t* psz) {
    return psz ? QString::fromUtf16(psz) : QString();
}
