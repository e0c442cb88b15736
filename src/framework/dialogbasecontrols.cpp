// CDialogBase, control access by id: texts, checks, enabled, visible, read-only, focus.
#include "framework/dialogbase.h"
#include "framework/dialogbaseparts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace DialogBaseParts;

// Where ids repeat, the first control of the template is the one found; IDC_STATIC controls are
// never entered in the map. A widget deleted elsewhere reads as null through its QPointer.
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

// With nothing to replace, pNew comes back untouched and is not adopted by the dialog. Otherwise
// the old widget must live until its state has been copied, and the tab order is rebuilt last,
// once m_order names the new one.
QWidget* CDialogBase::ReplaceControl(int nId, QWidget* pNew) {
    QWidget* pOld = GetDlgItem(nId);
    if (!pOld || !pNew || pOld == pNew)
        return pNew;
    pNew->setParent(m_pClient);
    pNew->setGeometry(pOld->geometry());
    pNew->setEnabled(pOld->isEnabled());
    pNew->setProperty(kCtrlIdProperty, nId);
    pNew->setObjectName(pOld->objectName());
    // Stacking works only between siblings, so this has to follow setParent. Directly under the
    // old widget, the new one holds its exact place once the old one is gone.
    pNew->stackUnder(pOld);
    // setParent hides a widget, so the show state has to be set explicitly afterwards.
    pNew->setHidden(pOld->isHidden());
    // Only the widget is exchanged; the entry keeps its template, so placing, resetting and tab
    // order treat the new widget like the old.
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
        // isHidden looks at the control's own state; isVisible would be false for every control
        // until the dialog itself is shown.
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

// The casts give null for a null widget, so an unknown id falls through to the empty string, as
// does a control kind without text.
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
    // A multi-line edit signals program changes too, and WireControl's handler stays quiet while
    // this counter is above zero. Line edits don't need it, because textEdited fires only for the
    // user. A counter, unlike a flag, survives nested calls.
    ++m_nSilent;
    if (auto* pEdit = qobject_cast<QLineEdit*>(p)) {
        // Setting an equal text again would still move the cursor and drop the undo history.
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
    // Check boxes come before the general button case, since isChecked cannot tell the
    // indeterminate state from the checked one.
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
        // Nothing here turns the third state off again, so after a 2 the user's clicks step
        // through all three states.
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
        // With exclusivity off, Qt no longer clears the others. If A is checked and B gets 1, A is
        // cleared here and B is set below. setChecked emits no clicked signal, so no command runs.
        if (nCheck != 0 && pGroup)
            for (QAbstractButton* pOther : pGroup->buttons())
                if (pOther != pRadio)
                    pOther->setChecked(false);
        pRadio->setChecked(nCheck != 0);
        // Turning exclusivity back on changes no check, so a group whose button was cleared stays
        // without a choice.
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
    // Asks only up to the client area, so a disabled dialog does not make its controls count as
    // disabled.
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

// Only the two edit kinds have this state; other controls and unknown ids are ignored here and
// read as false in IsItemReadOnly.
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
    // Only the display changes: GetDlgItemText still returns the real text of a masked edit.
    if (auto* pEdit = GetItem<QLineEdit>(nId))
        pEdit->setEchoMode(bMasked ? QLineEdit::Password : QLineEdit::Normal);
}

// Searches in template order and also finds buttons whose id is shared or IDC_STATIC, which
// GetDlgItem could miss.
int CDialogBase::GetDefaultButton() const {
    for (const SControl& c : m_order)
        if (auto* pButton = qobject_cast<QPushButton*>(c.pWidget.data()))
            if (pButton->isDefault())
                return GetDlgCtrlId(pButton);
    return 0;
}
