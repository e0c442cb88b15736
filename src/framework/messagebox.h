#pragma once

// Message boxes with the application's name as caption. Every text shown is recorded,
// and a test can answer the boxes through a handler instead of showing them.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
    // Above every other window, always-on-top ones included: for a box shown before the
    // application has a window of its own, which another program's window could hide.
    MB_TOPMOST = 0x40000
};

// The executable's file name without extension ("Quillet" for the application).
QString AppName();

int AfxMessageBox(const QString& strText, unsigned nType = MB_OK, QWidget* pParent = nullptr);

using MessageBoxHandler = std::function<int(const QString& strText, unsigned nType)>;
// nullptr shows the boxes for real.
void SetMessageBoxHandler(MessageBoxHandler handler);
const QStringList& RecordedMessages();
void ClearRecordedMessages();
