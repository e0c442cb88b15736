#include "cli/jsontext.h"

#include "cli/cliutil.h"

namespace {

void AppendEscape(std::string& strOut, char16_t c) {
    static const char kHex[] = "0123456789abcdef";
    const char buf[7] = {
        '\\',          'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF],
        kHex[c & 0xF], '\0'};
    strOut += buf;
}

} // namespace

void AppendJsonString(std::string& strOut, const std::u16string& str) {
    strOut.push_back('"');
    for (std::size_t i = 0; i < str.size(); ++i) {
        const char16_t c = str[i];
        // Pairs must be tested before lone surrogates, since the next branch would escape both
        // halves.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < str.size() && str[i + 1] >= 0xDC00 &&
            str[i + 1] <= 0xDFFF) {
            // Both halves are converted together, as neither is a character alone; the extra step
            // skips the second.
            strOut += ToUtf8(str.substr(i, 2));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            AppendEscape(strOut, c);
        } else if (c == u'"') {
            strOut += "\\\"";
        } else if (c == u'\\') {
            strOut += "\\\\";
        } else if (c == u'\n') {
            strOut += "\\n";
        } else if (c == u'\r') {
            strOut += "\\r";
        } else if (c == u'\t') {
            strOut += "\\t";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            AppendEscape(strOut, c);
        } else if (c < 0x80) {
            strOut.push_back(static_cast<char>(c));
        } else {
            strOut += ToUtf8(std::u16string(1, c));
        }
    }
    strOut.push_back('"');
}
