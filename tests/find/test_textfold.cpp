// The folding of find: every row of the table in textfold.h, as pairs of texts that fold
// alike and pairs that must stay apart.
#include "find/textfold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SFoldPair {
    const char* m_pszRow; // the row of the table the pair shows
    std::u16string m_strA;
    std::u16string m_strB;
};

std::string Hex(const std::u16string& str) {
    std::string out;
    for (char16_t c : str) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

// Each pair folds to one text.
const SFoldPair kSame[] = {
    {"1 ASCII case", u"ABCXYZ", u"abcxyz"},
    {"1 Latin-1 case", u"ÀÉÖØÞ", u"àéöøþ"},
    {"1 Latin Extended-A, even pairs", u"ĀČŒŠ", u"āčœš"},
    {"1 Latin Extended-A, odd pairs", u"ĹŇŹŽ", u"ĺňźž"},
    {"1 Y with diaeresis", u"Ÿ", u"ÿ"},
    {"1 Greek", u"ΑΒΓΩΪ", u"αβγωϊ"},
    {"1 Cyrillic", u"ЁЖЯ", u"ёжя"},
    {"2 full-width capitals", u"ＡＢＣ", u"abc"},
    {"2 full-width small letters", u"ａｂｃ", u"ABC"},
    {"2 full-width digits and signs", u"１２３！＠｝", u"123!@}"},
    {"3 full-width signs", u"￠￡￢￣￤￥￦", u"¢£¬¯¦¥₩"},
    {"3 full-width white parentheses", u"｟｠", u"⦅⦆"},
    {"4 ideographic space", u"a\u3000b", u"a b"},
    {"5 half-width katakana", u"ｱｲｳｴｵﾝ", u"アイウエオン"},
    {"5 half-width small katakana", u"ｧｨｩｪｫｬｭｮｯ", u"ァィゥェォャュョッ"},
    {"5 half-width wo", u"ｦ", u"ヲ"},
    {"5 half-width punctuation", u"｡｢｣､･", u"。「」、・"},
    {"6 voiced marks alone", u"ﾞ", u"゛"},
    {"6 combining voiced mark alone", u"\u3099", u"゛"},
    {"6 semi-voiced marks alone", u"ﾟ\u309A", u"゜゜"},
    {"7 half-width voiced", u"ｶﾞｷﾞｸﾞｹﾞｺﾞ", u"ガギグゲゴ"},
    {"7 half-width voiced sa ta", u"ｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞ", u"ザジズゼゾダヂヅデド"},
    {"7 half-width voiced ha", u"ﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞ", u"バビブベボ"},
    {"7 half-width semi-voiced", u"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", u"パピプペポ"},
    {"7 half-width vu", u"ｳﾞ", u"ヴ"},
    {"7 voiced wa and wo", u"ﾜﾞｦﾞ", u"ヷヺ"},
    {"7 spacing mark after a full-width kana", u"カ゛ハ゜", u"ガパ"},
    {"7 combining marks", u"カ\u3099ハ\u309A", u"ガパ"},
    {"7 hiragana with a mark", u"か゛う\u3099", u"ガヴ"},
    {"7 iteration mark voiced", u"ヽ゛", u"ヾ"},
    {"7 a mark after a letter without a voiced form", u"ｱﾞ", u"ア゛"},
    {"7 mark after a non-kana", u"aﾞ", u"a゛"},
    {"8 hiragana", u"ひらがな", u"ヒラガナ"},
    {"8 small hiragana", u"ぁぃぅぇぉっゃゅょゎゕゖ", u"ァィゥェォッャュョヮヵヶ"},
    {"8 hiragana vu", u"ゔ", u"ヴ"},
    {"8 iteration marks", u"ゝゞ", u"ヽヾ"},
    {"8 half-width to hiragana", u"ｶﾀｶﾅ", u"かたかな"},
    {"9 long vowel half-width", u"ｰ", u"ー"},
    {"9 wave dash", u"〜", u"ー"},
    {"9 full-width tilde", u"～", u"ー"},
    {"9 in a word", u"ラ〜メン", u"ﾗｰﾒﾝ"},
};

// Each pair stays apart.
const SFoldPair kApart[] = {
    {"10 kanji variants", u"髙", u"高"},
    {"10 circled digit", u"①", u"1"},
    {"10 unvoiced and voiced", u"カ", u"ガ"},
    {"10 voiced and semi-voiced", u"バ", u"パ"},
    {"10 large and small kana", u"ツ", u"ッ"},
    {"9 ASCII tilde is not the long vowel", u"~", u"ー"},
    {"9 hyphen is not the long vowel", u"-", u"ー"},
    {"1 sharp s", u"ß", u"ss"},
    {"1 dotless i", u"ı", u"i"},
    {"1 multiplication sign", u"×", u"÷"},
    {"6 voiced and semi-voiced marks", u"゛", u"゜"},
};

TEST(TextFold, PairsFoldAlike) {
    for (const SFoldPair& pair : kSame) {
        EXPECT_EQ(Hex(FoldText(pair.m_strA)), Hex(FoldText(pair.m_strB))) << pair.m_pszRow;
    }
}

TEST(TextFold, PairsStayApart) {
    for (const SFoldPair& pair : kApart) {
        EXPECT_NE(Hex(FoldText(pair.m_strA)), Hex(FoldText(pair.m_strB))) << pair.m_pszRow;
    }
}

// The forms folded to: katakana, small letters, the long vowel; kanji and other letters
// as they were.
TEST(TextFold, FoldsToKatakanaSmallLettersAndTheLongVowel) {
    EXPECT_EQ(FoldText(u"ﾊﾟｽﾜｰﾄﾞ"), u"パスワード");
    EXPECT_EQ(FoldText(u"ぱすわーど"), u"パスワード");
    EXPECT_EQ(FoldText(u"ＧＭａｉｌ　銀行"), u"gmail 銀行");
    EXPECT_EQ(FoldText(u"ｶﾞ"), u"ガ");
    EXPECT_EQ(FoldText(u""), u"");
    // A mark at the very end and a base at the very end stay as they are.
    EXPECT_EQ(FoldText(u"ｶ"), u"カ");
    EXPECT_EQ(FoldText(u"ﾞ"), u"゛");
    // Surrogates pass unchanged.
    EXPECT_EQ(FoldText(u"\U0001F600"), u"\U0001F600");
}

// A text held one byte per code unit folds as its wide form does, for every byte.
TEST(TextFold, NarrowTextFoldsAsWide) {
    std::u16string wide;
    std::basic_string<unsigned char> narrow;
    for (unsigned c = 0; c < 0x100; ++c) {
        wide.push_back(static_cast<char16_t>(c));
        narrow.push_back(static_cast<unsigned char>(c));
    }
    std::u16string folded;
    AppendFoldedNarrow(narrow.data(), narrow.size(), folded);
    EXPECT_EQ(Hex(folded), Hex(FoldText(wide)));
    for (char16_t c : folded) {
        EXPECT_LT(c, 0x100);
    }
}

// Folding twice changes nothing: a folded query is compared with folded texts.
TEST(TextFold, FoldingIsStable) {
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        const char16_t unit = static_cast<char16_t>(c);
        ASSERT_EQ(FoldUnit(FoldUnit(unit)), FoldUnit(unit)) << std::hex << c;
    }
    for (const SFoldPair& pair : kSame) {
        EXPECT_EQ(FoldText(FoldText(pair.m_strA)), FoldText(pair.m_strA)) << pair.m_pszRow;
    }
}

} // namespace
