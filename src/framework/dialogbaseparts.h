#pragma once

// What the parts of CDialogBase (dialogbase.cpp and dialogbase<part>.cpp) share; no other
// file includes it.
#include <QString>

class QStyle;

namespace DialogBaseParts {

// The property that holds a control's id on its widget.
extern const char* const kCtrlIdProperty;

// The style of every single-line edit: a password edit shows "*" for every character, as
// the original platform does. One for the application, released with it.
QStyle* PasswordStyle();

// Texts keep "\r\n" line ends as on the original platform; the widgets use "\n".
QString ToEditText(const QString& str);
QString FromEditText(const QString& str);

// A label's text without its "&" mnemonics ("&&" stays a single "&").
QString WithoutMnemonics(const QString& str);

} // namespace DialogBaseParts
