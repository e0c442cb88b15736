/*
 * Walks a JSON text once from front to back and hands its values to a caller who asks for them in
 * order. The position, line and column are shared by all methods and move on through Advance, so a
 * mistake can be placed wherever reading stands; FailAt throws it. The caller opens an object or
 * array, then alternates NextMember or NextElement with reading exactly one value until false
 * comes back, and calls ExpectEnd last. The m_first stack tells the innermost open container
 * whether a comma is due.
 */
#include "cli/jsonreader.h"

#include "cli/cliutil.h"

#include <limits>

namespace {

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string CJsonError::Describe() const {
    return "line " + std::to_string(m_nLine) + ", column " + std::to_string(m_nColumn) + ": " +
           what();
}

CJsonReader::CJsonReader(std::string_view text) : m_text(text) {
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") {
        m_nPos = 3;
    }
}

void CJsonReader::Fail(const std::string& strWhat) const {
    FailAt(m_nLine, m_nColumn, strWhat);
}

void CJsonReader::FailAt(std::size_t nLine, std::size_t nColumn, const std::string& strWhat) const {
    throw CJsonError(nLine, nColumn, strWhat);
}

// White space goes first, so that the position reported is that of the value and not of the gap
// before it.
void CJsonReader::FailHere(const std::string& strWhat) {
    SkipSpace();
    Fail(strWhat);
}

void CJsonReader::FailAtMemberName(const std::string& strWhat) const {
    FailAt(m_nMemberLine, m_nMemberColumn, strWhat);
}

void CJsonReader::FailUnexpected(const char* pszExpected) {
    SkipSpace();
    if (AtEnd()) {
        Fail(std::string("the text ends here; expected ") + pszExpected);
    }
    const char ch = Current();
    // Only printable ASCII is quoted in the message. A control character or a single byte of a
    // longer UTF-8 sequence would garble it, so those are just called a character.
    const std::string strFound =
        ch > 0x20 && ch < 0x7F ? std::string("'") + ch + "'" : std::string("a character");
    Fail("unexpected " + strFound + "; expected " + pszExpected);
}

// Must not be called at the end of the text, as the byte is read unchecked. Only a line feed
// starts a new line; in CRLF the carriage return merely takes a column.
void CJsonReader::Advance() {
    const char ch = m_text[m_nPos++];
    if (ch == '\n') {
        ++m_nLine;
        m_nColumn = 1;
    } else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
        ++m_nColumn; // a character's first byte; the bytes that continue it are not counted
    }
}

void CJsonReader::SkipSpace() {
    while (!AtEnd() &&
           (Current() == ' ' || Current() == '\t' || Current() == '\n' || Current() == '\r')) {
        Advance();
    }
}

void CJsonReader::Expect(char ch, const char* pszWhat) {
    SkipSpace();
    if (AtEnd() || Current() != ch) {
        FailUnexpected(pszWhat);
    }
    Advance();
}

// Consumes white space but nothing of the value, so it can be called repeatedly. At the end of the
// text it returns End instead of raising, and the callers that want a certain kind then raise
// their own message.
CJsonReader::EKind CJsonReader::Peek() {
    SkipSpace();
    if (AtEnd()) {
        return EKind::End;
    }
    switch (Current()) {
    case '{':
        return EKind::Object;
    case '[':
        return EKind::Array;
    case '"':
        return EKind::String;
    case 't':
    case 'f':
        return EKind::Boolean;
    case 'n':
        return EKind::Null;
    default:
        if (Current() == '-' || IsDigit(Current())) {
            return EKind::Number;
        }
        FailUnexpected("a value");
    }
}

std::size_t CJsonReader::GetLine() {
    SkipSpace();
    return m_nLine;
}

std::size_t CJsonReader::GetColumn() {
    SkipSpace();
    return m_nColumn;
}

void CJsonReader::BeginObject(const char* pszWhat) {
    if (Peek() != EKind::Object) {
        FailHere(pszWhat);
    }
    Advance();
    m_first.push_back(true);
}

// Needs an open object whose previous member's value has been read. Names are passed on as they
// come, duplicates included. Once false is returned the object is off the stack, and the next call
// concerns the container around it.
bool CJsonReader::NextMember(std::u16string& strName) {
    SkipSpace();
    if (!AtEnd() && Current() == '}') {
        Advance();
        m_first.pop_back();
        return false;
    }
    if (m_first.back()) {
        m_first.back() = false;
    } else {
        Expect(',', "',' or '}'");
        SkipSpace();
    }
    // A closing brace was handled above, so one found here follows a comma: {"a":1,} is refused at
    // its brace.
    if (AtEnd() || Current() != '"') {
        FailUnexpected("a member name in quotes");
    }
    // Kept before the name is parsed, for FailAtMemberName. Reading a nested object's members
    // overwrites it.
    m_nMemberLine = m_nLine;
    m_nMemberColumn = m_nColumn;
    ParseString(strName);
    Expect(':', "':'");
    return true;
}

void CJsonReader::BeginArray(const char* pszWhat) {
    if (Peek() != EKind::Array) {
        FailHere(pszWhat);
    }
    Advance();
    m_first.push_back(true);
}

// True promises only that an element is due, not that one is there: in [1,] the comma yields true,
// and the read that follows fails at the bracket.
bool CJsonReader::NextElement() {
    SkipSpace();
    if (!AtEnd() && Current() == ']') {
        Advance();
        m_first.pop_back();
        return false;
    }
    if (m_first.back()) {
        m_first.back() = false;
    } else {
        Expect(',', "',' or ']'");
    }
    return true;
}

std::u16string CJsonReader::ReadString(const char* pszWhat) {
    if (Peek() != EKind::String) {
        FailHere(pszWhat);
    }
    std::u16string str;
    ParseString(str);
    return str;
}

std::int64_t CJsonReader::ReadInteger(const char* pszWhat, std::int64_t nMin, std::int64_t nMax) {
    if (Peek() != EKind::Number) {
        FailHere(pszWhat);
    }
    // Peek has skipped the white space, so this is the number's first character; ParseNumber moves
    // past it before the value can be judged.
    const std::size_t nLine = m_nLine;
    const std::size_t nColumn = m_nColumn;
    std::string strDigits;
    bool bInteger = true;
    ParseNumber(strDigits, bInteger);
    if (!bInteger) {
        FailAt(nLine, nColumn, pszWhat);
    }
    const bool bNegative = strDigits[0] == '-';
    // The magnitude, saturated just above what any int64 can take.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    std::uint64_t nMagnitude = 0;
    for (std::size_t i = bNegative ? 1 : 0; i < strDigits.size(); ++i) {
        const std::uint64_t nDigit = static_cast<std::uint64_t>(strDigits[i] - '0');
        // Tests whether times ten plus digit would pass 2^63, without overflowing. With
        // 922337203685477580 so far, a digit 8 gives exactly 2^63 and is taken; a 9 saturates.
        if (nMagnitude > (kLimit - nDigit) / 10) {
            nMagnitude = kLimit + 1;
            break;
        }
        nMagnitude = nMagnitude * 10 + nDigit;
    }
    bool bInRange = false;
    std::int64_t nValue = 0;
    if (bNegative && nMagnitude <= kLimit) {
        // 2^63 has no positive int64, so the minimum is set directly instead of by negation.
        nValue = nMagnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                                      : -static_cast<std::int64_t>(nMagnitude);
        bInRange = true;
    } else if (!bNegative && nMagnitude < kLimit) {
        nValue = static_cast<std::int64_t>(nMagnitude);
        bInRange = true;
    }
    if (!bInRange || nValue < nMin || nValue > nMax) {
        FailAt(nLine, nColumn, pszWhat);
    }
    return nValue;
}

void CJsonReader::ExpectEnd() {
    SkipSpace();
    if (!AtEnd()) {
        FailUnexpected("the end of the text");
    }
}

// The caller has seen a minus sign or a digit here. For -1.5e3 strDigits becomes -1 and bInteger
// false, so the digits alone are not the value then.
void CJsonReader::ParseNumber(std::string& strDigits, bool& bInteger) {
    const std::size_t nStart = m_nPos;
    bInteger = true;
    if (Current() == '-') {
        Advance();
    }
    if (AtEnd() || !IsDigit(Current())) {
        Fail("a number needs a digit here");
    }
    // A leading zero ends the integer part: of 012 only the 0 is read, and the 1 fails as soon as
    // a comma, a closing bracket or the end is expected.
    if (Current() == '0') {
        Advance();
    } else {
        while (!AtEnd() && IsDigit(Current())) {
            Advance();
        }
    }
    const std::size_t nEndOfInteger = m_nPos;
    if (!AtEnd() && Current() == '.') {
        bInteger = false;
        Advance();
        if (AtEnd() || !IsDigit(Current())) {
            Fail("a number needs a digit after its '.'");
        }
        while (!AtEnd() && IsDigit(Current())) {
            Advance();
        }
    }
    if (!AtEnd() && (Current() == 'e' || Current() == 'E')) {
        bInteger = false;
        Advance();
        if (!AtEnd() && (Current() == '+' || Current() == '-')) {
            Advance();
        }
        if (AtEnd() || !IsDigit(Current())) {
            Fail("a number needs a digit in its exponent");
        }
        while (!AtEnd() && IsDigit(Current())) {
            Advance();
        }
    }
    strDigits.assign(m_text.substr(nStart, nEndOfInteger - nStart));
}

// Each digit is checked before moving on, so a failure points at the wrong character. For 00e9 the
// value runs 0, 0, 14, 233.
std::uint16_t CJsonReader::ParseHex4() {
    std::uint16_t nUnit = 0;
    for (int i = 0; i < 4; ++i) {
        const int nValue = AtEnd() ? -1 : HexValue(Current());
        if (nValue < 0) {
            Fail("\\u must be followed by four hexadecimal digits");
        }
        nUnit = static_cast<std::uint16_t>(nUnit * 16 + nValue);
        Advance();
    }
    return nUnit;
}

char32_t CJsonReader::ParseUtf8() {
    char32_t c = 0;
    const std::size_t nLength = DecodeUtf8Sequence(m_text, m_nPos, c);
    if (nLength == 0) {
        Fail("the text is not valid UTF-8 here");
    }
    // Going byte by byte through Advance counts the whole sequence as one column.
    for (std::size_t k = 0; k < nLength; ++k) {
        Advance();
    }
    return c;
}

// Starts on the opening quote, whose position is kept: an unclosed string is reported there, not
// at the end of the text.
void CJsonReader::ParseString(std::u16string& out) {
    out.clear();
    const std::size_t nLine = m_nLine;
    const std::size_t nColumn = m_nColumn;
    Advance(); // the opening quote
    for (;;) {
        if (AtEnd()) {
            FailAt(nLine, nColumn, "the string that starts here is not closed");
        }
        const char ch = Current();
        if (ch == '"') {
            Advance();
            return;
        }
        if (ch == '\\') {
            Advance();
            if (AtEnd()) {
                FailAt(nLine, nColumn, "the string that starts here is not closed");
            }
            const char chEscape = Current();
            char16_t chOut = 0;
            switch (chEscape) {
            case '"':
            case '\\':
            case '/':
                chOut = static_cast<char16_t>(chEscape);
                break;
            case 'b':
                chOut = u'\b';
                break;
            case 'f':
                chOut = u'\f';
                break;
            case 'n':
                chOut = u'\n';
                break;
            case 'r':
                chOut = u'\r';
                break;
            case 't':
                chOut = u'\t';
                break;
            case 'u':
                Advance();
                out.push_back(static_cast<char16_t>(ParseHex4()));
                // ParseHex4 has already consumed its digits, so the Advance after the switch must
                // be skipped. An escaped surrogate pair simply arrives as two units in two rounds.
                continue;
            default:
                Fail("unknown escape in a string");
            }
            Advance();
            out.push_back(chOut);
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            Fail("a control character in a string must be written as an escape");
        } else if (static_cast<unsigned char>(ch) < 0x80) {
            out.push_back(static_cast<char16_t>(ch));
            Advance();
        } else {
            const char32_t c = ParseUtf8();
            if (c >= 0x10000) {
                // Splits a character beyond 16 bits into a surrogate pair: U+1F600 less 0x10000 is
                // 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00.
                out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(c));
            }
        }
    }
}
