#include "cli/csvencoding.h"

#include "cli/cliutil.h"
#include "platform/codepage932.h"
#include "platform/securewipe.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";

// The 1-based line of the unit at nAt, counting a CRLF, an LF or a lone CR as one line
// end, as the CSV reader does. unitAt(i) gives the i-th unit.
template <typename TUnitAt> std::size_t LineAt(std::size_t nAt, TUnitAt unitAt) {
    std::size_t nLine = 1;
    for (std::size_t i = 0; i < nAt; ++i) {
        const char32_t c = unitAt(i);
        if (c == u'\n' || (c == u'\r' && (i + 1 >= nAt || unitAt(i + 1) != u'\n'))) {
            ++nLine;
        }
    }
    return nLine;
}

std::size_t ByteLineAt(std::string_view bytes, std::size_t nAt) {
    return LineAt(nAt, [bytes](std::size_t i) { return char32_t(bytes[i]); });
}

// The offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t FirstNotUtf8(std::string_view bytes) {
    std::size_t nPos = 0;
    while (nPos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[nPos]) < 0x80) {
            ++nPos;
            continue;
        }
        char32_t c = 0;
        const std::size_t n = DecodeUtf8Sequence(bytes, nPos, c);
        if (n == 0) {
            return nPos;
        }
        nPos += n;
    }
    return std::string_view::npos;
}

void AppendUtf8(std::string& str, char32_t c) {
    if (c < 0x80) {
        str.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        str.push_back(static_cast<char>(0xC0 | (c >> 6)));
        str.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        str.push_back(static_cast<char>(0xE0 | (c >> 12)));
        str.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        str.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        str.push_back(static_cast<char>(0xF0 | (c >> 18)));
        str.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        str.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        str.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// nCount UTF-16 units (unitAt(i) gives the i-th) as UTF-8 into strOut. The text is sized
// first and reserved whole, so that no clear text is left in an outgrown buffer. False
// with the index of a lone surrogate in nBad.
template <typename TUnitAt>
bool Utf16ToUtf8(std::size_t nCount, TUnitAt unitAt, std::string& strOut, std::size_t& nBad) {
    // Walks the units, giving each code point to emit; false at a lone surrogate.
    auto walk = [&](auto emit) {
        for (std::size_t i = 0; i < nCount; ++i) {
            const char32_t u = unitAt(i);
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < nCount && unitAt(i + 1) >= 0xDC00 &&
                unitAt(i + 1) <= 0xDFFF) {
                emit(0x10000 + ((u - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                nBad = i;
                return false;
            } else {
                emit(u);
            }
        }
        return true;
    };
    std::size_t nBytes = 0;
    if (!walk([&nBytes](char32_t c) {
            nBytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        })) {
        return false;
    }
    strOut.clear();
    strOut.reserve(nBytes);
    return walk([&strOut](char32_t c) { AppendUtf8(strOut, c); });
}

bool FromUtf16(std::string_view bytes, bool bBigEndian, std::string& strOut,
               std::string& strError) {
    if (bytes.size() % 2 != 0) {
        strError = "the file ends inside a character: UTF-16 has two bytes a unit, and it has "
                   "an odd number of bytes";
        return false;
    }
    auto unitAt = [bytes, bBigEndian](std::size_t i) {
        const auto b0 = static_cast<unsigned char>(bytes[2 * i]);
        const auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
        return char32_t(bBigEndian ? (b0 << 8) | b1 : b0 | (b1 << 8));
    };
    std::size_t nBad = 0;
    if (!Utf16ToUtf8(bytes.size() / 2, unitAt, strOut, nBad)) {
        SecureWipe(strOut);
        strError = "line " + std::to_string(LineAt(nBad, unitAt)) +
                   ": half of a surrogate pair alone, which is not valid UTF-16";
        return false;
    }
    return true;
}

// Code page 932 into strOut; false with the offset of the first byte that is no character
// of it in nBad.
bool FromCp932(std::string_view bytes, std::string& strOut, std::size_t& nBad) {
    std::u16string str16;
    bool bOk = DecodeCp932Strict(bytes, str16, nBad);
    if (bOk) {
        std::size_t nUnused = 0;
        bOk = Utf16ToUtf8(
            str16.size(), [&str16](std::size_t i) { return char32_t(str16[i]); }, strOut, nUnused);
        nBad = 0;
    }
    SecureWipe(str16);
    return bOk;
}

// "the byte 0xNN" of the first byte that code page 932 does not take.
std::string Cp932Byte(std::string_view bytes, std::size_t nBad) {
    static const char kHex[] = "0123456789ABCDEF";
    if (nBad >= bytes.size()) { // no converter for code page 932 on this system
        return "the text";
    }
    const auto b = static_cast<unsigned char>(bytes[nBad]);
    return std::string("the byte 0x") + kHex[b >> 4] + kHex[b & 0xF];
}

} // namespace

const char* DescribeCsvEncoding(ECsvEncoding eEncoding) {
    switch (eEncoding) {
    case ECsvEncoding::Utf8:
        return "UTF-8";
    case ECsvEncoding::Utf8WithBom:
        return "UTF-8 with a byte order mark";
    case ECsvEncoding::Utf16LE:
        return "UTF-16LE";
    case ECsvEncoding::Utf16BE:
        return "UTF-16BE";
    case ECsvEncoding::Cp932:
        return "code page 932 (Shift_JIS)";
    }
    return "";
}

bool DecodeCsvBytes(std::string_view bytes, ECsvEncodingChoice eChoice, std::string& strConverted,
                    std::string_view& text, ECsvEncoding& eRead, std::string& strError) {
    text = {};
    const bool bAuto = eChoice == ECsvEncodingChoice::Auto;
    if ((bAuto || eChoice == ECsvEncodingChoice::Utf8) && bytes.substr(0, 3) == kUtf8Bom) {
        eRead = ECsvEncoding::Utf8WithBom;
        text = bytes.substr(3);
        return true;
    }
    if (bAuto || eChoice == ECsvEncodingChoice::Utf16) {
        const bool bLE = bytes.substr(0, 2) == kUtf16LEBom;
        const bool bBE = bytes.substr(0, 2) == kUtf16BEBom;
        if (bLE || bBE || !bAuto) {
            eRead = bBE ? ECsvEncoding::Utf16BE : ECsvEncoding::Utf16LE;
            if (!FromUtf16(bytes.substr(bLE || bBE ? 2 : 0), bBE, strConverted, strError)) {
                return false;
            }
            text = strConverted;
            return true;
        }
    }
    if (eChoice == ECsvEncodingChoice::Utf8) {
        eRead = ECsvEncoding::Utf8;
        text = bytes;
        return true;
    }
    const std::size_t nNotUtf8 = bAuto ? FirstNotUtf8(bytes) : 0;
    if (bAuto && nNotUtf8 == std::string_view::npos) {
        eRead = ECsvEncoding::Utf8;
        text = bytes;
        return true;
    }
    std::size_t nBad = 0;
    if (!FromCp932(bytes, strConverted, nBad)) {
        SecureWipe(strConverted);
        const std::string strCp932 = Cp932Byte(bytes, nBad) + " is no character of code page "
                                                              "932 (Shift_JIS)";
        if (!bAuto) {
            strError = "line " + std::to_string(ByteLineAt(bytes, nBad)) + ": " + strCp932;
        } else {
            strError = "line " + std::to_string(ByteLineAt(bytes, nNotUtf8)) +
                       ": not valid UTF-8, nor is the file code page 932 (Shift_JIS): on line " +
                       std::to_string(ByteLineAt(bytes, nBad)) + ", " + strCp932 +
                       "; save it as UTF-8, or name its encoding with --encoding";
        }
        return false;
    }
    eRead = ECsvEncoding::Cp932;
    text = strConverted;
    return true;
}
