#pragma once

// Names and labels as one line: a newline or a tab pasted into a name would otherwise make a
// row of two lines or a gap. Display only; the record keeps its characters.

#include <QString>

// The text with each control character replaced by a visible mark: U+0000 to U+001F by its
// control picture (␊ for a newline, ␉ for a tab, ␍ for a carriage return, ...), U+007F by ␡,
// the line and paragraph separators and U+0085 by ␤, the other C1 controls by U+FFFD.
QString WithVisibleControls(const QString& strText);

// The text for a tip, shown as plain text: escaped where Qt would take it for markup.
QString PlainTip(const QString& strText);
