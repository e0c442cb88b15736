// CDialogBase, layout: dialog units to pixels, the units that fit the stand-in font, the
// controls placed, reset to their template, and the tab order.
#include "framework/dialogbase.h"
#include "framework/dialogbaseparts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

using namespace DialogBaseParts;

QFont CDialogBase::DialogFont() {
    // 9 points rather than 8: kanji at 8 points are hard to read on most screens.
    QFont font(QStringLiteral("Noto Sans CJK JP"), 9);
    // The hint and the family list are fallbacks, tried when the preferred font is not installed.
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
    // The 52 letters are measured as one string and averaged, then rounded up: an average of 6.3
    // gives a unit of 7 pixels.
    const qreal cx = fm.horizontalAdvance(
                         QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                     52.0;
    return QSizeF(std::ceil(cx), std::ceil(fm.height()));
}

// Both edges are rounded and the size is their difference, so neighbours meet without gaps. With a
// unit width of 7, x = 3 and cx = 3 give edges 5 and 11, thus 6 pixels, and a control at x = 6
// starts at 11. Rounding the width alone would give 5.
QRect CDialogBase::MapDialogRect(const QRect& rc) const {
    const auto mapX = [this](int n) { return int(std::lround(n * m_units.width() / 4.0)); };
    const auto mapY = [this](int n) { return int(std::lround(n * m_units.height() / 8.0)); };
    const int nLeft = mapX(rc.x()), nTop = mapY(rc.y());
    return QRect(nLeft, nTop, mapX(rc.x() + rc.width()) - nLeft, mapY(rc.y() + rc.height()) - nTop);
}

// Needs the font's units already in m_units and the controls already created, as Build arranges.
// One factor serves the whole dialog, so the proportions between controls stay as the template has
// them; heights are not scaled.
QSizeF CDialogBase::UnitsToFit() const {
    // Glyphs of the stand-in font are wider than the original's, Japanese ones most of all;
    // widen the horizontal unit until the widest text fits its control.
    const QFontMetricsF fm(font());
    qreal dScale = 1.0;
    const QSizeF units = m_units;
    for (const SControl& c : m_order) {
        const SControlTemplate& t = *c.pTmpl;
        const QString strText = ToEditText(FromTemplateText(t.pszText));
        // Controls without width are skipped, which also keeps the division below from dividing by
        // zero.
        if (strText.isEmpty() || t.cx <= 0)
            continue;
        qreal dNeed = 0;
        switch (t.kind) {
        case EControlKind::Static:
            // Each line is measured by itself, so a label is widened for its longest line rather
            // than for the whole text.
            for (const QString& strLine : strText.split(QLatin1Char('\n')))
                dNeed = qMax(dNeed, fm.horizontalAdvance(strLine) + 1);
            break;
        case EControlKind::PushButton:
        case EControlKind::DefPushButton:
            dNeed = fm.horizontalAdvance(WithoutMnemonics(strText)) + 8;
            break;
        case EControlKind::CheckBox:
        case EControlKind::RadioButton:
            // The size hint includes the indicator and its gap, which the text width alone would
            // miss.
            dNeed = c.pWidget->sizeHint().width();
            break;
        case EControlKind::GroupBox:
            dNeed = fm.horizontalAdvance(WithoutMnemonics(strText)) + 16;
            break;
        // Other kinds keep a need of 0 and so never widen the dialog.
        default:
            break;
        }
        // With cx = 50 and a unit width of 7 there are 87.5 pixels; a text needing 105 gives a
        // factor of 1.2 and a unit width of 8.4.
        const qreal dHave = t.cx * units.width() / 4.0;
        if (dNeed > dHave)
            dScale = qMax(dScale, dNeed / dHave);
    }
    // The cap keeps one very long text from stretching the dialog beyond three times its width;
    // such a text may still not fit.
    return QSizeF(units.width() * qMin(dScale, 3.0), units.height());
}

void CDialogBase::PlaceControls() {
    const QRect rcClient = MapDialogRect(QRect(0, 0, m_tmpl.cx, m_tmpl.cy));
    // The window follows this size, because the layout set up in Build has the SetFixedSize
    // constraint.
    m_pClient->setFixedSize(rcClient.size());
    for (const SControl& c : m_order) {
        if (!c.pWidget)
            continue;
        const SControlTemplate& t = *c.pTmpl;
        c.pWidget->setGeometry(MapDialogRect(QRect(t.x, t.y, t.cx, t.cy)));
    }
}

// Restores enabling, visibility, the default button, edit contents and checks. Captions of
// buttons, labels and group boxes are left alone, so a text the program gave them stays. Geometry
// is not touched either.
void CDialogBase::ResetToTemplate() {
    // Refilling multi-line edits would otherwise run the edit-change handlers.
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
    // An exclusive group refuses to clear its checked button, so exclusivity is lifted meanwhile.
    // Every group ends without a choice; a dialog that wants one has to check it afterwards.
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

// Links each focusable control to the one before it in template order. The pairs must be set from
// first to last, since each call places its second widget right after its first. Labels and frames
// that take no focus are passed over.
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
