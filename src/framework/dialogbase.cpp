// CDialogBase: the templates the tests register, construction, and what the other parts
// (dialogbase<part>.cpp) share.
#include "framework/dialogbase.h"
#include "framework/dialogbaseparts.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>

namespace {

// Built on first use, so a registration during static initialization finds it ready. A std::map
// never moves its elements, so pointers handed out by LookupDialogTemplate survive later
// registrations.
std::map<int, SDialogTemplate>& ExtraDialogs() {
    static std::map<int, SDialogTemplate> map;
    return map;
}

std::map<int, SMenuTemplate>& ExtraMenus() {
    static std::map<int, SMenuTemplate> map;
    return map;
}

// An unknown id still yields a usable dialog: 100 by 50 units, no controls, and a warning in the
// log.
const SDialogTemplate& TemplateOrEmpty(int nId) {
    if (const SDialogTemplate* p = LookupDialogTemplate(nId))
        return *p;
    static SDialogTemplate empty{0, u"", 100, 50, true, 0, {}};
    qWarning("dialog template %d not found", nId);
    return empty;
}

} // namespace

namespace DialogBaseParts {

const char* const kCtrlIdProperty = "ctrlId";

// Password edits show "*" for every character, as the original platform does.
class CPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* pOption, const QWidget* pWidget,
                  QStyleHintReturn* pReturn) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, pOption, pWidget, pReturn);
    }
};

QStyle* PasswordStyle() {
    // The pointer clears itself when the application deletes the style, so a later QApplication in
    // the same process gets a new one.
    static QPointer<QStyle> pStyle;
    if (!pStyle) {
        pStyle = new CPasswordStyle;
        pStyle->setParent(qApp); // released with the application
    }
    return pStyle;
}

QString ToEditText(const QString& str) {
    QString s = str;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// Expects bare "\n" breaks, as Qt's edits give them; text that already holds "\r\n" would come out
// as "\r\r\n".
QString FromEditText(const QString& str) {
    QString s = str;
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return s;
}

QString WithoutMnemonics(const QString& str) {
    QString s = str;
    // Doubled ampersands are parked as \x01 while the single markers are removed: "Save && E&xit"
    // becomes "Save & Exit".
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return s;
}

} // namespace DialogBaseParts

void RegisterDialogTemplate(const SDialogTemplate& tmpl) {
    ExtraDialogs()[tmpl.nId] = tmpl;
}

void RegisterMenuTemplate(const SMenuTemplate& menu) {
    ExtraMenus()[menu.nId] = menu;
}

// A registered template hides the built-in one with the same id; the result is null when neither
// exists.
const SDialogTemplate* LookupDialogTemplate(int nId) {
    auto it = ExtraDialogs().find(nId);
    return it != ExtraDialogs().end() ? &it->second : FindDialogTemplate(nId);
}

const SMenuTemplate* LookupMenuTemplate(int nId) {
    auto it = ExtraMenus().find(nId);
    return it != ExtraMenus().end() ? &it->second : FindMenuTemplate(nId);
}

CDialogBase::CDialogBase(int nTemplateId, QWidget* pParent)
    : CDialogBase(TemplateOrEmpty(nTemplateId), pParent) {}

// The template is copied before Build runs, because m_order keeps pointers into m_tmpl.controls.
// That vector must not change while the dialog lives.
CDialogBase::CDialogBase(const SDialogTemplate& tmpl, QWidget* pParent)
    : QDialog(pParent), m_tmpl(tmpl) {
    Build();
}

CDialogBase::~CDialogBase() {
    // A loop still running when the dialog is destroyed has to be told to return, since EndDialog
    // can no longer be called.
    if (m_pLoop)
        m_pLoop->exit();
}
