/*
 * Holds one process-wide handler for dialogs and one for popup menus, plus the headless switch and
 * its counter. Nothing here locks, so set and run the hooks on one thread. Check Has...Handler()
 * before Run...Handler(), as calling an empty std::function throws std::bad_function_call.
 */
#include "framework/testhooks.h"

#include <cstdio>

namespace {

// Built on first use, so a hook set during static initialization already finds a constructed
// handler.
ModalHandler& Handler() {
    static ModalHandler handler;
    return handler;
}

PopupMenuHandler& PopupHandler() {
    static PopupMenuHandler handler;
    return handler;
}

bool g_bHeadlessFallback = false;
int g_nUnanswered = 0;

} // namespace

void SetModalHandler(ModalHandler handler) {
    Handler() = std::move(handler);
}

bool HasModalHandler() {
    return bool(Handler());
}

int RunModalHandler(CDialogBase& dlg) {
    // A copy: the handler may replace itself while it runs (nested runs).
    ModalHandler handler = Handler();
    return handler(dlg);
}

void SetPopupMenuHandler(PopupMenuHandler handler) {
    PopupHandler() = std::move(handler);
}

bool HasPopupMenuHandler() {
    return bool(PopupHandler());
}

void RunPopupMenuHandler(QMenu& menu, const QPoint& ptScreen) {
    // Copied so that a SetPopupMenuHandler call from inside the handler cannot destroy the running
    // function.
    PopupMenuHandler handler = PopupHandler();
    handler(menu, ptScreen);
}

void SetHeadlessFallback(bool bOn) {
    g_bHeadlessFallback = bOn;
}

bool HeadlessFallbackActive() {
    return g_bHeadlessFallback;
}

int UnansweredCount() {
    return g_nUnanswered;
}

void SetUnansweredCount(int nCount) {
    g_nUnanswered = nCount;
}

int NoteUnanswered(const QString& strWhat, int nResult) {
    ++g_nUnanswered;
    std::fprintf(stderr, "unanswered %s\n", strWhat.toUtf8().constData());
    return nResult;
}
