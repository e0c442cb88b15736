#include "protect/cipherkey.h"

#include "../support/rowname.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::vector<int> KeyBytes(const CCipherKey& key, int nFrom, int nTo) {
    std::vector<int> bytes;
    for (int p = nFrom; p < nTo; ++p) {
        bytes.push_back(key.GetKeyByte(p));
    }
    return bytes;
}

CCipherKey KeyOf(const std::u16string& str) {
    CCipherKey key;
    EXPECT_EQ(key.SetMasterKey(str), -1);
    return key;
}

} // namespace

TEST(CipherKey, NewKeyAndEmptyKeyGiveZeroKeyBytes) {
    CCipherKey fresh;
    EXPECT_EQ(KeyBytes(fresh, 0, 32), std::vector<int>(32, 0));
    EXPECT_EQ(fresh.Encipher(u"A"), u"41");
    EXPECT_EQ(fresh.Decipher(u"41"), u"A");

    CCipherKey empty = KeyOf(u"");
    EXPECT_EQ(KeyBytes(empty, 0, 32), std::vector<int>(32, 0));
}

// At positions 7, 15 and 31 the rotations are by 8/16, 16/0 and 0/0 bits, so a key
// byte either stays in place or leaves only its sign extension (0x00 or 0xFF) in the
// low 8 bits: K(7) = k0 + s(k1) + s(k2), K(15) = k0 + s(k1) + k2, K(31) = k0 + k1 + k2.
int SignFill(int b) {
    return b >= 0x80 ? 0xFF : 0x00;
}

struct SKeyCase {
    const char* pszName;
    const char16_t* m_szKey;
    int m_k0, m_k1, m_k2;
};

class CipherKeyDerivation : public testing::TestWithParam<SKeyCase> {};

TEST_P(CipherKeyDerivation, DerivesKeyBytesFromFourCharacterWords) {
    const SKeyCase& c = GetParam();
    CCipherKey key = KeyOf(c.m_szKey);
    EXPECT_EQ(key.GetKeyByte(7), (c.m_k0 + SignFill(c.m_k1) + SignFill(c.m_k2)) & 0xFF);
    EXPECT_EQ(key.GetKeyByte(15), (c.m_k0 + SignFill(c.m_k1) + c.m_k2) & 0xFF);
    EXPECT_EQ(key.GetKeyByte(31), (c.m_k0 + c.m_k1 + c.m_k2) & 0xFF);
    EXPECT_EQ(key.GetMasterKey(), c.m_szKey);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CipherKeyDerivation,
    testing::Values(
        // Base64 characters derive the bytes of their Base64 decoding.
        SKeyCase{"Man", u"TWFu", 'M', 'a', 'n'}, SKeyCase{"FirstByteOne", u"AQAA", 1, 0, 0},
        SKeyCase{"LastByteOne", u"AAAB", 0, 0, 1}, SKeyCase{"Digits", u"0123", 0xD3, 0x5D, 0xB7},
        // A fifth character adds its value shifted left by 18 bits to the first word:
        // 'T' is 19, so k0 grows by 19 << 2 = 0x4C.
        SKeyCase{"FifthCharacter", u"TWFuT", 0x99, 0x61, 0x6E},
        // Carries beyond 24 bits are dropped: 0xFFFFFF + 0xFC0000 = 0xFBFFFF (low 24).
        SKeyCase{"CarryDropped", u"/////", 0xFB, 0xFF, 0xFF},
        // Other characters count by their code unit mod 64: '!' 33, '_' 31, '~' 62, so
        // "~" stands where "+" does.
        SKeyCase{"Exclamations", u"!!!!", 0x86, 0x18, 0x61},
        SKeyCase{"Tildes", u"~~~~", 0xFB, 0xEF, 0xBE},
        // Japanese: U+3042, U+3044, U+3046 give 2, 4, 6 -> 0x084180.
        SKeyCase{"Japanese", u"\u3042\u3044\u3046", 0x08, 0x41, 0x80}),
    SRowName());

TEST(CipherKey, KeyByteVectorsForTwoWordKey) {
    // "Q+/z9!": k = 0x39, 0xFF, 0xF3 (k1 and k2 sign-extend).
    CCipherKey key = KeyOf(u"Q+/z9!");
    std::vector<int> expected = {7,  119, 55, 55, 55, 55, 55, 55, 55,
                                 55, 55,  55, 55, 55, 52, 43, 7,  119};
    EXPECT_EQ(KeyBytes(key, 0, 18), expected);
    EXPECT_EQ(key.Encipher(u"Pa$s"), u"57d85baa");
    EXPECT_EQ(key.Decipher(u"57d85baa"), u"Pa$s");
}

TEST(CipherKey, HighKeyBytesAreSignExtendedBeforeRotation) {
    // k1 = 0x80: 0xFFFFFF80 rotated left by 1 has low byte 0x01, by 8 the byte 0xFF;
    // zero extension would give 0x00 for both.
    CCipherKey k1High = KeyOf(u"AIAA");
    EXPECT_EQ(k1High.GetKeyByte(0), 1);
    EXPECT_EQ(k1High.GetKeyByte(7), 0xFF);
    EXPECT_EQ(k1High.GetKeyByte(24), 0xFF);
    EXPECT_EQ(k1High.GetKeyByte(30), 0xC0);
    // k2 = 0x80 rotates by twice the step.
    CCipherKey k2High = KeyOf(u"AACA");
    EXPECT_EQ(KeyBytes(k2High, 0, 4), (std::vector<int>{3, 15, 63, 255}));
    EXPECT_EQ(k2High.GetKeyByte(12), 0xFE);
    EXPECT_EQ(k2High.GetKeyByte(15), 0x80);
}

TEST(CipherKey, KeyBytesRepeatEveryThirtyTwoPositions) {
    for (const char16_t* szKey : {u"TWFu", u"AIAA", u"Q+/z9!", u"\u3042x~"}) {
        CCipherKey key = KeyOf(szKey);
        for (int p = 0; p < 200; ++p) {
            ASSERT_EQ(key.GetKeyByte(p), key.GetKeyByte(p + 32)) << "position " << p;
        }
        EXPECT_EQ(key.GetKeyByte(31), key.GetKeyByte(63));
        EXPECT_EQ(key.GetKeyByte(0), key.GetKeyByte(32));
    }
    // Not constant within a period, or the test above would prove nothing.
    CCipherKey key = KeyOf(u"TWFu");
    EXPECT_NE(key.GetKeyByte(0), key.GetKeyByte(1));
}

TEST(CipherKey, RejectsDisallowedCharacterAndKeepsKeyInEffect) {
    struct {
        const char* pszName;
        std::u16string m_strKey;
        int m_nResult;
    } cases[] = {
        {"space", u"a bc", 1},
        {"left brace first", u"{abc", 0},
        {"tilde", u"abc~", -1},
        {"grave accent", u"ab`c", 2},
        {"vertical bar", u"abc|", 3},
        {"right brace", u"abc}", 3},
        {"tab first", u"\tabc", 0},
        {"null", u"ab\u0000c"s, 2},
        {"exclamation and underscore", u"!_az", -1},
        {"delete", u"\u007f", -1},
        {"Latin-1", u"\xff", -1},
        {"surrogate pair", u"\U0001F600", -1},
        {"first of two", u"ok ok{", 2},
        {"empty", u"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CCipherKey key = KeyOf(u"TWFu");
        EXPECT_EQ(key.SetMasterKey(c.m_strKey), c.m_nResult);
        if (c.m_nResult >= 0) {
            EXPECT_EQ(key.GetMasterKey(), u"TWFu");
            EXPECT_EQ(key.GetKeyByte(7), 'M');
            EXPECT_EQ(key.GetKeyByte(31), ('M' + 'a' + 'n') & 0xFF);
        } else {
            EXPECT_EQ(key.GetMasterKey(), c.m_strKey);
        }
    }
}

TEST(CipherKey, ClearForgetsKey) {
    CCipherKey key = KeyOf(u"TWFu");
    key.Clear();
    EXPECT_EQ(key.GetMasterKey(), u"");
    EXPECT_EQ(KeyBytes(key, 0, 32), std::vector<int>(32, 0));
    EXPECT_EQ(key.Encipher(u"A"), u"41");
}

TEST(CipherKey, ClearAndReplaceZeroTheOldKeysMemory) {
    const std::u16string strLong = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
    CCipherKey key = KeyOf(strLong);
    const char16_t* pBuf = key.GetMasterKey().data();

    // A shorter key reuses the buffer; the old key's tail must not survive behind it.
    ASSERT_EQ(key.SetMasterKey(u"xy"), -1);
    ASSERT_EQ(key.GetMasterKey().data(), pBuf) << "buffer was reallocated";
    for (std::size_t i = 3; i < strLong.size(); ++i) {
        EXPECT_EQ(pBuf[i], 0) << "index " << i;
    }

    ASSERT_EQ(key.SetMasterKey(strLong), -1);
    ASSERT_EQ(key.GetMasterKey().data(), pBuf);
    key.Clear();
    for (std::size_t i = 0; i < strLong.size(); ++i) {
        EXPECT_EQ(pBuf[i], 0) << "index " << i;
    }
}

TEST(CipherKey, CopiesAreIndependent) {
    CCipherKey key = KeyOf(u"TWFu");
    CCipherKey copy(key);
    key.Clear();
    EXPECT_EQ(copy.GetMasterKey(), u"TWFu");
    EXPECT_EQ(copy.GetKeyByte(7), 'M');
    CCipherKey assigned;
    assigned = copy;
    copy.Clear();
    EXPECT_EQ(assigned.GetKeyByte(7), 'M');
}

TEST(CipherKey, EncipherWritesTwoLowerCaseHexDigitsOfTheLowByte) {
    CCipherKey none;
    EXPECT_EQ(none.Encipher(u""), u"");
    EXPECT_EQ(none.Encipher(u"\u0000\u000a\u00ab"s), u"000aab");
    // Only the low byte enters: U+3042 is written like U+0042.
    EXPECT_EQ(none.Encipher(u"\u3042"), u"42");
    // K(p) = 1 everywhere for "AQAA": U+00FF wraps to "00".
    CCipherKey one = KeyOf(u"AQAA");
    EXPECT_EQ(one.Encipher(u"\u00ff\u00fe"), u"00ff");
    // "TWFu": K(0) = 199, so "A" gives (199 + 65) mod 256 = 8.
    EXPECT_EQ(KeyOf(u"TWFu").Encipher(u"A"), u"08");
}

TEST(CipherKey, DecipherReadsPairsLeniently) {
    struct {
        const char* pszName;
        const char16_t* m_szText;
        std::u16string m_strPlain; // under the empty key
    } cases[] = {
        {"empty", u"", u""},
        {"two pairs", u"4142", u"AB"},
        {"upper-case digits", u"FF", u"\u00ff"},
        {"mixed-case digits", u"fF", u"\u00ff"},
        {"odd length", u"414", u"A\u0004"}, // last character alone
        {"one digit", u"f", u"\u000f"},
        {"no digits", u"zz", u"\0"s},           // read as 0
        {"digit then other", u"4z", u"\u0004"}, // the number ends at the first other character
        {"other then digit", u"z4", u"\0"s},
        {"leading space", u" 7", u"\u0007"}, // leading white space skipped
        {"leading tab", u"\t7", u"\u0007"},
        {"spaces only", u"  ", u"\0"s},
        {"plus sign", u"+f", u"\u000f"}, // optional sign
        {"minus one", u"-1", u"\u00ff"}, // negative wraps mod 256
        {"minus f", u"-f", u"\u00f1"},
        {"sign without digit", u"- ", u"\0"s},
        {"Japanese first", u"\u30424", u"\0"s}, // no digit in the pair
    };
    CCipherKey none;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(none.Decipher(c.m_szText), c.m_strPlain);
    }
    // Under a key, the number minus K(p) still wraps: "AQAA" has K = 1.
    CCipherKey one = KeyOf(u"AQAA");
    EXPECT_EQ(one.Decipher(u"zz-100"), u"\u00ff\u00fe\u00ff");
}

TEST(CipherKey, RoundTripKeepsLowBytes) {
    std::u16string strAll;
    for (int u = 0; u < 256; ++u) {
        strAll.push_back(static_cast<char16_t>(u));
    }
    for (const char16_t* szKey : {u"", u"TWFu", u"Q+/z9!", u"\u3042\u3044\u3046"}) {
        CCipherKey key = KeyOf(szKey);
        std::u16string strText = key.Encipher(strAll);
        ASSERT_EQ(strText.size(), 512u);
        EXPECT_EQ(strText.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
        EXPECT_EQ(key.Decipher(strText), strAll);
    }
    CCipherKey key = KeyOf(u"TWFu");
    EXPECT_EQ(key.Decipher(key.Encipher(u"\u3042\u00e9x")), u"\u0042\u00e9x");
}

TEST(CipherKey, WrongKeyDeciphersToOtherLowCodeUnitsWithoutError) {
    CCipherKey right = KeyOf(u"TWFu");
    CCipherKey wrong = KeyOf(u"TWFv");
    std::u16string strText = right.Encipher(u"secret-password");
    std::u16string strOther = wrong.Decipher(strText);
    ASSERT_EQ(strOther.size(), 15u);
    EXPECT_NE(strOther, u"secret-password");
    for (char16_t ch : strOther) {
        EXPECT_LE(ch, 0xFF);
    }
}

// A key holder that only enciphers keeps the key bytes, never the text; a refused text
// changes nothing, as with SetMasterKey. Equal key bytes are told apart from unequal ones.
TEST(CipherKey, KeyBytesOnlyKeepNoText) {
    struct SCase {
        std::u16string strKey;
        int nResult;
    };
    const SCase cases[] = {{u"TWFu", -1}, {u"walk-key-2024", -1}, {u"a b", 1}, {u"{x", 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.strKey.begin(), c.strKey.end()));
        CCipherKey full;
        const int nFull = full.SetMasterKey(c.strKey);
        CCipherKey bytesOnly;
        ASSERT_EQ(bytesOnly.SetMasterKey(u"prev"), -1);
        CCipherKey prev = bytesOnly;
        EXPECT_EQ(bytesOnly.SetKeyBytesOnly(c.strKey), c.nResult);
        EXPECT_EQ(nFull, c.nResult);
        if (c.nResult == -1) {
            EXPECT_EQ(bytesOnly.GetMasterKey(), u"");
            EXPECT_TRUE(bytesOnly.HasSameKeyBytes(full));
            for (int nPos = 0; nPos < 32; ++nPos) {
                EXPECT_EQ(bytesOnly.GetKeyByte(nPos), full.GetKeyByte(nPos)) << nPos;
            }
        } else {
            EXPECT_EQ(bytesOnly.GetMasterKey(), u"prev");
            EXPECT_TRUE(bytesOnly.HasSameKeyBytes(prev));
        }
    }
    CCipherKey a;
    CCipherKey b;
    ASSERT_EQ(a.SetMasterKey(u"TWFu"), -1);
    ASSERT_EQ(b.SetMasterKey(u"TWFv"), -1);
    EXPECT_FALSE(a.HasSameKeyBytes(b));
    b.Clear();
    EXPECT_FALSE(a.HasSameKeyBytes(b));
    a.Clear();
    EXPECT_TRUE(a.HasSameKeyBytes(b));
}
