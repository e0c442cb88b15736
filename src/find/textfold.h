#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The folding under which find compares texts: two texts that a Japanese user reads as
// the same letters fold to the same code units. Query and texts are folded alike, and a
// word matches where its folded form occurs in a text's folded form.
//
// The table, one row per kind of folding (textfold.cpp holds it as kFoldRows, in this
// order; a later row never overrides an earlier one):
//   1. Latin case: A-Z, the Latin-1 capitals (U+00C0-00DE but for the multiplication sign
//      U+00D7), the paired capitals of Latin Extended-A (U+0100-017F; Ÿ U+0178 to ÿ), the
//      Greek capitals U+0391-03A9 and the Cyrillic capitals U+0400-042F fold to their small
//      letters. ß, ı, ſ, ĸ and the letters without a pair stay.
//   2. Full-width ASCII: U+FF01-FF5D (！ to ｝) fold to U+0021-007D, then as row 1
//      (ＡＢＣ and ａｂｃ to abc, １ to 1). The full-width tilde ～ U+FF5E is in row 9.
//   3. Full-width signs: ￠￡￢￣￤￥￦ (U+FFE0-FFE6) to ¢ £ ¬ ¯ ¦ ¥ ₩, ｟｠ to ⦅⦆.
//   4. The ideographic (full-width) space U+3000 to the space U+0020.
//   5. Half-width katakana U+FF66-FF9D (ｦ, ｧ-ｯ, ｱ-ﾝ) to the full-width katakana they
//      stand for (ｱｲｳ to アイウ, ｯ to ッ), and the half-width punctuation ｡｢｣､･ (U+FF61-FF65)
//      to 。「」、・.
//   6. Voiced marks: ﾞ (U+FF9E), ゛ (U+309B) and the combining U+3099 all fold to ゛;
//      ﾟ (U+FF9F), ゜ (U+309C) and the combining U+309A to ゜.
//   7. Voicing: a katakana (after rows 5 and 8) followed by a voiced mark of row 6 that
//      has a voiced form folds with it to that form (ｶﾞ, カ゛ and カ+U+3099 to ガ; ｳﾞ to ヴ;
//      ﾜﾞ to ヷ, ｦﾞ to ヺ, ヽ゛ to ヾ), and ハヒフヘホ with a semi-voiced mark to パピプペポ
//      (ﾊﾟ to パ). A mark after any other letter stays a mark of its own.
//   8. Hiragana to katakana: U+3041-3096 (ぁ-ゖ) to U+30A1-30F6 (ァ-ヶ), and the iteration
//      marks ゝゞ to ヽヾ; both syllabaries fold to katakana (ひらがな and ヒラガナ alike).
//   9. Long vowel and wave dash: ー (U+30FC), the half-width ｰ (U+FF70), the wave dash 〜
//      (U+301C) and the full-width tilde ～ (U+FF5E), which input methods put in each
//      other's place, all fold to ー. The ASCII tilde ~ stays itself (addresses use it).
//  10. Everything else, kanji included, stays itself (no other canonical or compatibility
//      folding: 髙 is not 高, ① is not 1).
// Every row maps a code unit below U+0100 to one below U+0100, so a text held one byte
// per code unit folds to one again (FoldNarrowUnit).

// The folded form of str appended to out (which is not cleared).
void AppendFolded(std::u16string_view str, std::u16string& out);
std::u16string FoldText(std::u16string_view str);
// The same for a text of code units below U+0100 held one byte each: each folds alone
// (rows 1 and 4 only apply; no unit below U+0100 joins another).
void AppendFoldedNarrow(const unsigned char* pText, std::size_t nLength, std::u16string& out);
// Rows 1 to 6, 8 and 9 for one code unit (row 7 needs the next unit).
char16_t FoldUnit(char16_t c);
// The same as a table of all 65,536 code units, for loops over many.
const char16_t* FoldUnitTable();
// Row 7: what a folded katakana and the folded unit after it join to (ガ for カ and ゛),
// 0 where they do not join.
char16_t JoinVoicedMark(char16_t c, char16_t mark);
