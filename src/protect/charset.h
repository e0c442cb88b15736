#pragma once

// The character classes of a data field, its alphabet, the mapping of values to and
// from alphabet positions around the field cipher, and the password generator.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Class flags: an int holding the OR of the selected classes; 0 means no class.
constexpr int kClassUpper = 0x001;  // U: "A" to "Z"
constexpr int kClassLower = 0x002;  // L: "a" to "z"
constexpr int kClassNumber = 0x004; // N: "0" to "9"
constexpr int kClassEmail = 0x010;  // E: "-", ".", "_"
constexpr int kClassMark = 0x020;   // M: the printable ASCII symbols
constexpr int kClassChar = 0x100;   // C: every code 0x21 to 0xFF
constexpr int kClassFull = 0x200;   // F: every code 0x00 to 0xFF
constexpr int kClassAll =
    kClassUpper | kClassLower | kClassNumber | kClassEmail | kClassMark | kClassChar | kClassFull;

struct SCharClass {
    char16_t m_chLetter;
    int m_nFlag;
};
// The classes in the order their letters are written into a type string.
inline constexpr SCharClass kCharClasses[] = {
    {u'U', kClassUpper}, {u'L', kClassLower}, {u'N', kClassNumber}, {u'E', kClassEmail},
    {u'M', kClassMark},  {u'C', kClassChar},  {u'F', kClassFull},
};

// The alphabet of a set of classes: distinct codes 0x00-0xFF in ascending order. A
// character's position in the alphabet is its index here.
class CCharSet {
public:
    CCharSet() = default;

    int GetCount() const { return m_nCount; }
    // Code at position nPos (0 to count - 1).
    uint8_t GetCode(int nPos) const { return m_codes[nPos]; }
    // Position of a code, or -1 when the alphabet does not hold it.
    int FindCode(char16_t ch) const;
    // The alphabet as text, U+0000 to U+00FF.
    std::u16string ToString() const;

    void AppendCode(uint8_t nCode);

private:
    uint8_t m_codes[256] = {};
    int m_nCount = 0;
};

// A source of random bytes: fills the buffer completely or throws.
using ByteSource = std::function<void(uint8_t* p, std::size_t n)>;

int ParseTypeString(const std::u16string& strType);
std::u16string FormatTypeString(int nFlags);
std::u16string DeriveTypeString(const std::u16string& strValue);
CCharSet BuildCharSet(int nFlags);
// The classes of the smallest alphabet that holds every character of the value (0 for the
// empty value), or -1 when a character is above U+00FF, which no class holds.
int SmallestClassFlags(const std::u16string& strValue);
// False for a unit above U+00FF, a unit not in the alphabet, or a non-empty value with
// an empty alphabet; strIndices then holds the positions of the units before it.
bool EncodeToIndices(const CCharSet& charSet, const std::u16string& strValue,
                     std::u16string& strIndices);
std::u16string DecodeFromIndices(const CCharSet& charSet, const std::u16string& strIndices);
// nLength characters drawn uniformly from the alphabet with the operating system's
// secure random source. Throws std::invalid_argument for an empty alphabet and
// std::system_error when the random source fails.
std::u16string GeneratePassword(const CCharSet& charSet, int nLength);
// The same with the bytes taken from fnSource.
std::u16string GeneratePassword(const CCharSet& charSet, int nLength, const ByteSource& fnSource);
