/*
 * Checks the text in which a protected value is stored: each character becomes its position in the
 * alphabet named by a type string, the position is enciphered with the key, and the result is
 * written as two hex digits. Fixed texts pin the format in both directions, and round trips cover
 * the character classes and a long value. The remaining tests cover refused characters and
 * decoding with a wrong key or malformed text. Encoding reports a refusal through its result,
 * while decoding returns text even when the key is wrong.
 */
#include "protect/protectedvalue.h"

#include "protect/cipherkey.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// The tests take -1 from SetMasterKey as acceptance. Any other answer is recorded as a failure but
// does not stop the test.
CCipherKey KeyOf(const std::u16string& strKey) {
    CCipherKey key;
    EXPECT_EQ(key.SetMasterKey(strKey), -1);
    return key;
}

} // namespace

// Stored texts worked out by hand: the positions in the type's alphabet, enciphered.
TEST(ProtectedValue, StoredFormIsTheEncipheredAlphabetPositions) {
    const CCipherKey none; // no key: each position as two hex digits
    // The key byte is added to the position: P is 0x50 and is stored as 57, so the first key byte
    // is 7.
    const CCipherKey twoWords = KeyOf(u"Q+/z9!");
    struct SCase {
        const char* m_szName;
        const CCipherKey& m_key;
        std::u16string m_strType;
        std::u16string m_strClear;
        std::u16string m_strStored;
    } cases[] = {
        // 0-9 are positions 0-9, A-Z positions 10-35.
        {"upper and digits, no key", none, u"(UN)", u"A1", u"0a01"},
        {"lower only, no key", none, u"(L)", u"az", u"0019"},
        // The full alphabet's positions are the codes themselves.
        {"full alphabet, two-word key", twoWords, u"(F)", u"Pa$s", u"57d85baa"},
        {"empty value", twoWords, u"(ULN)", u"", u""},
        {"empty value, no class", none, u"()", u"", u""},
    };
    for (const SCase& c : cases) {
        // Starting from old text shows that the output is replaced, even by an empty value.
        std::u16string strStored = u"stale";
        EXPECT_TRUE(EncodeProtectedValue(c.m_key, c.m_strType, c.m_strClear, strStored))
            << c.m_szName;
        EXPECT_EQ(strStored, c.m_strStored) << c.m_szName;
        // Decodes the literal, not the text just encoded, so that matching mistakes in both
        // directions cannot cancel out.
        EXPECT_EQ(DecodeProtectedValue(c.m_key, c.m_strType, c.m_strStored), c.m_strClear)
            << c.m_szName;
    }
}

TEST(ProtectedValue, EveryValueOfItsAlphabetComesBackUnderAKey) {
    const CCipherKey key = KeyOf(u"abcDEF123+/");
    struct SCase {
        const char* m_szName;
        std::u16string m_strType;
        std::u16string m_strClear;
    } cases[] = {
        {"letters and digits", u"(ULN)", u"Secret42"},
        {"mail characters", u"(LE)", u"first.last_name-x"},
        {"marks", u"(M)", u"!\"#$%&'()*+,/:;<=>?@[\\]^`{|}~"},
        {"high codes", u"(C)", u"\u00e9\u00ff\u0021"},
        {"controls and space", u"(F)", u"\u0000\t \u00ff"s},
        {"long value past the key's period", u"(N)", std::u16string(100, u'7')},
    };
    for (const SCase& c : cases) {
        std::u16string strStored;
        ASSERT_TRUE(EncodeProtectedValue(key, c.m_strType, c.m_strClear, strStored)) << c.m_szName;
        // Two digits per character whatever the key: the 100 sevens give 200.
        EXPECT_EQ(strStored.size(), 2 * c.m_strClear.size()) << c.m_szName;
        EXPECT_EQ(DecodeProtectedValue(key, c.m_strType, strStored), c.m_strClear) << c.m_szName;
    }
}

// A refused value still gives a stored text: the positions before the refused character,
// enciphered, which the panel discards.
TEST(ProtectedValue, CharacterOutsideTheAlphabetIsRefused) {
    const CCipherKey none;
    struct SCase {
        const char* m_szName;
        std::u16string m_strType;
        std::u16string m_strClear;
        // Positions count within the type's own alphabet: (C) starts at 0x21, so the a of "a b" is
        // 0x61 - 0x21 = 0x40, and the space ends the text there.
        std::u16string m_strStoredBefore;
    } cases[] = {
        {"upper case in a lower-case field", u"(L)", u"aB", u"00"},
        {"lower case after upper and digits", u"(UN)", u"AB1a", u"0a0b01"},
        {"no class holds anything", u"()", u"a", u""},
        {"above U+00FF", u"(F)", u"x\u3042", u"78"},
        {"space outside the printable codes", u"(C)", u"a b", u"40"},
    };
    for (const SCase& c : cases) {
        std::u16string strStored = u"stale";
        EXPECT_FALSE(EncodeProtectedValue(none, c.m_strType, c.m_strClear, strStored))
            << c.m_szName;
        EXPECT_EQ(strStored, c.m_strStoredBefore) << c.m_szName;
    }
}

TEST(ProtectedValue, DecodingNeverFailsAndStaysInTheAlphabet) {
    const CCipherKey right = KeyOf(u"right-key");
    const CCipherKey wrong = KeyOf(u"wrong-key");
    std::u16string strStored;
    ASSERT_TRUE(EncodeProtectedValue(right, u"(UN)", u"PASSWORD2024", strStored));
    const std::u16string strOther = DecodeProtectedValue(wrong, u"(UN)", strStored);
    // Twelve characters were stored as 24 digits, and a wrong key changes the characters but not
    // their number.
    EXPECT_EQ(strOther.size(), 12u);
    EXPECT_NE(strOther, u"PASSWORD2024");
    for (char16_t ch : strOther) {
        EXPECT_TRUE((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')) << int(ch);
    }
    // Without a class every position reads as a space; text that is not hex reads as 0.
    EXPECT_EQ(DecodeProtectedValue(right, u"()", strStored), std::u16string(12, u' '));
    // The pair zz gives position 0; 0b is position 11, past the ten digits, and wraps round to 1.
    EXPECT_EQ(DecodeProtectedValue(CCipherKey(), u"(N)", u"zz0b"), u"01");
}
