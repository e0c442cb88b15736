// Control characters as visible marks, for one-line displays of names and labels.

#include "mainwnd/visibletext.h"

#include <QTextDocument>
#include <algorithm>

namespace {

char16_t VisibleMark(char16_t c) {
    if (c < 0x20) {
        return static_cast<char16_t>(0x2400 + c); // the Control Pictures block
    }
    if (c == 0x7F) {
        return u'\u2421';
    }
    if (c == 0x85 || c == 0x2028 || c == 0x2029) {
        return u'\u2424';
    }
    if (c >= 0x80 && c <= 0x9F) {
        return u'\uFFFD';
    }
    return c;
}

} // namespace

QString WithVisibleControls(const QString& strText) {
    // Without a control character the text itself, sharing its buffer: what Qt caches of a
    // shown label is then the node's own text, which a lock wipes in place.
    const auto itFirst = std::find_if(strText.cbegin(), strText.cend(), [](QChar c) {
        return VisibleMark(c.unicode()) != c.unicode();
    });
    if (itFirst == strText.cend()) {
        return strText;
    }
    QString strShown = strText;
    for (QChar& c : strShown) {
        c = QChar(VisibleMark(c.unicode()));
    }
    return strShown;
}

QString PlainTip(const QString& strText) {
    return Qt::mightBeRichText(strText) ? Qt::convertFromPlainText(strText, Qt::WhiteSpaceNoWrap)
                                        : strText;
}
