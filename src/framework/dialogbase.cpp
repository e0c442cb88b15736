#include "framework/dialogbase.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "framework/dataexchange.h"
#include "framework/messagebox.h"
#include "framework/testhooks.h"
#include "framework/windowstyle.h"

namespace {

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
    static QPointer<QStyle> pStyle;
    if (!pStyle) {
        pStyle = new CPasswordStyle;
        pStyle->setParent(qApp); // released with the application
    }
    return pStyle;
}

std::map<int, SDialogTemplate>& ExtraDialogs() {
    static std::map<int, SDialogTemplate> map;
    return map;
}

std::map<int, SMenuTemplate>& ExtraMenus() {
    static std::map<int, SMenuTemplate> map;
    return map;
}

QString ToEditText(const QString& str) {
    QString s = str;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

QString FromEditText(const QString& str) {
    QString s = str;
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return s;
}

QString WithoutMnemonics(const QString& str) {
    QString s = str;
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return s;
}

const SDialogTemplate& TemplateOrEmpty(int nId) {
    if (const SDialogTemplate* p = LookupDialogTemplate(nId))
        return *p;
    static SDialogTemplate empty{0, u"", 100, 50, true, 0, {}};
    qWarning("dialog template %d not found", nId);
    return empty;
}

} // namespace

void RegisterDialogTemplate(const SDialogTemplate& tmpl) {
    ExtraDialogs()[tmpl.nId] = tmpl;
}

void RegisterMenuTemplate(const SMenuTemplate& menu) {
    ExtraMenus()[menu.nId] = menu;
}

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

CDialogBase::CDialogBase(const SDialogTemplate& tmpl, QWidget* pParent)
    : QDialog(pParent), m_tmpl(tmpl) {
    Build();
}

CDialogBase::~CDialogBase() {
    if (m_pLoop)
        m_pLoop->exit();
}

QFont CDialogBase::DialogFont() {
    // 9 points rather than 8: kanji at 8 points are hard to read on most screens.
    QFont font(QStringLiteral("Noto Sans CJK JP"), 9);
    font.setStyleHint(QFont::SansSerif);
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                      QStringLiteral("Sans Serif")});
    return font;
}

QSizeF CDialogBase::FontBaseUnits() {
    // As the original platform measures a dialog font: the average width of the Latin
    // letters and the character height.
    const QFontMetricsF fm(DialogFont());
    const qreal cx = fm.horizontalAdvance(
                         QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                     52.0;
    return QSizeF(std::ceil(cx), std::ceil(fm.height()));
}

QRect CDialogBase::MapDialogRect(const QRect& rc) const {
    const auto mapX = [this](int n) { return int(std::lround(n * m_units.width() / 4.0)); };
    const auto mapY = [this](int n) { return int(std::lround(n * m_units.height() / 8.0)); };
    const int nLeft = mapX(rc.x()), nTop = mapY(rc.y());
    return QRect(nLeft, nTop, mapX(rc.x() + rc.width()) - nLeft, mapY(rc.y() + rc.height()) - nTop);
}

void CDialogBase::Build() {
    setFont(DialogFont());
    setWindowTitle(FromTemplateText(m_tmpl.pszCaption));
    // A fixed frame with a caption; the close box only with the system menu.
    SetFrameStyle(this, FrameFlags(m_tmpl.bSysMenu));

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_pClient = new QWidget(this);
    m_pClient->setObjectName(QStringLiteral("client"));
    pLayout->addWidget(m_pClient);

    for (const SControlTemplate& ctrl : m_tmpl.controls) {
        QWidget* pWidget = CreateControl(ctrl);
        m_order.push_back({&ctrl, pWidget});
        if (ctrl.nId != IDC_STATIC && !m_controls.count(ctrl.nId))
            m_controls[ctrl.nId] = pWidget;
        WireControl(ctrl.nId, pWidget);
    }
    BuildRadioGroups();
    // The first control of the template lies on top, as on the original platform; frames
    // lie below everything.
    for (const SControl& c : m_order)
        c.pWidget->lower();
    for (const SControl& c : m_order)
        if (c.pTmpl->kind == EControlKind::GroupBox)
            c.pWidget->lower();
    m_units = FontBaseUnits();
    m_units = UnitsToFit();
    PlaceControls();
    ResetToTemplate();
    UpdateTabOrder();

    if (m_tmpl.nMenuId != 0)
        if (const SMenuTemplate* pMenu = LookupMenuTemplate(m_tmpl.nMenuId))
            BuildMenuBar(*pMenu);
}

QWidget* CDialogBase::CreateControl(const SControlTemplate& ctrl) {
    const QString strText = FromTemplateText(ctrl.pszText);
    const unsigned n = ctrl.nStyle;
    QWidget* pWidget = nullptr;
    switch (ctrl.kind) {
    case EControlKind::PushButton:
    case EControlKind::DefPushButton: {
        auto* p = new QPushButton(strText, m_pClient);
        p->setAutoDefault(true); // a focused button takes Enter, as on the original platform
        pWidget = p;
        break;
    }
    case EControlKind::CheckBox:
        pWidget = new QCheckBox(strText, m_pClient);
        break;
    case EControlKind::RadioButton: {
        auto* p = new QRadioButton(strText, m_pClient);
        p->setAutoExclusive(false); // grouped by the template's group starts instead
        pWidget = p;
        break;
    }
    case EControlKind::Edit:
        if (n & CS_MULTILINE) {
            auto* p = new QPlainTextEdit(m_pClient);
            p->setTabChangesFocus(true);
            p->setLineWrapMode((n & CS_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                    : QPlainTextEdit::WidgetWidth);
            if (!(n & CS_BORDER))
                p->setFrameShape(QFrame::NoFrame);
            pWidget = p;
        } else {
            auto* p = new QLineEdit(m_pClient);
            // Qt cuts a line edit's text to 32,767 characters by default, even text set by
            // the program; the templates set no limit, so values from the store stay whole.
            p->setMaxLength(std::numeric_limits<int>::max());
            p->setFrame(n & CS_BORDER);
            if (n & CS_RIGHT)
                p->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (n & CS_CENTER)
                p->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            p->setStyle(PasswordStyle());
            pWidget = p;
        }
        break;
    case EControlKind::Static: {
        auto* p = new QLabel(m_pClient);
        p->setTextFormat(Qt::PlainText); // never rich text
        p->setWordWrap(true);
        p->setAlignment(Qt::AlignTop | ((n & CS_RIGHT)    ? Qt::AlignRight
                                        : (n & CS_CENTER) ? Qt::AlignHCenter
                                                          : Qt::AlignLeft));
        if (n & (CS_STATICEDGE | CS_BORDER))
            p->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        p->setText(ToEditText(strText));
        p->setAttribute(Qt::WA_TransparentForMouseEvents); // labels let clicks through
        pWidget = p;
        break;
    }
    case EControlKind::GroupBox: {
        auto* p = new QGroupBox(WithoutMnemonics(strText), m_pClient);
        p->setAttribute(Qt::WA_TransparentForMouseEvents); // a frame, not a container
        pWidget = p;
        break;
    }
    case EControlKind::Bitmap: {
        auto* p = new QLabel(m_pClient);
        p->setScaledContents(true);
        if (ctrl.nImageId != 0)
            p->setPixmap(LoadBitmap(ctrl.nImageId));
        p->setAttribute(Qt::WA_TransparentForMouseEvents);
        pWidget = p;
        break;
    }
    case EControlKind::TreeView: {
        auto* p = new QTreeWidget(m_pClient);
        p->setHeaderHidden(true);
        p->setColumnCount(1);
        pWidget = p;
        break;
    }
    }
    pWidget->setProperty(kCtrlIdProperty, ctrl.nId);
    pWidget->setObjectName(ctrl.nId == IDC_STATIC ? QStringLiteral("ctrl_static")
                                                  : QStringLiteral("ctrl_%1").arg(ctrl.nId));
    // A control takes drops only when its template says so: Qt's edits would take any
    // dropped text (a dropped file as its URL), the original platform's take none.
    pWidget->setAcceptDrops(n & CS_ACCEPTFILES);
    if (auto* pArea = qobject_cast<QAbstractScrollArea*>(pWidget))
        pArea->viewport()->setAcceptDrops(n & CS_ACCEPTFILES);
    return pWidget;
}

void CDialogBase::WireControl(int nId, QWidget* pWidget) {
    if (nId == IDC_STATIC)
        return;
    if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget)) {
        connect(pButton, &QAbstractButton::clicked, this, [this, nId]() { SendCommand(nId); });
    } else if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget)) {
        connect(pEdit, &QLineEdit::textEdited, this, [this, nId]() { NotifyEditChange(nId); });
    } else if (auto* pText = qobject_cast<QPlainTextEdit*>(pWidget)) {
        connect(pText, &QPlainTextEdit::textChanged, this, [this, nId]() {
            if (m_nSilent == 0)
                NotifyEditChange(nId);
        });
    }
}

void CDialogBase::BuildRadioGroups() {
    // A radio button joins the group opened by the last group start before it.
    QButtonGroup* pGroup = nullptr;
    for (const SControl& c : m_order) {
        if (c.pTmpl->nStyle & CS_GROUP)
            pGroup = nullptr;
        auto* pRadio = qobject_cast<QRadioButton*>(c.pWidget.data());
        if (!pRadio)
            continue;
        if (!pGroup) {
            pGroup = new QButtonGroup(this);
            pGroup->setExclusive(true);
            m_radioGroups.append(pGroup);
        }
        pGroup->addButton(pRadio);
    }
}

QSizeF CDialogBase::UnitsToFit() const {
    // Glyphs of the stand-in font are wider than the original's, Japanese ones most of all;
    // widen the horizontal unit until the widest text fits its control.
    const QFontMetricsF fm(font());
    qreal dScale = 1.0;
    const QSizeF units = m_units;
    for (const SControl& c : m_order) {
        const SControlTemplate& t = *c.pTmpl;
        const QString strText = ToEditText(FromTemplateText(t.pszText));
        if (strText.isEmpty() || t.cx <= 0)
            continue;
        qreal dNeed = 0;
        switch (t.kind) {
        case EControlKind::Static:
            for (const QString& strLine : strText.split(QLatin1Char('\n')))
                dNeed = qMax(dNeed, fm.horizontalAdvance(strLine) + 1);
            break;
        case EControlKind::PushButton:
        case EControlKind::DefPushButton:
            dNeed = fm.horizontalAdvance(WithoutMnemonics(strText)) + 8;
            break;
        case EControlKind::CheckBox:
        case EControlKind::RadioButton:
            dNeed = c.pWidget->sizeHint().width();
            break;
        case EControlKind::GroupBox:
            dNeed = fm.horizontalAdvance(WithoutMnemonics(strText)) + 16;
            break;
        default:
            break;
        }
        const qreal dHave = t.cx * units.width() / 4.0;
        if (dNeed > dHave)
            dScale = qMax(dScale, dNeed / dHave);
    }
    return QSizeF(units.width() * qMin(dScale, 3.0), units.height());
}

void CDialogBase::PlaceControls() {
    const QRect rcClient = MapDialogRect(QRect(0, 0, m_tmpl.cx, m_tmpl.cy));
    m_pClient->setFixedSize(rcClient.size());
    for (const SControl& c : m_order) {
        if (!c.pWidget)
            continue;
        const SControlTemplate& t = *c.pTmpl;
        c.pWidget->setGeometry(MapDialogRect(QRect(t.x, t.y, t.cx, t.cy)));
    }
}

void CDialogBase::ResetToTemplate() {
    ++m_nSilent;
    for (const SControl& c : m_order) {
        QWidget* p = c.pWidget;
        if (!p)
            continue;
        const SControlTemplate& t = *c.pTmpl;
        p->setEnabled(!(t.nStyle & CS_DISABLED));
        p->setHidden(t.nStyle & CS_HIDDEN);
        if (auto* pButton = qobject_cast<QPushButton*>(p))
            pButton->setDefault(t.kind == EControlKind::DefPushButton);
        if (auto* pEdit = qobject_cast<QLineEdit*>(p)) {
            pEdit->setReadOnly(t.nStyle & CS_READONLY);
            pEdit->setEchoMode((t.nStyle & CS_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
            pEdit->setText(FromTemplateText(t.pszText));
        } else if (auto* pText = qobject_cast<QPlainTextEdit*>(p)) {
            pText->setReadOnly(t.nStyle & CS_READONLY);
            pText->setPlainText(ToEditText(FromTemplateText(t.pszText)));
        }
    }
    for (QButtonGroup* pGroup : m_radioGroups) {
        pGroup->setExclusive(false);
        for (QAbstractButton* pButton : pGroup->buttons())
            pButton->setChecked(false);
        pGroup->setExclusive(true);
    }
    for (const SControl& c : m_order)
        if (auto* pCheck = qobject_cast<QCheckBox*>(c.pWidget.data()))
            pCheck->setCheckState(Qt::Unchecked);
    --m_nSilent;
}

void CDialogBase::UpdateTabOrder() {
    QWidget* pPrev = nullptr;
    for (const SControl& c : m_order) {
        QWidget* p = c.pWidget;
        if (!p || p->focusPolicy() == Qt::NoFocus)
            continue;
        if (pPrev)
            QWidget::setTabOrder(pPrev, p);
        pPrev = p;
    }
}

QWidget* CDialogBase::GetDlgItem(int nId) const {
    auto it = m_controls.find(nId);
    return it != m_controls.end() ? it->second.data() : nullptr;
}

int CDialogBase::GetDlgCtrlId(const QWidget* pWidget) {
    if (!pWidget)
        return 0;
    const QVariant v = pWidget->property(kCtrlIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

QWidget* CDialogBase::ReplaceControl(int nId, QWidget* pNew) {
    QWidget* pOld = GetDlgItem(nId);
    if (!pOld || !pNew || pOld == pNew)
        return pNew;
    pNew->setParent(m_pClient);
    pNew->setGeometry(pOld->geometry());
    pNew->setEnabled(pOld->isEnabled());
    pNew->setProperty(kCtrlIdProperty, nId);
    pNew->setObjectName(pOld->objectName());
    pNew->stackUnder(pOld);
    pNew->setHidden(pOld->isHidden());
    for (SControl& c : m_order)
        if (c.pWidget == pOld)
            c.pWidget = pNew;
    m_controls[nId] = pNew;
    WireControl(nId, pNew);
    delete pOld;
    UpdateTabOrder();
    return pNew;
}

void CDialogBase::FocusFirstTabStop() {
    for (const SControl& c : m_order) {
        QWidget* p = c.pWidget;
        if (p && !p->isHidden() && p->isEnabled() && (p->focusPolicy() & Qt::TabFocus)) {
            p->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CDialogBase::GotoDlgCtrl(int nId) {
    QWidget* p = GetDlgItem(nId);
    if (!p)
        return;
    p->setFocus(Qt::OtherFocusReason);
    if (auto* pEdit = qobject_cast<QLineEdit*>(p))
        pEdit->selectAll();
}

QString CDialogBase::GetDlgItemText(int nId) const {
    QWidget* p = GetDlgItem(nId);
    if (auto* pEdit = qobject_cast<QLineEdit*>(p))
        return pEdit->text();
    if (auto* pText = qobject_cast<QPlainTextEdit*>(p))
        return FromEditText(pText->toPlainText());
    if (auto* pButton = qobject_cast<QAbstractButton*>(p))
        return pButton->text();
    if (auto* pLabel = qobject_cast<QLabel*>(p))
        return pLabel->text();
    if (auto* pGroup = qobject_cast<QGroupBox*>(p))
        return pGroup->title();
    return QString();
}

void CDialogBase::SetDlgItemText(int nId, const QString& str) {
    QWidget* p = GetDlgItem(nId);
    ++m_nSilent;
    if (auto* pEdit = qobject_cast<QLineEdit*>(p)) {
        if (pEdit->text() != str)
            pEdit->setText(str);
    } else if (auto* pText = qobject_cast<QPlainTextEdit*>(p)) {
        const QString strNew = ToEditText(str);
        if (pText->toPlainText() != strNew)
            pText->setPlainText(strNew);
    } else if (auto* pButton = qobject_cast<QAbstractButton*>(p)) {
        pButton->setText(str);
    } else if (auto* pLabel = qobject_cast<QLabel*>(p)) {
        pLabel->setText(ToEditText(str));
    } else if (auto* pGroup = qobject_cast<QGroupBox*>(p)) {
        pGroup->setTitle(str);
    }
    --m_nSilent;
}

int CDialogBase::IsDlgButtonChecked(int nId) const {
    QWidget* p = GetDlgItem(nId);
    if (auto* pCheck = qobject_cast<QCheckBox*>(p)) {
        switch (pCheck->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
        }
    }
    if (auto* pButton = qobject_cast<QAbstractButton*>(p))
        return pButton->isChecked() ? 1 : 0;
    return 0;
}

void CDialogBase::CheckDlgButton(int nId, int nCheck) {
    QWidget* p = GetDlgItem(nId);
    if (auto* pCheck = qobject_cast<QCheckBox*>(p)) {
        if (nCheck == 2)
            pCheck->setTristate(true);
        pCheck->setCheckState(nCheck == 1   ? Qt::Checked
                              : nCheck == 2 ? Qt::PartiallyChecked
                                            : Qt::Unchecked);
    } else if (auto* pRadio = qobject_cast<QRadioButton*>(p)) {
        // An exclusive group refuses to clear its checked button; the program may.
        QButtonGroup* pGroup = pRadio->group();
        if (pGroup)
            pGroup->setExclusive(false);
        if (nCheck != 0 && pGroup)
            for (QAbstractButton* pOther : pGroup->buttons())
                if (pOther != pRadio)
                    pOther->setChecked(false);
        pRadio->setChecked(nCheck != 0);
        if (pGroup)
            pGroup->setExclusive(true);
    } else if (auto* pButton = qobject_cast<QAbstractButton*>(p)) {
        if (pButton->isCheckable())
            pButton->setChecked(nCheck != 0);
    }
}

void CDialogBase::EnableItem(int nId, bool bEnable) {
    if (QWidget* p = GetDlgItem(nId))
        p->setEnabled(bEnable);
}

bool CDialogBase::IsItemEnabled(int nId) const {
    QWidget* p = GetDlgItem(nId);
    return p && p->isEnabledTo(m_pClient);
}

void CDialogBase::ShowItem(int nId, bool bShow) {
    if (QWidget* p = GetDlgItem(nId))
        p->setHidden(!bShow);
}

bool CDialogBase::IsItemVisible(int nId) const {
    QWidget* p = GetDlgItem(nId);
    return p && !p->isHidden();
}

void CDialogBase::SetItemReadOnly(int nId, bool bReadOnly) {
    QWidget* p = GetDlgItem(nId);
    if (auto* pEdit = qobject_cast<QLineEdit*>(p))
        pEdit->setReadOnly(bReadOnly);
    if (auto* pText = qobject_cast<QPlainTextEdit*>(p))
        pText->setReadOnly(bReadOnly);
}

bool CDialogBase::IsItemReadOnly(int nId) const {
    QWidget* p = GetDlgItem(nId);
    if (auto* pEdit = qobject_cast<QLineEdit*>(p))
        return pEdit->isReadOnly();
    if (auto* pText = qobject_cast<QPlainTextEdit*>(p))
        return pText->isReadOnly();
    return false;
}

void CDialogBase::SetPasswordChar(int nId, bool bMasked) {
    if (auto* pEdit = GetItem<QLineEdit>(nId))
        pEdit->setEchoMode(bMasked ? QLineEdit::Password : QLineEdit::Normal);
}

int CDialogBase::GetDefaultButton() const {
    for (const SControl& c : m_order)
        if (auto* pButton = qobject_cast<QPushButton*>(c.pWidget.data()))
            if (pButton->isDefault())
                return GetDlgCtrlId(pButton);
    return 0;
}

int CDialogBase::DoModal() {
    if (m_bInModal)
        return -1; // already running
    m_bInModal = true;
    m_bEnded = false;
    m_nEndResult = 0;
    if (m_nRuns++ > 0) {
        // Each run starts from the template, as a window created anew would.
        ResetToTemplate();
        if (m_bHasMenu)
            BuildMenuBar(m_menu);
    }
    // As on the original platform, a dialog that leaves the focus to the system gets it in
    // its first enabled, visible control that takes the focus from the keyboard.
    if (OnInitDialog() && !m_bEnded)
        FocusFirstTabStop();
    if (!m_bEnded) {
        if (HasModalHandler()) {
            show();
            const int nResult = RunModalHandler(*this);
            if (!m_bEnded)
                m_nEndResult = nResult;
        } else if (HeadlessFallbackActive()) {
            m_nEndResult = NoteUnanswered(
                QStringLiteral("dialog %1 \"%2\"").arg(TemplateId()).arg(windowTitle()), IDCANCEL);
        } else {
            PrepareModalRun(this);
            show();
            QEventLoop loop;
            m_pLoop = &loop;
            if (!m_bEnded)
                loop.exec(QEventLoop::DialogExec);
            m_pLoop = nullptr;
        }
    }
    hide();
    m_bInModal = false;
    m_bEnded = true;
    return m_nEndResult;
}

void CDialogBase::EndDialog(int nResult) {
    m_bEnded = true;
    m_nEndResult = nResult;
    setResult(nResult);
    hide();
    if (m_pLoop)
        m_pLoop->exit(nResult);
}

bool CDialogBase::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialogBase::DoDataExchange(CDataExchange&) {}

void CDialogBase::OnOK() {
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialogBase::OnCancel() {
    EndDialog(IDCANCEL);
}

bool CDialogBase::OnSysClose() {
    OnCancel();
    return true;
}

bool CDialogBase::UpdateData(bool bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    ++m_nSilent;
    bool bOk = true;
    try {
        DoDataExchange(dx);
    } catch (const SDataExchangeFailure&) {
        bOk = false;
    }
    --m_nSilent;
    return bOk;
}

void CDialogBase::OnCommand(int nId, std::function<void()> handler) {
    m_commands[nId] = std::move(handler);
}

void CDialogBase::OnEditChange(int nId, std::function<void()> handler) {
    m_editChanges[nId] = std::move(handler);
}

void CDialogBase::NotifyEditChange(int nId) {
    auto it = m_editChanges.find(nId);
    if (it == m_editChanges.end())
        return;
    std::function<void()> handler = it->second; // the handler may rewire the table
    handler();
}

bool CDialogBase::SendCommand(int nId) {
    auto it = m_commands.find(nId);
    if (it != m_commands.end()) {
        std::function<void()> handler = it->second;
        handler();
        return true;
    }
    if (nId == IDOK) {
        OnOK();
        return true;
    }
    if (nId == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

bool CDialogBase::ChooseMenuCommand(int nCommand) {
    QAction* pAction = FindMenuAction(nCommand);
    if (!pAction || !pAction->isEnabled())
        return false;
    pAction->trigger();
    return true;
}

void CDialogBase::BuildMenuBar(const SMenuTemplate& menu) {
    if (&menu != &m_menu)
        m_menu = menu; // a copy, so the caller's template may go away
    m_bHasMenu = true;
    if (!m_pMenuBar) {
        m_pMenuBar = new QMenuBar(this);
        m_pMenuBar->setNativeMenuBar(false); // part of the window, as the template lays it out
        layout()->setMenuBar(m_pMenuBar);
    }
    m_pMenuBar->clear();
    m_menuActions.clear();
    AddMenuItems(nullptr, m_menu.items, true);
}

void CDialogBase::SetMenu(const SMenuTemplate& menu) {
    BuildMenuBar(menu);
}

void CDialogBase::AddMenuItems(QMenu* pMenu, const std::vector<SMenuItem>& items, bool bMenuBar) {
    for (const SMenuItem& item : items) {
        const QString strText = FromTemplateText(item.pszText);
        if (!item.children.empty() || (item.nCommand == 0 && item.pszText)) {
            QMenu* pSub = pMenu ? pMenu->addMenu(strText) : m_pMenuBar->addMenu(strText);
            pSub->setEnabled(!item.bGrayed);
            AddMenuItems(pSub, item.children, bMenuBar);
            continue;
        }
        if (!pMenu)
            continue;
        if (item.nCommand == 0) {
            pMenu->addSeparator();
            continue;
        }
        QAction* pAction = pMenu->addAction(strText);
        pAction->setData(item.nCommand);
        pAction->setEnabled(!item.bGrayed);
        const int nCommand = item.nCommand;
        connect(pAction, &QAction::triggered, this, [this, nCommand]() { SendCommand(nCommand); });
        if (bMenuBar)
            m_menuActions.emplace(nCommand, pAction);
    }
}

void CDialogBase::EnableMenuItem(int nCommand, bool bEnable) {
    auto range = m_menuActions.equal_range(nCommand);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second)
            it->second->setEnabled(bEnable);
}

bool CDialogBase::IsMenuItemEnabled(int nCommand) const {
    QAction* pAction = FindMenuAction(nCommand);
    return pAction && pAction->isEnabled();
}

QAction* CDialogBase::FindMenuAction(int nCommand) const {
    auto it = m_menuActions.find(nCommand);
    return it != m_menuActions.end() ? it->second.data() : nullptr;
}

QMenu* CDialogBase::CreatePopupMenu(int nMenuId, int nPopupIndex, QWidget* pParent) {
    const SMenuTemplate* pMenu = LookupMenuTemplate(nMenuId);
    return pMenu ? CreatePopupMenu(*pMenu, nPopupIndex, pParent) : nullptr;
}

QMenu* CDialogBase::CreatePopupMenu(const SMenuTemplate& menu, int nPopupIndex, QWidget* pParent) {
    if (nPopupIndex < 0 || nPopupIndex >= int(menu.items.size()))
        return nullptr;
    const SMenuItem& popup = menu.items[size_t(nPopupIndex)];
    auto* pMenu = new QMenu(FromTemplateText(popup.pszText), pParent ? pParent : this);
    pMenu->setFont(DialogFont());
    AddMenuItems(pMenu, popup.children, false);
    return pMenu;
}

void TrackPopupMenu(QMenu* pMenu, const QPoint& ptScreen) {
    if (!pMenu)
        return;
    if (HasPopupMenuHandler()) {
        RunPopupMenuHandler(*pMenu, ptScreen);
        return;
    }
    if (HeadlessFallbackActive()) {
        NoteUnanswered(QStringLiteral("popup menu \"%1\"").arg(pMenu->title()), 0);
        return;
    }
    pMenu->exec(ptScreen);
}

void CDialogBase::keyPressEvent(QKeyEvent* pEvent) {
    if (pEvent->modifiers() & ~(Qt::KeypadModifier)) {
        QDialog::keyPressEvent(pEvent);
        return;
    }
    switch (pEvent->key()) {
    case Qt::Key_Escape:
        SendCommand(IDCANCEL);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The focused push button (unless it takes no Enter, autoDefault off), else the
        // default button, else OK; a disabled one takes nothing.
        int nId = 0;
        if (auto* pFocus = qobject_cast<QPushButton*>(focusWidget());
            pFocus && pFocus->autoDefault() && GetDlgCtrlId(pFocus) > 0)
            nId = GetDlgCtrlId(pFocus);
        if (nId == 0)
            nId = GetDefaultButton();
        if (nId == 0)
            nId = IDOK;
        if (QWidget* p = GetDlgItem(nId); p && !p->isEnabledTo(m_pClient))
            return;
        SendCommand(nId);
        return;
    }
    default:
        QDialog::keyPressEvent(pEvent);
    }
}

void CDialogBase::closeEvent(QCloseEvent* pEvent) {
    // The window stays unless OnSysClose ends or hides it.
    pEvent->ignore();
    if (!m_tmpl.bSysMenu)
        return; // no system menu, no close box, whatever the window manager draws
    if (!OnSysClose())
        pEvent->accept();
}

void CDialogBase::accept() {
    SendCommand(IDOK);
}

void CDialogBase::reject() {
    SendCommand(IDCANCEL);
}

void CDialogBase::done(int nResult) {
    EndDialog(nResult);
}
