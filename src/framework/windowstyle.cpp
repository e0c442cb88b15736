#include "framework/windowstyle.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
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
    if (pWidget->windowHandle()->isVisible()) { // mapped, not merely about to be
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

// Qt writes its own hints whenever it creates the native window or changes its flags;
// these replace them.
void WriteMotifHints(QWidget* pWidget, const SMotifHints& hints) {
    xcb_connection_t* pConn = X11Connection();
    if (!pConn || !pWidget->windowHandle())
        return;
    const xcb_atom_t atom = Atom(pConn, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return;
    const uint32_t values[5] = {hints.nFlags, hints.nFunctions, hints.nDecorations, 0, 0};
    xcb_change_property(pConn, XCB_PROP_MODE_REPLACE, xcb_window_t(pWidget->winId()), atom, atom,
                        32, 5, values);
    xcb_flush(pConn);
}
#else
void ApplySkipTaskbar(QWidget*, bool) {}
void WriteMotifHints(QWidget*, const SMotifHints&) {}
#endif

const char* const kFrameKeeperName = "frameKeeper";

// Keeps a window's frame as its template asks for it.
class CFrameKeeper : public QObject {
public:
    explicit CFrameKeeper(QWidget* pWidget) : QObject(pWidget) {
        setObjectName(QString::fromLatin1(kFrameKeeperName));
    }
    void Apply(QWidget* pWidget) const {
        if (pWidget->isWindow() && pWidget->testAttribute(Qt::WA_WState_Created))
            WriteMotifHints(pWidget, MotifHintsFor(pWidget->windowFlags()));
    }
    bool eventFilter(QObject* pObject, QEvent* pEvent) override {
        auto* pWidget = static_cast<QWidget*>(pObject);
        switch (pEvent->type()) {
        case QEvent::Show: // before the window is mapped: the manager reads the hints then
        case QEvent::WinIdChange:
            Apply(pWidget);
            break;
        case QEvent::WindowStateChange:
            // Without a minimize box a window cannot be minimized; one that the window
            // manager minimized anyway comes back at once, as it might have no taskbar
            // button to come back from.
            if (!(pWidget->windowFlags() & Qt::WindowMinimizeButtonHint) &&
                (pWidget->windowState() & Qt::WindowMinimized)) {
                QPointer<QWidget> pGuard(pWidget);
                QTimer::singleShot(0, pWidget, [pGuard]() {
                    if (pGuard && pGuard->isVisible() &&
                        (pGuard->windowState() & Qt::WindowMinimized))
                        pGuard->setWindowState(pGuard->windowState() & ~Qt::WindowMinimized);
                });
            }
            break;
        default:
            break;
        }
        return false;
    }
};

CFrameKeeper* FrameKeeperOf(const QWidget* pWidget) {
    return pWidget->findChild<CFrameKeeper*>(QString::fromLatin1(kFrameKeeperName),
                                             Qt::FindDirectChildrenOnly);
}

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
    if (const CFrameKeeper* pKeeper = FrameKeeperOf(pWidget))
        pKeeper->Apply(pWidget); // Qt has just written its own hints again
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

Qt::WindowFlags FrameFlags(bool bSysMenu) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (bSysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

SMotifHints MotifHintsFor(Qt::WindowFlags flags) {
    SMotifHints hints;
    hints.nFlags = SMotifHints::kFunctions | SMotifHints::kDecorations;
    if (flags & Qt::FramelessWindowHint)
        return hints; // no functions, no decorations
    hints.nFunctions = SMotifHints::kFuncMove;
    hints.nDecorations = SMotifHints::kDecorBorder;
    if (flags & Qt::WindowTitleHint)
        hints.nDecorations |= SMotifHints::kDecorTitle;
    if (flags & Qt::WindowSystemMenuHint)
        hints.nDecorations |= SMotifHints::kDecorMenu;
    if (flags & Qt::WindowCloseButtonHint)
        hints.nFunctions |= SMotifHints::kFuncClose;
    if (flags & Qt::WindowMinimizeButtonHint) {
        hints.nFunctions |= SMotifHints::kFuncMinimize;
        hints.nDecorations |= SMotifHints::kDecorMinimize;
    }
    if (flags & Qt::WindowMaximizeButtonHint) {
        // Only a window that can grow has a maximize box.
        hints.nFunctions |= SMotifHints::kFuncMaximize | SMotifHints::kFuncResize;
        hints.nDecorations |= SMotifHints::kDecorMaximize | SMotifHints::kDecorResizeHandle;
    }
    return hints;
}

void SetFrameStyle(QWidget* pWidget, Qt::WindowFlags flags) {
    if (!pWidget)
        return;
    pWidget->setWindowFlags(flags);
    CFrameKeeper* pKeeper = FrameKeeperOf(pWidget);
    if (!pKeeper) {
        pKeeper = new CFrameKeeper(pWidget);
        pWidget->installEventFilter(pKeeper);
    }
    pKeeper->Apply(pWidget);
}

QWidget* DefaultModalOwner(const QWidget* pExcept) {
    const auto usable = [pExcept](QWidget* p) {
        return p && p != pExcept && p->isVisible() && p->windowHandle();
    };
    QWidget* pOwner = QApplication::activeModalWidget();
    if (usable(pOwner))
        return pOwner->window();
    pOwner = QApplication::activeWindow();
    if (usable(pOwner))
        return pOwner->window();
    return nullptr;
}

void PrepareModalRun(QWidget* pDialog) {
    if (!pDialog)
        return;
    // Application-modal would block every other window, the notification-area icon's too.
    pDialog->setWindowModality(Qt::WindowModal);
    if (pDialog->parentWidget())
        return; // its parent's window is its owner
    QWidget* pOwner = DefaultModalOwner(pDialog);
    pDialog->winId(); // the native window, to hang the owner on
    if (QWindow* pWindow = pDialog->windowHandle())
        pWindow->setTransientParent(pOwner ? pOwner->windowHandle() : nullptr);
}
