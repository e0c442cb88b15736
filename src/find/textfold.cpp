#include "find/textfold.h"

#include <array>
#include <cstdint>

namespace {

// How a row of the table maps the code units of its range.
enum class EFold : std::uint8_t {
    Shift,      // every unit by m_nValue (signed)
    EvenToNext, // the even units of the range to the next (odd) one; the odd ones stay
    OddToNext,  // the odd units to the next (even) one; the even ones stay
    To,         // every unit to m_nValue
    List,       // the unit at index i of the range to m_pList[i]
};

struct SFoldRow {
    char16_t m_nFirst;
    char16_t m_nLast;
    EFold m_eFold;
    std::int32_t m_nValue;
    const char16_t* m_pList = nullptr;
};

constexpr char16_t kLongVowel = u'ー';      // U+30FC
constexpr char16_t kVoicedMark = u'゛';     // U+309B
constexpr char16_t kSemiVoicedMark = u'゜'; // U+309C

// Row 5: the half-width katakana U+FF61-FF9D in code order (ｰ U+FF70 is row 9's).
constexpr char16_t kHalfWidthKana[] =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソ"
    u"タチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン";
static_assert(sizeof kHalfWidthKana / sizeof(char16_t) - 1 == 0xFF9D - 0xFF61 + 1);
// Row 3.
constexpr char16_t kFullWidthSigns[] = u"¢£¬¯¦¥₩";

// The table of textfold.h, row by row (the numbers are those of its comment). An earlier
// row wins where two ranges meet; row 2's result is folded again by row 1.
constexpr SFoldRow kFoldRows[] = {
    // 9. long vowel and wave dash (before row 2, which would take ～ to ~)
    {u'ー', u'ー', EFold::To, kLongVowel},
    {u'ｰ', u'ｰ', EFold::To, kLongVowel},
    {u'〜', u'〜', EFold::To, kLongVowel},
    {u'～', u'～', EFold::To, kLongVowel},
    // 1. Latin, Greek and Cyrillic case
    {u'A', u'Z', EFold::Shift, 0x20},
    {0x00C0, 0x00D6, EFold::Shift, 0x20},
    {0x00D8, 0x00DE, EFold::Shift, 0x20},
    {0x0100, 0x0137, EFold::EvenToNext, 0},
    {0x0139, 0x0148, EFold::OddToNext, 0},
    {0x014A, 0x0177, EFold::EvenToNext, 0},
    {0x0178, 0x0178, EFold::To, 0x00FF},
    {0x0179, 0x017E, EFold::OddToNext, 0},
    {0x0391, 0x03A1, EFold::Shift, 0x20},
    {0x03A3, 0x03AB, EFold::Shift, 0x20},
    {0x0400, 0x040F, EFold::Shift, 0x50},
    {0x0410, 0x042F, EFold::Shift, 0x20},
    // 2. full-width ASCII
    {0xFF01, 0xFF5D, EFold::Shift, 0x0021 - 0xFF01},
    // 3. full-width signs
    {0xFFE0, 0xFFE6, EFold::List, 0, kFullWidthSigns},
    {0xFF5F, 0xFF5F, EFold::To, 0x2985},
    {0xFF60, 0xFF60, EFold::To, 0x2986},
    // 4. ideographic space
    {0x3000, 0x3000, EFold::To, 0x0020},
    // 5. half-width katakana and punctuation
    {0xFF61, 0xFF9D, EFold::List, 0, kHalfWidthKana},
    // 6. voiced and semi-voiced marks
    {0xFF9E, 0xFF9E, EFold::To, kVoicedMark},
    {0x3099, 0x3099, EFold::To, kVoicedMark},
    {0xFF9F, 0xFF9F, EFold::To, kSemiVoicedMark},
    {0x309A, 0x309A, EFold::To, kSemiVoicedMark},
    // 8. hiragana to katakana
    {0x3041, 0x3096, EFold::Shift, 0x60},
    {0x309D, 0x309E, EFold::Shift, 0x60},
};

char16_t ApplyRow(const SFoldRow& row, char16_t c) {
    const int nIndex = c - row.m_nFirst;
    switch (row.m_eFold) {
    case EFold::Shift:
        return static_cast<char16_t>(c + row.m_nValue);
    case EFold::EvenToNext:
        return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
    case EFold::OddToNext:
        return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
    case EFold::To:
        return static_cast<char16_t>(row.m_nValue);
    case EFold::List:
        return row.m_pList[nIndex];
    }
    return c;
}

// The first row whose range holds c, applied once; c itself where none does.
char16_t ApplyTable(char16_t c) {
    for (const SFoldRow& row : kFoldRows) {
        if (c >= row.m_nFirst && c <= row.m_nLast) {
            return ApplyRow(row, c);
        }
    }
    return c;
}

// Every code unit's fold, from the rows: a result is folded again until it stays (row 2's
// Ａ becomes A, then a).
struct SFoldTable {
    std::array<char16_t, 0x10000> m_units{};
    SFoldTable() {
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            char16_t folded = ApplyTable(static_cast<char16_t>(c));
            for (char16_t next = ApplyTable(folded); next != folded; next = ApplyTable(folded)) {
                folded = next;
            }
            m_units[c] = folded;
        }
    }
};

const SFoldTable& Table() {
    static const SFoldTable table;
    return table;
}

// Row 7: the voiced form of a folded katakana, or 0 where it has none.
char16_t Voiced(char16_t c) {
    switch (c) {
    case u'カ':
    case u'キ':
    case u'ク':
    case u'ケ':
    case u'コ':
    case u'サ':
    case u'シ':
    case u'ス':
    case u'セ':
    case u'ソ':
    case u'タ':
    case u'チ':
    case u'ツ':
    case u'テ':
    case u'ト':
    case u'ハ':
    case u'ヒ':
    case u'フ':
    case u'ヘ':
    case u'ホ':
        return static_cast<char16_t>(c + 1);
    case u'ウ':
        return u'ヴ';
    case u'ワ':
        return u'ヷ';
    case u'ヰ':
        return u'ヸ';
    case u'ヱ':
        return u'ヹ';
    case u'ヲ':
        return u'ヺ';
    case u'ヽ':
        return u'ヾ';
    default:
        return 0;
    }
}

char16_t SemiVoiced(char16_t c) {
    switch (c) {
    case u'ハ':
    case u'ヒ':
    case u'フ':
    case u'ヘ':
    case u'ホ':
        return static_cast<char16_t>(c + 2);
    default:
        return 0;
    }
}

} // namespace

const char16_t* FoldUnitTable() {
    return Table().m_units.data();
}

char16_t FoldUnit(char16_t c) {
    return Table().m_units[c];
}

char16_t JoinVoicedMark(char16_t c, char16_t mark) {
    if (c < 0x30A0 || c > 0x30FF) {
        return 0;
    }
    return mark == kVoicedMark ? Voiced(c) : mark == kSemiVoicedMark ? SemiVoiced(c) : 0;
}

void AppendFolded(std::u16string_view str, std::u16string& out) {
    const auto& units = Table().m_units;
    const std::size_t nStart = out.size();
    out.resize(nStart + str.size());
    char16_t* pOut = out.data() + nStart;
    for (std::size_t i = 0; i < str.size(); ++i) {
        char16_t c = units[str[i]];
        if (i + 1 < str.size() && c >= 0x30A0 && c <= 0x30FF) {
            const char16_t mark = units[str[i + 1]];
            const char16_t joined = mark == kVoicedMark       ? Voiced(c)
                                    : mark == kSemiVoicedMark ? SemiVoiced(c)
                                                              : 0;
            if (joined != 0) {
                c = joined;
                ++i;
            }
        }
        *pOut++ = c;
    }
    out.resize(static_cast<std::size_t>(pOut - out.data()));
}

std::u16string FoldText(std::u16string_view str) {
    std::u16string out;
    AppendFolded(str, out);
    return out;
}

void AppendFoldedNarrow(const unsigned char* pText, std::size_t nLength, std::u16string& out) {
    const auto& units = Table().m_units;
    const std::size_t nStart = out.size();
    out.resize(nStart + nLength);
    char16_t* pOut = out.data() + nStart;
    for (std::size_t i = 0; i < nLength; ++i) {
        pOut[i] = units[pText[i]];
    }
}
