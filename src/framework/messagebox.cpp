#include "framework/messagebox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "framework/modalruns.h"
#include "framework/testhooks.h"
#include "framework/windowstyle.h"

namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

QStringList& Recorded() {
    static QStringList list;
    return list;
}

struct SButton {
    QMessageBox::StandardButton button;
    int nResult;
};

std::vector<SButton> ButtonsOf(unsigned nType) {
    switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT},
                {QMessageBox::Retry, IDRETRY},
                {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(unsigned nType) {
    switch (nType & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The answer when the box is closed without a button: Cancel where there is one, else
// the only button (OK); boxes with Yes and No cannot be dismissed that way.
int DismissResult(const std::vector<SButton>& buttons) {
    for (const SButton& b : buttons)
        if (b.nResult == IDCANCEL)
            return IDCANCEL;
    return buttons.size() == 1 ? buttons.front().nResult : 0;
}

// The answer of a box a lock closes: Cancel where there is one, else No, else its first
// button (OK). No does nothing in every box that asks Yes or No.
int LockResult(const std::vector<SButton>& buttons) {
    for (int nResult : {IDCANCEL, IDNO})
        for (const SButton& b : buttons)
            if (b.nResult == nResult)
                return nResult;
    return buttons.front().nResult;
}

} // namespace

QString AppName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

int AfxMessageBox(const QString& strText, unsigned nType, QWidget* pParent) {
    Recorded().append(strText);
    const std::vector<SButton> buttons = ButtonsOf(nType);
    if (Handler()) {
        // A lock while a test's handler answers closes the box all the same.
        const CModalRun run(nullptr, nullptr);
        if (run.IsCancelled())
            return LockResult(buttons); // asked while the runs around it end
        const int nResult = Handler()(strText, nType);
        return run.IsCancelled() ? LockResult(buttons) : nResult;
    }
    if (HeadlessFallbackActive())
        return NoteUnanswered(QStringLiteral("message box: ") + strText, DismissResult(buttons));

    QMessageBox box(IconOf(nType), AppName(), strText, QMessageBox::NoButton, pParent);
    box.setTextFormat(Qt::PlainText); // texts may come from outside; never rich text
    if (nType & MB_TOPMOST)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    PrepareModalRun(&box);
    std::vector<std::pair<QAbstractButton*, int>> map;
    for (const SButton& b : buttons)
        map.emplace_back(box.addButton(b.button), b.nResult);
    const unsigned nDef = (nType & MB_DEFMASK) >> 8;
    if (nDef < map.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(map[nDef].first));
    const CModalRun run(&box, [&box] { box.done(0); });
    if (run.IsCancelled())
        return LockResult(buttons); // asked while the runs around it end: never shown
    for (;;) {
        box.exec();
        if (run.IsCancelled())
            return LockResult(buttons);
        QAbstractButton* pClicked = box.clickedButton();
        for (const auto& [pButton, nResult] : map)
            if (pButton == pClicked)
                return nResult;
        const int nDismiss = DismissResult(buttons);
        if (nDismiss != 0)
            return nDismiss;
    }
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}

const QStringList& RecordedMessages() {
    return Recorded();
}

void ClearRecordedMessages() {
    Recorded().clear();
}
