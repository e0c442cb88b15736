#pragma once

// A pull reader for JSON text (RFC 8259), for readers that know the shape they expect:
// they ask for an object, its members one by one, a string or an integer, and every
// mistake, in the syntax or in the shape, is raised with the line and column where it is.
//
// Strings come out as UTF-16. A \u escape is one UTF-16 code unit, also half of a
// surrogate pair on its own: the grammar allows it, and the store's strings may hold any
// code unit, which quillet-cli export writes this way.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A mistake in the text, at a 1-based line and column (columns count characters).
class CJsonError : public std::runtime_error {
public:
    CJsonError(std::size_t nLine, std::size_t nColumn, const std::string& strWhat)
        : std::runtime_error(strWhat), m_nLine(nLine), m_nColumn(nColumn) {}
    // "line L, column C: what"
    std::string Describe() const;

    std::size_t m_nLine;
    std::size_t m_nColumn;
};

class CJsonReader {
public:
    enum class EKind { Object, Array, String, Number, Boolean, Null, End };

    // The text must outlive the reader. A UTF-8 byte order mark at its start is skipped.
    explicit CJsonReader(std::string_view text);

    // What the next value is, judged by its first character (after white space). Raises
    // a syntax error for a character that starts no value.
    EKind Peek();
    // The line and column of the next value (after white space).
    std::size_t GetLine();
    std::size_t GetColumn();

    // Each of these reads the next value, which must be of its kind, or raises
    // "expected <what>" naming strWhat (for example "\"name\" must be a string").
    void BeginObject(const char* pszWhat);
    // The next member's name, with its ':' read; false at the object's '}' (read too).
    bool NextMember(std::u16string& strName);
    void BeginArray(const char* pszWhat);
    // True when another element follows (its ',' read); false at the array's ']'.
    bool NextElement();
    std::u16string ReadString(const char* pszWhat);
    // An integer from nMin to nMax: no fraction, no exponent.
    std::int64_t ReadInteger(const char* pszWhat, std::int64_t nMin, std::int64_t nMax);
    // Nothing but white space may follow the value read.
    void ExpectEnd();

    // Raises a mistake at the next value's position.
    [[noreturn]] void FailHere(const std::string& strWhat);
    // Raises a mistake at the name of the member NextMember read last.
    [[noreturn]] void FailAtMemberName(const std::string& strWhat) const;

private:
    [[noreturn]] void Fail(const std::string& strWhat) const;
    [[noreturn]] void FailAt(std::size_t nLine, std::size_t nColumn,
                             const std::string& strWhat) const;
    void SkipSpace();
    bool AtEnd() const { return m_nPos >= m_text.size(); }
    char Current() const { return m_text[m_nPos]; }
    // Moves one byte on, counting lines and characters.
    void Advance();
    void Expect(char ch, const char* pszWhat);
    [[noreturn]] void FailUnexpected(const char* pszExpected);
    void ParseString(std::u16string& out);
    char32_t ParseUtf8();
    std::uint16_t ParseHex4();
    // Reads a number by the grammar; bInteger false when it has a fraction or exponent.
    // The digits, sign included, go to strDigits.
    void ParseNumber(std::string& strDigits, bool& bInteger);

    std::string_view m_text;
    std::size_t m_nPos = 0;
    std::size_t m_nLine = 1;
    std::size_t m_nColumn = 1;
    std::size_t m_nMemberLine = 1;
    std::size_t m_nMemberColumn = 1;
    // One entry per open object or array: true until its first member or element.
    std::vector<bool> m_first;
};
