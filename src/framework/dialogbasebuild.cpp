// CDialogBase, building from a template: the window, its controls, their wiring and the
// radio groups.
#include "framework/dialogbase.h"
#include "framework/dialogbaseparts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>

#include "framework/windowstyle.h"

using namespace DialogBaseParts;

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
    case EControlKind::ListBox: {
        auto* p = new QListView(m_pClient);
        p->setUniformItemSizes(true);
        p->setEditTriggers(QAbstractItemView::NoEditTriggers);
        p->setSelectionMode(QAbstractItemView::SingleSelection);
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
