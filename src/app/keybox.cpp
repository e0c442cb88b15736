#include "app/keybox.h"

#include "framework/dialogbase.h"
#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <utility>

#ifdef QUILLET_HAVE_XCB
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#endif

namespace {

CKeyBox::CapsLockQuery& QueryOverride() {
    static CKeyBox::CapsLockQuery query;
    return query;
}

#ifdef QUILLET_HAVE_XCB
// The core protocol's pointer query carries the keyboard's modifier state, the lock
// included; XKB is not needed for it.
std::optional<bool> X11CapsLock() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return std::nullopt;
    }
    auto* pX11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* pConn = pX11 ? pX11->connection() : nullptr;
    if (pConn == nullptr) {
        return std::nullopt;
    }
    const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(pConn)).data;
    if (pScreen == nullptr) {
        return std::nullopt;
    }
    xcb_query_pointer_reply_t* pReply =
        xcb_query_pointer_reply(pConn, xcb_query_pointer(pConn, pScreen->root), nullptr);
    if (pReply == nullptr) {
        return std::nullopt;
    }
    const bool bLock = (pReply->mask & XCB_MOD_MASK_LOCK) != 0;
    free(pReply);
    return bLock;
}
#endif

} // namespace

std::optional<bool> CKeyBox::QueryCapsLock() {
    if (QueryOverride()) {
        return QueryOverride()();
    }
#ifdef QUILLET_HAVE_XCB
    return X11CapsLock();
#else
    return std::nullopt;
#endif
}

void CKeyBox::SetCapsLockQuery(CapsLockQuery query) {
    QueryOverride() = std::move(query);
}

CKeyBox::CKeyBox(QLineEdit* pEdit) : QObject(pEdit), m_pEdit(pEdit) {
    pEdit->installEventFilter(this);
}

CKeyBox* CKeyBox::Attach(QLineEdit* pEdit) {
    if (pEdit == nullptr) {
        return nullptr;
    }
    // Set at every run: the edit's echo mode and read-only state, which a run sets again
    // from the template, turn the input method back on.
    pEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    pEdit->setInputMethodHints(pEdit->inputMethodHints() | Qt::ImhSensitiveData |
                               Qt::ImhNoPredictiveText | Qt::ImhLatinOnly | Qt::ImhNoAutoUppercase |
                               Qt::ImhHiddenText);
    if (auto* pBox = pEdit->findChild<CKeyBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        return pBox;
    }
    return new CKeyBox(pEdit);
}

void CKeyBox::AttachAll(CDialogBase& dlg, std::initializer_list<int> ids) {
    for (const int nId : ids) {
        Attach(dlg.GetItem<QLineEdit>(nId));
    }
}

bool CKeyBox::eventFilter(QObject* pObject, QEvent* pEvent) {
    if (pObject != m_pEdit) {
        if (pEvent->type() == QEvent::Move && m_pHint != nullptr && m_pHint->isVisible()) {
            PlaceHint(); // the dialog moved: the hint follows its box
        }
        return false;
    }
    switch (pEvent->type()) {
    case QEvent::InputMethodQuery: {
        // The line edit answers "enabled" whatever its attribute says; the platform's input
        // method asks this before it takes the keys, so the box answers it itself.
        auto& query = *static_cast<QInputMethodQueryEvent*>(pEvent);
        if (!query.queries().testFlag(Qt::ImEnabled)) {
            break;
        }
        const Qt::InputMethodQueries others =
            query.queries() & ~Qt::InputMethodQueries(Qt::ImEnabled);
        if (others != Qt::InputMethodQueries()) {
            QInputMethodQueryEvent rest(others);
            QCoreApplication::sendEvent(m_pEdit, &rest);
            for (unsigned nBit = 0; nBit < 32; ++nBit) {
                const auto q = static_cast<Qt::InputMethodQuery>(1u << nBit);
                if (others.testFlag(q)) {
                    query.setValue(q, rest.value(q));
                }
            }
        }
        query.setValue(Qt::ImEnabled, false);
        query.accept();
        return true;
    }
    case QEvent::InputMethod:
        // An input method that composes all the same (one that ignores the edit's wish) is
        // not let in: what it would commit is not what the keys say.
        return true;
    case QEvent::FocusIn:
        if (const std::optional<bool> bSystem = QueryCapsLock()) {
            m_bCapsLock = bSystem;
        }
        UpdateHint();
        break;
    case QEvent::KeyPress:
        OnKeyPress(*static_cast<QKeyEvent*>(pEvent));
        break;
    case QEvent::KeyRelease:
        // The Caps Lock key's own press may be seen before the server has turned the lock.
        if (const std::optional<bool> bSystem = QueryCapsLock()) {
            m_bCapsLock = bSystem;
            UpdateHint();
        }
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        if (m_pHint != nullptr) {
            m_pHint->hide();
        }
        break;
    default:
        break;
    }
    return false;
}

void CKeyBox::OnKeyPress(const QKeyEvent& event) {
    if (const std::optional<bool> bSystem = QueryCapsLock()) {
        m_bCapsLock = bSystem;
    } else if (event.key() == Qt::Key_CapsLock) {
        if (m_bCapsLock) {
            m_bCapsLock = !*m_bCapsLock;
        }
    } else if (event.text().size() == 1) {
        // A letter with two cases tells: upper case without Shift, or lower case with it,
        // is typed with Caps Lock on.
        const QChar ch = event.text().front();
        if (ch.isLetter() && ch.toUpper() != ch.toLower()) {
            const bool bShift = event.modifiers().testFlag(Qt::ShiftModifier);
            m_bCapsLock = ch.isUpper() != bShift;
        }
    }
    UpdateHint();
}

void CKeyBox::UpdateHint() {
    const bool bShow = m_bCapsLock.value_or(false) && m_pEdit->hasFocus() && m_pEdit->isVisible();
    if (!bShow) {
        if (m_pHint != nullptr) {
            m_pHint->hide();
        }
        return;
    }
    if (m_pHint == nullptr) {
        // A window of its own, as a balloon is: over whatever lies under the box, in no
        // control's place, and never taking the focus from the box.
        m_pHint = new QLabel(LoadString(IDS_KEY_CAPSLOCK_ON), m_pEdit,
                             Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        m_pHint->setObjectName(QLatin1String(kHintName));
        m_pHint->setAttribute(Qt::WA_ShowWithoutActivating);
        m_pHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pHint->setPalette(QToolTip::palette());
        m_pHint->setFont(QToolTip::font());
        m_pHint->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_pHint->setMargin(3);
        m_pHint->setTextFormat(Qt::PlainText);
        m_pEdit->window()->installEventFilter(this);
    }
    PlaceHint();
    m_pHint->show();
}

void CKeyBox::PlaceHint() {
    m_pHint->adjustSize();
    m_pHint->move(m_pEdit->mapToGlobal(QPoint(0, m_pEdit->height() + 2)));
}
