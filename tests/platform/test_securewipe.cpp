/*
 * Checks that SecureWipe overwrites memory in place, for a raw range as well as for strings and
 * vectors, which it also empties. The container tests note the buffer's address before the wipe
 * and look at that same memory afterwards.
 */
#include "platform/securewipe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace std::string_literals;

TEST(SecureWipe, ZeroesExactlyTheGivenBytes) {
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SecureWipe(buf + 2, 4);
    // Offset 2 and length 4 cover indexes 2 to 5; the neighbours on both sides must survive.
    const uint8_t expected[8] = {1, 2, 0, 0, 0, 0, 7, 8};
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), std::vector<uint8_t>(expected, expected + 8));

    // Nothing to wipe is no error.
    SecureWipe(nullptr, 0);
    SecureWipe(buf, 0);
    EXPECT_EQ(buf[0], 1);
}

// The buffer is zeroed in place before the string empties: clear() keeps the buffer, so
// the old characters are read through a pointer taken before the wipe.
TEST(SecureWipe, StringsAreZeroedInPlaceThenEmptied) {
    struct SCase {
        const char* m_szName;
        std::u16string m_str;
    } cases[] = {
        {"short, in the string's own buffer", u"key"},
        {"long, on the heap", std::u16string(200, u'k')},
        {"with null characters", u"a\0b"s},
    };
    // Taken by reference: a copy would have its own buffer, and the case's string would stay
    // unwiped.
    for (SCase& c : cases) {
        // Saved first, because the size is 0 after the wipe.
        const std::size_t nSize = c.m_str.size();
        const char16_t* pBuffer = c.m_str.data();
        SecureWipe(c.m_str);
        EXPECT_TRUE(c.m_str.empty()) << c.m_szName;
        // An unchanged address shows that the string was not given a new buffer, which would leave
        // the old one out of reach.
        EXPECT_EQ(c.m_str.data(), pBuffer) << c.m_szName;
        EXPECT_EQ(std::u16string(pBuffer, nSize), std::u16string(nSize, u'\0')) << c.m_szName;
    }

    std::string strNarrow(100, 'x');
    const char* pNarrow = strNarrow.data();
    SecureWipe(strNarrow);
    EXPECT_TRUE(strNarrow.empty());
    EXPECT_EQ(std::string(pNarrow, 100), std::string(100, '\0'));

    std::u16string strEmpty;
    SecureWipe(strEmpty);
    EXPECT_TRUE(strEmpty.empty());
}

TEST(SecureWipe, VectorsAreZeroedInPlaceThenEmptied) {
    std::vector<uint8_t> bytes = {9, 8, 7, 6, 5};
    const uint8_t* pBuffer = bytes.data();
    SecureWipe(bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(bytes.data(), pBuffer);
    EXPECT_EQ(std::vector<uint8_t>(pBuffer, pBuffer + 5), std::vector<uint8_t>(5, 0));

    // Elements wider than a byte: the length must be 2 * 4 = 8 bytes. Wiping only size() bytes
    // would clear half of the first word and none of the second.
    std::vector<uint32_t> words = {0xDEADBEEF, 0x12345678};
    const uint32_t* pWords = words.data();
    SecureWipe(words);
    EXPECT_EQ(pWords[0], 0u);
    EXPECT_EQ(pWords[1], 0u);
}
