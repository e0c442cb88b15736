#include "platform/codepage932.h"

#include <gtest/gtest.h>

TEST(CodePage932, DecodesTheWindowsMapping) {
    struct SCase {
        const char* pszName;
        std::string bytes;
        std::u16string expected;
    };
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
        if (i % 1000 == 0) {
            bytes += '\xA0';
            expected += u'\uFFFD';
        }
    }
    EXPECT_EQ(DecodeCp932(bytes), expected);
}
