#include "cli/cliutil.h"

#include "store/passwordfile.h"

#include <ostream>

namespace {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string Convert(const std::u16string& str, bool bDisplay) {
    std::string out;
    out.reserve(str.size());
    for (std::size_t i = 0; i < str.size(); ++i) {
        char32_t c = str[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < str.size() && str[i + 1] >= 0xDC00 &&
            str[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (str[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (bDisplay && (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))) {
            c = '?';
        }
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace

std::string ToUtf8(const std::u16string& str) {
    return Convert(str, false);
}

std::string ToDisplayText(const std::u16string& str) {
    return Convert(str, true);
}

std::u16string EscapeName(const std::u16string& str) {
    std::u16string out;
    out.reserve(str.size());
    for (char16_t c : str) {
        if (c == u'\\' || c == u'/') {
            out.push_back(u'\\');
        }
        out.push_back(c);
    }
    return out;
}

bool LoadStoreOrReport(CPasswordFile& file, const std::string& strPath, std::ostream& err) {
    file.m_strPath = strPath;
    if (file.LoadExisting()) {
        return true;
    }
    err << "quillet-cli: " << strPath << ": " << file.GetLastFailure().Describe() << '\n';
    return false;
}
