/*
 * Checks the path from a type string such as "(ULN)" to a generated password: letters become class
 * flags, flags become an alphabet of codes in ascending order, and values are turned into
 * positions in that alphabet and back. The alphabet order ties these steps together, since
 * encoding, decoding and generation all rely on the same position for the same code. Most tests
 * walk a table of named cases; others sweep byte values or flag combinations. Generator tests
 * replace the random source with a fixed byte script, so that rejected and accepted bytes can be
 * counted exactly.
 */
#include "protect/charset.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Takes ints so that computed positions such as 'a' - 0x21 and units above 0xFF can be listed
// without a cast at each use.
std::u16string Units(std::initializer_list<int> units) {
    std::u16string str;
    for (int u : units) {
        str.push_back(static_cast<char16_t>(u));
    }
    return str;
}

// Both ends are included, so Range(0, 255) has 256 units and starts with a real NUL, which a plain
// literal would treat as its end.
std::u16string Range(int nFirst, int nLast) {
    std::u16string str;
    for (int u = nFirst; u <= nLast; ++u) {
        str.push_back(static_cast<char16_t>(u));
    }
    return str;
}

// Serves scripted bytes in order, whatever the size of each request.
class CScriptedBytes {
public:
    explicit CScriptedBytes(std::vector<uint8_t> bytes) : m_bytes(bytes.begin(), bytes.end()) {}

    // The returned function keeps a pointer to this object, so the script must outlive it. The
    // position in the script carries over between calls, and running out throws, so a generator
    // that draws too much fails the test instead of looping.
    ByteSource Source() {
        return [this](uint8_t* p, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                if (m_bytes.empty()) {
                    throw std::runtime_error("script exhausted");
                }
                p[i] = m_bytes.front();
                m_bytes.pop_front();
                ++m_nServed;
            }
        };
    }
    // Counts rejected bytes as well as used ones, which shows how many draws a password really
    // took.
    std::size_t Served() const { return m_nServed; }

private:
    std::deque<uint8_t> m_bytes;
    std::size_t m_nServed = 0;
};

} // namespace

// Parsing looks at letters alone: parentheses are optional, order and repetition make no
// difference, and letters that name no class are skipped. "(UUX)" therefore gives the same flags
// as "U".
TEST(TypeString, ParseFindsClassLettersAnywhere) {
    struct {
        const char* pszName;
        std::u16string m_strType;
        int m_nFlags;
    } cases[] = {
        {"no classes", u"()", 0},
        {"empty", u"", 0},
        {"repeated and unknown letters", u"(UUX)", kClassUpper},
        {"without parentheses", u"NU", kClassUpper | kClassNumber},
        {"lower-case letter", u"(u)", 0},
        {"every class", u"(ULNEMCF)", kClassAll},
        {"every class reversed", u"FCMENLU", kClassAll},
        {"two groups", u"(E)(M)", kClassEmail | kClassMark},
        {"beside a Japanese letter", u"\u3042C", kClassChar},
    };
    for (const auto& c : cases) {
        // Names the table row in any failure message of this iteration.
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(ParseTypeString(c.m_strType), c.m_nFlags);
    }
}

TEST(TypeString, FormatWritesLettersInCanonicalOrder) {
    EXPECT_EQ(FormatTypeString(0), u"()");
    EXPECT_EQ(FormatTypeString(kClassFull | kClassNumber | kClassUpper), u"(UNF)");
    EXPECT_EQ(FormatTypeString(kClassAll), u"(ULNEMCF)");
    EXPECT_EQ(FormatTypeString(kClassMark | kClassEmail), u"(EM)");
    // The unused bits name no class.
    EXPECT_EQ(FormatTypeString(0x008 | 0x040 | 0x080), u"()");
    // Combinations with a bit outside kClassAll are skipped because formatting drops such bits, so
    // they could not survive the round trip.
    for (int nFlags = 0; nFlags <= kClassAll; ++nFlags) {
        if ((nFlags & ~kClassAll) == 0) {
            ASSERT_EQ(ParseTypeString(FormatTypeString(nFlags)), nFlags);
        }
    }
}

// Each character contributes one class, the narrowest that fits: "-" gives E although M holds it
// too, and U+00E9 gives C although F holds it. A wider class does not absorb the others, so "Pa$s
// word" yields "(ULMF)" and not "(F)".
TEST(TypeString, DeriveCoversEveryCharacterOfTheValue) {
    struct {
        const char* pszName;
        std::u16string m_strValue;
        std::u16string m_strType;
    } cases[] = {
        {"empty", u"", u"()"},
        {"lower, number, e-mail", u"abc-12", u"(LNE)"},
        {"upper, lower, mark, space", u"Pa$s word", u"(ULMF)"},
        {"Latin-1 letter", u"\u00e9", u"(C)"},
        {"delete", u"\u007f", u"(C)"},
        {"control characters", u"\u0000\t"s, u"(F)"},
        {"marks only", u"`{~", u"(M)"},
        {"e-mail marks only", u"._-", u"(E)"},
        {"upper and number", u"Z9", u"(UN)"},
        // Above U+00FF: the letter of the low byte (U+3042 -> 0x42 'B', U+3000 -> 0x00).
        {"above FF, low byte a letter", u"\u3042", u"(U)"},
        {"above FF, low byte zero", u"\u3000", u"(F)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(DeriveTypeString(c.m_strValue), c.m_strType);
    }
    // Every value of units up to 0xFF is accepted by the alphabet of its derived type.
    std::u16string strAll = Range(0, 255);
    std::u16string strIndices;
    // The 256 units together touch all seven classes, so the letters appear in their fixed order.
    EXPECT_EQ(DeriveTypeString(strAll), u"(ULNEMCF)");
    for (int u = 0; u < 256; ++u) {
        // The count-and-character constructor keeps unit 0 as a string of length one.
        std::u16string strOne(1, static_cast<char16_t>(u));
        // This holds up to 0xFF but not beyond: U+3042 derives "(U)" from its low byte, and the
        // alphabet of U does not contain U+3042 itself.
        CCharSet cs = BuildCharSet(ParseTypeString(DeriveTypeString(strOne)));
        ASSERT_TRUE(EncodeToIndices(cs, strOne, strIndices)) << "unit " << u;
    }
}

// The result is the cheapest set of flags by number of codes, not a list of the classes met. For
// "a-b.c_", L with E needs 26 + 3 = 29 codes, while L with M would need 26 + 32 = 58. The answer
// is -1 when a unit lies above U+00FF, since not even the full class holds it.
TEST(TypeString, SmallestClassesHoldTheValueWithTheFewestCodes) {
    struct {
        const char* pszName;
        std::u16string m_strValue;
        int m_nFlags;
    } cases[] = {
        {"empty", u"", 0},
        {"lower only", u"abc", kClassLower},
        {"upper, lower, number", u"Ab1", kClassUpper | kClassLower | kClassNumber},
        {"e-mail marks alone", u"a-b.c_", kClassLower | kClassEmail},
        // M holds "-": E would add nothing.
        {"e-mail mark and another mark", u"a-!", kClassLower | kClassMark},
        // C holds every letter, digit and mark.
        {"Latin-1 letter", u"A1-\u00e9", kClassChar},
        {"delete", u"x\u007f", kClassChar},
        // Only F holds the space and the controls, and it holds everything else too.
        {"space", u"pass word", kClassFull},
        {"NUL and Latin-1", u"\u0000\u00ff"s, kClassFull},
        {"above FF", u"ab\u3042", -1},
        {"non-BMP", u"\U0001F511", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(SmallestClassFlags(c.m_strValue), c.m_nFlags);
    }
    // Whatever the value, its smallest alphabet takes it and is no larger than the one of
    // its derived type string.
    for (int u = 0; u < 256; ++u) {
        // The prefix makes both letter classes necessary, so the added unit is tested in
        // combination. With "-" the smallest set is U, L and E, 55 codes; with a space it has to
        // be F, 256 codes.
        const std::u16string strValue = std::u16string(u"aZ") + static_cast<char16_t>(u);
        const int nFlags = SmallestClassFlags(strValue);
        std::u16string strIndices;
        EXPECT_TRUE(EncodeToIndices(BuildCharSet(nFlags), strValue, strIndices)) << "unit " << u;
        EXPECT_LE(BuildCharSet(nFlags).GetCount(),
                  BuildCharSet(ParseTypeString(DeriveTypeString(strValue))).GetCount());
    }
}

TEST(CharSet, AlphabetsHoldTheirCodesInCodeOrder) {
    struct {
        const char* pszName;
        int m_nFlags;
        std::u16string m_strAlphabet;
    } cases[] = {
        {"no classes", 0, u""},
        {"upper", kClassUpper, Range('A', 'Z')},
        {"lower", kClassLower, Range('a', 'z')},
        {"number", kClassNumber, Range('0', '9')},
        {"e-mail", kClassEmail, u"-._"},
        {"mark", kClassMark, u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
        {"char", kClassChar, Range(0x21, 0xFF)},
        {"full", kClassFull, Range(0x00, 0xFF)},
        {"upper and number", kClassUpper | kClassNumber, Range('0', '9') + Range('A', 'Z')},
        {"upper, lower and number", kClassUpper | kClassLower | kClassNumber,
         Range('0', '9') + Range('A', 'Z') + Range('a', 'z')},
        // Overlaps add no duplicates.
        {"e-mail within mark", kClassEmail | kClassMark, u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
        {"upper and mark within char", kClassChar | kClassUpper | kClassMark, Range(0x21, 0xFF)},
        {"char within full", kClassFull | kClassChar, Range(0x00, 0xFF)},
        {"number and e-mail interleaved", kClassNumber | kClassEmail, u"-.0123456789_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CCharSet cs = BuildCharSet(c.m_nFlags);
        EXPECT_EQ(cs.ToString(), c.m_strAlphabet);
        EXPECT_EQ(cs.GetCount(), static_cast<int>(c.m_strAlphabet.size()));
    }
    // The range 0x21 to 0x7E has 94 codes; without the 62 letters and digits, 32 marks are left,
    // and these include the three e-mail marks.
    EXPECT_EQ(BuildCharSet(kClassMark).GetCount(), 32);
    // 0xFF - 0x21 + 1 = 223, so the valid positions run from 0 to 222, whose codes are checked
    // below.
    EXPECT_EQ(BuildCharSet(kClassChar).GetCount(), 223);
    CCharSet chars = BuildCharSet(kClassChar);
    EXPECT_EQ(chars.GetCode(0), '!');
    EXPECT_EQ(chars.GetCode(222), 0xFF);
}

// Strict order rules out duplicates as well as disorder, whichever classes overlap. Flag values
// with unused bits are included, and an empty alphabet passes because the inner loop does not run.
TEST(CharSet, EveryClassCombinationIsStrictlyAscending) {
    for (int nFlags = 0; nFlags <= kClassAll; ++nFlags) {
        CCharSet cs = BuildCharSet(nFlags);
        ASSERT_LE(cs.GetCount(), 256);
        for (int i = 1; i < cs.GetCount(); ++i) {
            ASSERT_LT(cs.GetCode(i - 1), cs.GetCode(i)) << "flags " << nFlags;
        }
    }
}

TEST(Indices, EncodeGivesAlphabetPositions) {
    std::u16string strIndices;
    CCharSet un = BuildCharSet(kClassUpper | kClassNumber);
    ASSERT_TRUE(EncodeToIndices(un, u"A1", strIndices));
    // The digits come first in code order, so "A" follows the ten of them at position 10 and "1"
    // is at position 1.
    EXPECT_EQ(strIndices, Units({10, 1}));
    EXPECT_EQ(DecodeFromIndices(un, strIndices), u"A1");

    CCharSet full = BuildCharSet(kClassFull);
    std::u16string strAll = Range(0, 255);
    ASSERT_TRUE(EncodeToIndices(full, strAll, strIndices));
    // The full alphabet has each code at the position of the same number, so encoding leaves the
    // units unchanged.
    EXPECT_EQ(strIndices, strAll);
    EXPECT_EQ(DecodeFromIndices(full, strIndices), strAll);

    // The empty value succeeds even with the empty alphabet.
    strIndices = u"stale";
    EXPECT_TRUE(EncodeToIndices(BuildCharSet(0), u"", strIndices));
    EXPECT_EQ(strIndices, u"");
}

// Encoding stops at the first unit that has no position and leaves the earlier positions in the
// output, so callers must go by the return value and not by whether the output is empty. A
// surrogate pair already fails at its first half.
TEST(Indices, EncodeFailsOnCharactersOutsideTheAlphabet) {
    struct {
        const char* pszName;
        int m_nFlags;
        std::u16string m_strValue;
        std::u16string m_strBefore; // positions of the units before the rejected one
    } cases[] = {
        {"empty alphabet", 0, u"a", u""},
        {"upper in lower", kClassLower, u"aB", Units({0})},
        {"lower in upper and number", kClassUpper | kClassNumber, u"AB1a", Units({10, 11, 1})},
        {"above FF in full", kClassFull, u"x\u0100", Units({'x'})},
        {"Japanese in char", kClassChar, u"\u3042", u""},
        {"space in char", kClassChar, u"a b", Units({'a' - 0x21})},
        {"surrogate pair in every class", kClassAll, u"ok\U0001F600", Units({'o', 'k'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::u16string strIndices;
        EXPECT_FALSE(EncodeToIndices(BuildCharSet(c.m_nFlags), c.m_strValue, strIndices));
        EXPECT_EQ(strIndices, c.m_strBefore);
    }
}

TEST(Indices, DecodeWrapsAnyUnitIntoTheAlphabet) {
    CCharSet un = BuildCharSet(kClassUpper | kClassNumber);
    EXPECT_EQ(DecodeFromIndices(un, Units({74})), u"2");    // 74 mod 36 = 2
    // Taking 0x1FF whole would give 511 mod 36 = 7; cutting it to the low byte first gives 255 mod
    // 36 = 3.
    EXPECT_EQ(DecodeFromIndices(un, Units({0x1FF})), u"3"); // only the low byte: 255 mod 36
    // Position 35 is the last of the 36 codes, and 36 wraps round to the first.
    EXPECT_EQ(DecodeFromIndices(un, Units({35, 36})), u"Z0");
    // The empty alphabet decodes to as many spaces.
    EXPECT_EQ(DecodeFromIndices(BuildCharSet(0), Units({0, 7, 300})), u"   ");
    EXPECT_EQ(DecodeFromIndices(un, u""), u"");
    // Any input comes out as characters of the alphabet.
    std::u16string strOut = DecodeFromIndices(un, Range(0, 511));
    // Decoding never drops a unit, so the output is as long as the input.
    ASSERT_EQ(strOut.size(), 512u);
    EXPECT_EQ(strOut.find_first_not_of(un.ToString()), std::u16string::npos);
}

TEST(Generator, RejectsBytesAtOrAboveTheLargestMultipleOfCount) {
    // 62 codes: bytes 248 to 255 would favour positions 0 to 7 under r mod 62, so they
    // are drawn again.
    CCharSet uln = BuildCharSet(kClassUpper | kClassLower | kClassNumber);
    CScriptedBytes script({248, 255, 0, 61, 62, 247, 249, 1});
    // Bytes 248, 255 and 249 are skipped; 0, 61, 62, 247 and 1 reduce to positions 0, 61, 0, 61
    // and 1. With digits, capitals and small letters in that order, these are "0", "z", "0", "z"
    // and "1".
    EXPECT_EQ(GeneratePassword(uln, 5, script.Source()), u"0z0z1");
    EXPECT_EQ(script.Served(), 8u);

    // 36 codes: 256 mod 36 = 4, so 252 to 255 are rejected and 251 is the last kept.
    CCharSet un = BuildCharSet(kClassUpper | kClassNumber);
    CScriptedBytes script2({252, 253, 254, 255, 251, 36});
    EXPECT_EQ(GeneratePassword(un, 2, script2.Source()), u"Z0");
}

TEST(Generator, EveryPositionGetsTheSameShareOfBytes) {
    // Feeding each byte value once is the exact distribution of a uniform byte: every
    // code of the alphabet must come out equally often.
    for (int nFlags : {kClassUpper | kClassLower | kClassNumber, kClassUpper | kClassNumber,
                       kClassMark, kClassEmail, kClassChar, kClassFull, kClassNumber}) {
        CCharSet cs = BuildCharSet(nFlags);
        int nCount = cs.GetCount();
        // The largest multiple of nCount within 256: 62 codes give 248, 3 codes give 255, and 256
        // codes give 256, where no byte is rejected.
        int nKept = 256 - 256 % nCount;
        // The bytes that must be rejected come first, so a draw that used them would
        // also end before the last kept bytes and skew the counts.
        std::vector<uint8_t> bytes;
        for (int b = nKept; b < 256 + nKept; ++b) {
            bytes.push_back(static_cast<uint8_t>(b % 256));
        }
        CScriptedBytes script(bytes);
        // Asking for nKept characters uses each acceptable byte exactly once, so all 256 scripted
        // bytes are consumed.
        std::u16string str = GeneratePassword(cs, nKept, script.Source());
        ASSERT_EQ(static_cast<int>(str.size()), nKept);
        EXPECT_EQ(script.Served(), 256u);
        std::vector<int> hits(256, 0);
        for (char16_t ch : str) {
            // Must stay ahead of the count below, which uses the character itself as an index into
            // 256 entries.
            ASSERT_GE(cs.FindCode(ch), 0);
            ++hits[ch];
        }
        for (int i = 0; i < nCount; ++i) {
            // For 62 codes this is 4, the same as 248 / 62, because the integer division drops the
            // rejected remainder.
            EXPECT_EQ(hits[cs.GetCode(i)], 256 / nCount)
                << "flags " << nFlags << " code " << int(cs.GetCode(i));
        }
    }
}

// No script is passed here, so the characters cannot be predicted; length and membership of the
// alphabet are what can be checked.
TEST(Generator, SecureSourceGivesAlphabetCharactersOfTheRequestedLength) {
    for (int nFlags : {kClassUpper | kClassLower | kClassNumber, kClassEmail, kClassFull}) {
        CCharSet cs = BuildCharSet(nFlags);
        for (int nLength : {1, 16, 32}) {
            std::u16string str = GeneratePassword(cs, nLength);
            ASSERT_EQ(static_cast<int>(str.size()), nLength);
            EXPECT_EQ(str.find_first_not_of(cs.ToString()), std::u16string::npos);
        }
    }
}

TEST(Generator, EmptyAlphabetAndFailingSourceAreErrors) {
    // With no codes there is no position to map a byte to, so a length of 8 cannot be met.
    EXPECT_THROW(GeneratePassword(BuildCharSet(0), 8), std::invalid_argument);
    ByteSource fnBroken = [](uint8_t*, std::size_t) { throw std::runtime_error("no entropy"); };
    // The exception of the source reaches the caller, and its type differs from the one for an
    // empty alphabet, so the two failures can be told apart.
    EXPECT_THROW(GeneratePassword(BuildCharSet(kClassUpper), 8, fnBroken), std::runtime_error);
}
