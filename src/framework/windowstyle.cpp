#include "framework/windowstyle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#ifdef QUILLET_HAVE_XCB
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#endif

namespace {

const char* const kSkipTaskbarProperty = "quilletSkipTaskbar";

#ifdef QUILLET_HAVE_XCB
xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* pX11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return pX11 ? pX11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* pConn, const char* pszName) {
    xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(
        pConn, xcb_intern_atom(pConn, 0, uint16_t(strlen(pszName)), pszName), nullptr);
    const xcb_atom_t atom = pReply ? pReply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(pReply);
    return atom;
}

xcb_window_t RootOf(xcb_connection_t* pConn, xcb_window_t window) {
    xcb_query_tree_reply_t* pReply =
        xcb_query_tree_reply(pConn, xcb_query_tree(pConn, window), nullptr);
    const xcb_window_t root = pReply ? pReply->root : xcb_window_t(XCB_WINDOW_NONE);
    free(pReply);
    return root;
}

// The window manager owns _NET_WM_STATE of a mapped window: ask it with a client message.
// Before the window is mapped, the property itself is what the manager reads.
void ApplySkipTaskbar(QWidget* pWidget, bool bSkip) {
    xcb_connection_t* pConn = X11Connection();
    if (!pConn || !pWidget->windowHandle())
        return;
    const xcb_window_t window = xcb_window_t(pWidget->winId());
    const xcb_atom_t state = Atom(pConn, "_NET_WM_STATE");
    const xcb_atom_t skip = Atom(pConn, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    if (pWidget->windowHandle()->isVisible()) {  // mapped, not merely about to be
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = state;
        event.data.data32[0] = bSkip ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        event.data.data32[1] = skip;
        event.data.data32[2] = 0;
        event.data.data32[3] = 1; // from a normal application
        xcb_send_event(pConn, 0, RootOf(pConn, window),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        xcb_get_property_reply_t* pReply = xcb_get_property_reply(
            pConn, xcb_get_property(pConn, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
        std::vector<xcb_atom_t> atoms;
        if (pReply && pReply->format == 32) {
            const auto* p = static_cast<const xcb_atom_t*>(xcb_get_property_value(pReply));
            atoms.assign(p, p + xcb_get_property_value_length(pReply) / 4);
        }
        free(pReply);
        std::erase(atoms, skip);
        if (bSkip)
            atoms.push_back(skip);
        xcb_change_property(pConn, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                            uint32_t(atoms.size()), atoms.data());
    }
    xcb_flush(pConn);
}
#else
void ApplySkipTaskbar(QWidget*, bool) {}
#endif

// Window managers drop the state when a window is withdrawn (hidden); set it again each
// time the window is about to be mapped.
class CTaskbarKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Show) {
            auto* pWidget = static_cast<QWidget*>(pObject);
            const QVariant v = pWidget->property(kSkipTaskbarProperty);
            if (v.isValid() && v.toBool())
                ApplySkipTaskbar(pWidget, true);
        }
        return false;
    }
};

} // namespace

void SetStayOnTop(QWidget* pWidget, bool bOnTop) {
    if (!pWidget)
        return;
    const Qt::WindowFlags flags = pWidget->windowFlags();
    if (bool(flags & Qt::WindowStaysOnTopHint) == bOnTop)
        return;
    // setWindowFlag() would re-create the native window (new id, hidden); change the flags
    // of the existing one instead.
    pWidget->overrideWindowFlags(flags ^ Qt::WindowStaysOnTopHint);
    if (QWindow* pWindow = pWidget->windowHandle())
        pWindow->setFlags(pWidget->windowFlags());
}

bool IsStayOnTop(const QWidget* pWidget) {
    return pWidget && (pWidget->windowFlags() & Qt::WindowStaysOnTopHint);
}

void SetTaskbarButton(QWidget* pWidget, bool bShow) {
    if (!pWidget)
        return;
    pWidget->setProperty(kSkipTaskbarProperty, !bShow);
    if (!pWidget->findChild<QObject*>(QStringLiteral("taskbarKeeper"),
                                      Qt::FindDirectChildrenOnly)) {
        auto* pKeeper = new CTaskbarKeeper(pWidget);
        pKeeper->setObjectName(QStringLiteral("taskbarKeeper"));
        pWidget->installEventFilter(pKeeper);
    }
    ApplySkipTaskbar(pWidget, !bShow);
}

bool HasTaskbarButton(const QWidget* pWidget) {
    if (!pWidget)
        return false;
    const QVariant v = pWidget->property(kSkipTaskbarProperty);
    return !v.isValid() || !v.toBool();
}
