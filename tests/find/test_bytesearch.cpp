// The byte search under find, against std::string_view::find: the sixteen-place scan, its
// tail, hits that straddle sixteen-byte steps, near misses and the ends of the text.

#include "find/bytesearch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using findbytes::FindBytes;

TEST(ByteSearch, AgreesWithTheStandardSearch) {
    struct SCase {
        const char* pszWhat;
        std::string strHay;
        std::size_t nFrom;
        std::string strNeedle;
    };
    const std::string strLong = std::string(40, 'a') + "abcX" + std::string(40, 'b') + "abcd";
    const SCase cases[] = {
        {"empty text", "", 0, "ab"},
        {"empty needle", "xyz", 1, ""},
        {"empty needle at the end", "xyz", 3, ""},
        {"from past the end", "xyz", 4, "y"},
        {"needle longer than the rest", "abcdef", 4, "efg"},
        {"one byte", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzq", 0, "q"},
        {"two bytes at the very end", std::string(37, 'x') + "ab", 0, "ab"},
        {"at the start", "abcd" + std::string(30, 'x'), 0, "abc"},
        {"across a sixteen-byte step", std::string(14, 'x') + "needle" + std::string(20, 'x'), 0,
         "needle"},
        {"first and last bytes match, middle not", strLong, 0, "abcd"},
        {"first and last bytes match, middle not, from inside", strLong, 41, "abcd"},
        {"no hit", strLong, 0, "abce"},
        {"a hit before nFrom is not seen", "abc" + std::string(40, 'x') + "abc", 1, "abc"},
        {"the last place, not past it", std::string(33, 'x') + "xyz", 0, "xyz"},
        {"high bytes", std::string(20, '\xE1') + "\xE3\x40\x41" + std::string(5, '\xE1'), 0,
         "\xE3\x40\x41"},
        {"needle as long as the text", "abcdefghijklmnopqrstu", 0, "abcdefghijklmnopqrstu"},
        {"a zero byte in both", std::string("ab\0cd", 5) + std::string(20, 'x'), 0,
         std::string("b\0c", 3)},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(FindBytes(c.strHay, c.nFrom, c.strNeedle),
                  c.nFrom > c.strHay.size() ? std::string_view::npos
                                            : std::string_view(c.strHay).find(c.strNeedle, c.nFrom))
            << c.pszWhat;
    }
}

// Texts of a small alphabet have many near misses; every length, start and needle is
// compared with the standard search.
TEST(ByteSearch, AgreesOnRandomTextsOfFewLetters) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter(0, 2);
    for (int nRound = 0; nRound < 3000; ++nRound) {
        std::string strHay(std::size_t(random() % 80), ' ');
        for (char& ch : strHay) {
            ch = static_cast<char>('a' + letter(random));
        }
        std::string strNeedle(std::size_t(1 + random() % 6), ' ');
        for (char& ch : strNeedle) {
            ch = static_cast<char>('a' + letter(random));
        }
        const std::size_t nFrom = strHay.empty() ? 0 : random() % (strHay.size() + 1);
        ASSERT_EQ(FindBytes(strHay, nFrom, strNeedle),
                  std::string_view(strHay).find(strNeedle, nFrom))
            << strHay << " / " << strNeedle << " from " << nFrom;
    }
}

} // namespace

namespace {

// A view is searched, not the buffer it lies in: a needle that starts inside the view but
// ends past it, or lies wholly past it, is no hit, however the bytes after the view read.
// Every view length over one buffer is tried, so that the end falls at each place of the
// sixteen-byte steps and of their tail.
TEST(ByteSearch, NeverReportsAHitPastTheEndOfItsView) {
    const std::string strNeedle = "needle";
    for (std::size_t nPad = 0; nPad < 40; ++nPad) {
        const std::string strBuffer = std::string(nPad, 'x') + strNeedle + std::string(40, 'x');
        for (std::size_t nLength = 0; nLength <= strBuffer.size(); ++nLength) {
            const std::string_view view(strBuffer.data(), nLength);
            const std::size_t nExpected =
                nLength >= nPad + strNeedle.size() ? nPad : std::string_view::npos;
            for (const std::size_t nFrom : {std::size_t{0}, nLength / 2}) {
                const std::size_t nWant = nExpected != std::string_view::npos && nFrom <= nPad
                                              ? nExpected
                                              : std::string_view::npos;
                ASSERT_EQ(FindBytes(view, nFrom, strNeedle), nWant)
                    << "needle at " << nPad << ", view of " << nLength << " from " << nFrom;
            }
        }
    }
    // Two-byte needles take the same scan; one-byte needles the byte search.
    const std::string strBuffer = std::string(33, 'x') + "ab" + "c";
    for (std::size_t nLength = 0; nLength <= strBuffer.size(); ++nLength) {
        const std::string_view view(strBuffer.data(), nLength);
        EXPECT_EQ(FindBytes(view, 0, "ab"), view.find("ab")) << nLength;
        EXPECT_EQ(FindBytes(view, 0, "c"), view.find("c")) << nLength;
    }
}

} // namespace
