/*
 * Runs the generate command in-process through RunGenerate, with string streams in place of the
 * console, and checks its exit status, its output and its error text. Generate collects these
 * three results for the tests; Lines splits the output when the passwords are plain ASCII, and
 * Codes turns it back into character codes when the class may give codes up to U+00FF. Since the
 * passwords are random, the tests check properties such as length, alphabet and frequency and not
 * exact text.
 */
#include "cli/commands.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SGenerated {
    int m_nStatus;
    std::string m_strOut;
    std::string m_strErr;
};

// The input stream is empty, so a run that tried to read standard input would meet the end of it
// at once. The results come back in one value, which lets a test print m_strErr when the status is
// wrong.
SGenerated Generate(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    int nStatus = RunGenerate(args, in, out, err);
    return {nStatus, out.str(), err.str()};
}

// getline drops the line feeds, and a line feed at the very end adds no empty line: "ab\ncd\n"
// gives two lines. It fits only alphabets that hold no line feed of their own.
std::vector<std::string> Lines(const std::string& str) {
    std::vector<std::string> lines;
    std::istringstream ss(str);
    std::string strLine;
    while (std::getline(ss, strLine)) {
        lines.push_back(strLine);
    }
    return lines;
}

// UTF-8 of U+0000 to U+00FF back to the codes.
std::vector<int> Codes(const std::string& str) {
    std::vector<int> codes;
    for (std::size_t i = 0; i < str.size(); ++i) {
        // Plain char may be signed, and a byte such as 0xC3 would then be negative and pass the
        // test for ASCII.
        unsigned char b = static_cast<unsigned char>(str[i]);
        if (b < 0x80) {
            codes.push_back(b);
        } else {
            // U+0080 to U+00FF have just two lead bytes in UTF-8: 0xC2 for codes up to U+00BF and
            // 0xC3 for the rest.
            EXPECT_TRUE(b == 0xC2 || b == 0xC3) << int(b);
            EXPECT_LT(i + 1, str.size());
            // Five bits come from the lead byte and six from the next. For the bytes C3 A9, 0x03
            // shifted by 6 is 0xC0, and with 0x29 it gives 0xE9. If the lead byte is the last one,
            // str[i + 1] reads the string's terminating null, which is defined.
            codes.push_back(((b & 0x1F) << 6) | (static_cast<unsigned char>(str[i + 1]) & 0x3F));
            ++i;
        }
    }
    return codes;
}

const std::string kUln = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

} // namespace

TEST(Generate, DefaultsToOneSixteenCharacterPasswordOfUpperLowerDigits) {
    SGenerated run = Generate({});
    ASSERT_EQ(run.m_nStatus, kExitOk) << run.m_strErr;
    std::vector<std::string> lines = Lines(run.m_strOut);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 16u);
    EXPECT_EQ(lines[0].find_first_not_of(kUln), std::string::npos);
    EXPECT_EQ(run.m_strOut.back(), '\n');
}

TEST(Generate, ManyPasswordsAreUniformOverTheAlphabet) {
    SGenerated run = Generate({"-n", "10000", "-L", "32", "-c", "ULN"});
    ASSERT_EQ(run.m_nStatus, kExitOk) << run.m_strErr;
    std::vector<std::string> lines = Lines(run.m_strOut);
    ASSERT_EQ(lines.size(), 10000u);
    std::map<char, long> counts;
    for (const std::string& strLine : lines) {
        ASSERT_EQ(strLine.size(), 32u);
        ASSERT_EQ(strLine.find_first_not_of(kUln), std::string::npos) << strLine;
        for (char ch : strLine) {
            ++counts[ch];
        }
    }
    // All 62 characters must turn up; about 5161 of each are expected (320,000 / 62).
    ASSERT_EQ(counts.size(), 62u);
    // Drawing r mod 62 would give "0" to "7" 5/4 as often as the rest; uniform draws
    // give a ratio within a few tenths of a percent of 1 over 320,000 characters.
    double fLow = 0, fRest = 0;
    for (const auto& [ch, n] : counts) {
        (ch >= '0' && ch <= '7' ? fLow : fRest) += static_cast<double>(n);
    }
    // Averages per character: 8 characters are in fLow and 54 in fRest. Since 256 is 4 * 62 + 8, a
    // plain modulo of a byte would favour the first eight and give 1.25 here, well past the upper
    // limit.
    double fRatio = (fLow / 8) / (fRest / 54);
    EXPECT_GT(fRatio, 0.9);
    EXPECT_LT(fRatio, 1.1);
}

TEST(Generate, ClassesChooseTheAlphabet) {
    struct {
        const char* m_szClasses;
        int m_nMin, m_nMax;   // codes the output may hold
        const char* m_szOnly; // or exactly these
    } cases[] = {
        {"E", 0, 0, "-._"},
        {"N", 0, 0, "0123456789"},
        {"NNN", 0, 0, "0123456789"},
        {"EN", 0, 0, "-.0123456789_"},
        {"M", 0, 0, "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
        {"C", 0x21, 0xFF, nullptr},
        {"F", 0x00, 0xFF, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szClasses); // the class letters name the row
        SGenerated run = Generate({"-c", c.m_szClasses, "-L", "200"});
        ASSERT_EQ(run.m_nStatus, kExitOk) << run.m_strErr;
        // Only the final line feed is cut off. Lines would not do here, because class F covers
        // U+0000 to U+00FF and a password may hold line feeds itself.
        std::string strBody = run.m_strOut.substr(0, run.m_strOut.size() - 1);
        std::vector<int> codes = Codes(strBody);
        EXPECT_EQ(codes.size(), 200u) << c.m_szClasses;
        for (int code : codes) {
            if (c.m_szOnly != nullptr) {
                // Searching a std::string and not the C string keeps the terminating null out of
                // the alphabet, so a code of 0 fails.
                EXPECT_NE(std::string(c.m_szOnly).find(static_cast<char>(code)), std::string::npos)
                    << c.m_szClasses << " gave " << code;
            } else {
                EXPECT_GE(code, c.m_nMin);
                EXPECT_LE(code, c.m_nMax);
            }
        }
    }
}

TEST(Generate, NonAsciiCodesArePrintedAsTheirUtf8) {
    // 1024 characters of class C hold codes above 0x7F with near certainty; each comes
    // out as two UTF-8 bytes.
    SGenerated run = Generate({"-c", "C", "-L", "1024"});
    ASSERT_EQ(run.m_nStatus, kExitOk);
    std::vector<int> codes = Codes(run.m_strOut.substr(0, run.m_strOut.size() - 1));
    ASSERT_EQ(codes.size(), 1024u);
    // 1025 bytes would be 1024 ASCII characters and the line feed; one more byte proves that some
    // character took two.
    EXPECT_GT(run.m_strOut.size(), 1025u);
}

TEST(Generate, BadArgumentsAreUsageErrors) {
    struct {
        const char* pszName;
        std::vector<std::string> m_args;
        const char* m_szMessage;
    } cases[] = {
        {"no class", {"-c", ""}, "no character class"},
        {"unknown class", {"-c", "ULX"}, "unknown class letter 'X'"},
        {"lower-case classes", {"-c", "uln"}, "unknown class letter 'u'"},
        {"classes in parentheses", {"-c", "(ULN)"}, "unknown class letter '('"},
        {"length zero", {"-L", "0"}, "length must be a number from 1 to 1024"},
        {"length above 1024", {"-L", "1025"}, "length must be a number from 1 to 1024"},
        {"negative length", {"-L", "-5"}, "length must be"},
        {"length with letters", {"-L", "12abc"}, "length must be"},
        {"length beyond int", {"-L", "99999999999999999999"}, "length must be"},
        {"length without value", {"-L"}, "needs a value"},
        {"count zero", {"-n", "0"}, "count must be"},
        {"count not a number", {"-n", "x"}, "count must be"},
        {"unknown option", {"--bogus"}, "unknown option '--bogus'"},
        {"bare number", {"16"}, "unexpected argument '16'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        SGenerated run = Generate(c.m_args);
        EXPECT_EQ(run.m_nStatus, kExitUsage) << c.m_szMessage;
        // A refused run must leave standard output empty, so that a script cannot take an error
        // for a password.
        EXPECT_EQ(run.m_strOut, "");
        EXPECT_NE(run.m_strErr.find(c.m_szMessage), std::string::npos) << run.m_strErr;
    }
}

TEST(Generate, LengthBoundsAreAccepted) {
    // Both ends of the range are accepted; their neighbours 0 and 1025 are among the bad arguments
    // above.
    for (const char* szLength : {"1", "1024"}) {
        SGenerated run = Generate({"-L", szLength, "-n", "3"});
        ASSERT_EQ(run.m_nStatus, kExitOk);
        for (const std::string& strLine : Lines(run.m_strOut)) {
            EXPECT_EQ(strLine.size(), std::stoul(szLength));
        }
    }
}

TEST(Generate, HelpSaysNonAsciiIsPrintedAsIs) {
    SGenerated run = Generate({"--help"});
    EXPECT_EQ(run.m_nStatus, kExitOk);
    EXPECT_NE(run.m_strOut.find("printed as they are"), std::string::npos);
    EXPECT_NE(run.m_strOut.find("usage: quillet-cli generate"), std::string::npos);
}
