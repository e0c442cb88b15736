/*
 * Checks two decoders of code page 932 bytes into UTF-16 against tables of byte strings and
 * expected text. DecodeCp932 takes any input and puts U+FFFD where bytes do not decode, while
 * DecodeCp932Strict returns false and gives the offset of the failure. Both are also run on input
 * thousands of bytes long, so that state carried from one buffer to the next is tested.
 */
#include "platform/codepage932.h"

#include <gtest/gtest.h>

TEST(CodePage932, DecodesTheWindowsMapping) {
    struct SCase {
        const char* pszName;
        std::string bytes;
        std::u16string expected;
    };
    // A failed pair costs only its lead byte: in 93 20 78 the 93 becomes U+FFFD, then 20 is
    // decoded again as a space.
    const SCase cases[] = {
        {"ascii", "abc 123", u"abc 123"},
        {"empty", "", u""},
        {"kanji", "\x93\xFA\x96\x7B\x8C\xEA", u"日本語"},
        {"half-width katakana", "\xB1\xB2", u"\uFF71\uFF72"},
        {"NEC circled digit", "\x87\x40", u"\u2460"},
        // The Windows table maps these where plain Shift_JIS does not.
        {"wave dash", "\x81\x60", u"\uFF5E"},
        {"full-width reverse solidus", "\x81\x5F", u"\uFF3C"},
        {"undefined single byte", "a\xA0z", u"a\uFFFDz"},
        {"lead byte at the end", "ab\x93", u"ab\uFFFD"},
        {"bad trail byte", "\x93\x20x", u"\uFFFD x"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(DecodeCp932(c.bytes), c.expected) << c.pszName;
    }
}

TEST(CodePage932, LongTextCrossesTheConversionBuffer) {
    std::string bytes;
    std::u16string expected;
    for (int i = 0; i < 3000; ++i) {
        bytes += "\x82\xA0"; // あ
        expected += u'\u3042';
        // The single bad byte after characters 0, 1000 and 2000 moves the following pairs from
        // even to odd offsets and back, so a pair can straddle a buffer end of either parity.
        if (i % 1000 == 0) {
            bytes += '\xA0';
            expected += u'\uFFFD';
        }
    }
    EXPECT_EQ(DecodeCp932(bytes), expected);
}

// Text of unknown encoding: decoded whole, or refused at the first byte that is no
// character of code page 932, even past the converter's first buffer.
TEST(CodePage932, StrictDecodingStopsAtTheFirstByteNotTaken) {
    std::string long_ = std::string(3000, 'a') + "\x82\xA0";
    std::string longBad = std::string(1500, 'a');
    for (int i = 0; i < 600; ++i) {
        longBad += "\x82\xA0";
    }
    // Offset 2700: 1500 letters plus 600 pairs of two bytes.
    longBad += "\xFD";
    const struct {
        const char* pszName;
        std::string bytes;
        bool bOk;
        // Offset in bytes, not characters; for a bad pair it is that of the lead byte, so 1 for 78
        // 93 20.
        std::size_t nBad;
        std::u16string expected; // when bOk
    } cases[] = {
        {"empty", "", true, 0, u""},
        {"kanji and katakana", "\x93\xFA\x96\x7B\xB1", true, 0, u"日本\uFF71"},
        {"a trail byte like a reverse solidus", "\x95\x5C", true, 0, u"表"},
        {"long", long_, true, 0, std::u16string(3000, u'a') + u"あ"},
        {"undefined single byte", "ab\xA0z", false, 2, u""},
        {"byte 0x80", "\x80", false, 0, u""},
        {"lead byte at the end", "ab\x93", false, 2, u""},
        {"bad trail byte", "x\x93\x20", false, 1, u""},
        {"unassigned pair", "\x85\x40", false, 0, u""},
        {"past the first buffer", longBad, false, longBad.size() - 1, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::u16string out;
        // No case expects this value, so a refusal that leaves the offset unset fails the check.
        std::size_t nBad = 12345;
        ASSERT_EQ(DecodeCp932Strict(c.bytes, out, nBad), c.bOk);
        if (c.bOk) {
            EXPECT_EQ(out, c.expected);
        } else {
            EXPECT_EQ(nBad, c.nBad);
        }
    }
}
