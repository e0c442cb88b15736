#pragma once

// What the files of CItemFinder share (itemfinder.cpp: the search; itemfinderbuild.cpp: the
// folded copy of the texts and the tree order, and their update). Not for use outside them.

#include "find/bytesearch.h"
#include "find/itemfinder.h"
#include "find/labelorder.h"
#include "find/textfold.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

// The folded texts are held coded one byte per character where they can be, which keeps the
// copy of all searchable texts small and lets a search run over it with a plain byte search:
//   a folded code unit U+0001-007F is its own byte;
//   the katakana block U+30A0-30FF (where the hiragana fold to) is 0x80-0xDF;
//   any other unit u, U+0000 included, takes three bytes: 0xE0 | u >> 12, then
//   0x40 | (u >> 6 & 0x3F) and 0x40 | (u & 0x3F).
// The byte 0 therefore only ends a text. The bytes of a word may occur in a text where no
// character starts (in the middle of a three-byte unit); such a place is no match, and a
// match is checked to start where a character starts (a word that starts there and whose
// bytes follow is the same characters, the code being prefix-free).

namespace itemfinderparts {

constexpr unsigned char kFirstOfThree = 0xE0;
// For ScoreItem: the first word's place in the segment is not known yet.
constexpr std::size_t kSearch = std::string_view::npos - 1;
// U+0000, which no one types, is dropped from the words of a query.
constexpr char16_t kSeparator = 0;

// The order of one level of the tree: by label as the tree sorts them (labelorder.h), then
// groups first, then list order.
template <class T> bool LevelBefore(const T& a, const T& b) {
    if (a.m_strLabel != b.m_strLabel) {
        const int nOrder = CompareLabels(a.m_strLabel, b.m_strLabel);
        if (nOrder != 0) {
            return nOrder < 0;
        }
    }
    if (a.m_bGroup != b.m_bGroup) {
        return a.m_bGroup;
    }
    return a.m_nPos < b.m_nPos;
}

inline bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' ||
           c == u'\u3000';
}

// Every old word is part of a new word: whatever the new words match, the old ones did.
inline bool Narrows(const std::vector<std::u16string>& oldWords,
                    const std::vector<std::u16string>& newWords) {
    return std::all_of(oldWords.begin(), oldWords.end(), [&](const std::u16string& old) {
        return std::any_of(newWords.begin(), newWords.end(), [&](const std::u16string& word) {
            return word.find(old) != std::u16string::npos;
        });
    });
}

// One folded unit coded at p; returns the byte after it.
inline char* PutCoded(char16_t c, char* p) {
    if (c != 0 && c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c >= 0x30A0 && c <= 0x30FF) {
        *p++ = static_cast<char>(0x80 + (c - 0x30A0));
    } else {
        *p++ = static_cast<char>(kFirstOfThree | (c >> 12));
        *p++ = static_cast<char>(0x40 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x40 | (c & 0x3F));
    }
    return p;
}

inline void AppendCoded(std::u16string_view folded, std::string& out) {
    const std::size_t nStart = out.size();
    out.resize(nStart + 3 * folded.size());
    char* p = out.data() + nStart;
    for (const char16_t c : folded) {
        p = PutCoded(c, p);
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

using SText = CCompactItem::SStoredText;

// The coded byte of each folded code unit below U+0100 that takes one (0: it takes three).
inline const std::array<unsigned char, 256>& NarrowCodes() {
    static const std::array<unsigned char, 256> codes = [] {
        std::array<unsigned char, 256> table{};
        const char16_t* pUnits = FoldUnitTable();
        for (std::size_t b = 1; b < 0x80; ++b) {
            // Every row keeps a unit below U+0080 below it (case, nothing else).
            table[b] = static_cast<unsigned char>(pUnits[b]);
        }
        return table;
    }();
    return codes;
}

// A stored text folded and coded, then its end (0). Folds and codes in one pass: the
// narrow text (units below U+0100) a unit at a time through a table, the wide one as
// AppendFolded does, joining a katakana with a voiced mark after it.
inline void AppendText(const SText& text, std::string& out) {
    const std::size_t nStart = out.size();
    out.resize(nStart + 3 * text.m_nLength + 1);
    char* p = out.data() + nStart;
    const char16_t* pUnits = FoldUnitTable();
    if (text.m_pWide == nullptr) {
        const std::array<unsigned char, 256>& codes = NarrowCodes();
        for (std::size_t i = 0; i < text.m_nLength; ++i) {
            const unsigned char b = text.m_pNarrow[i];
            if (codes[b] != 0) {
                *p++ = static_cast<char>(codes[b]);
            } else {
                p = PutCoded(pUnits[b], p);
            }
        }
    } else {
        const char16_t* pText = text.m_pWide;
        const std::size_t nLength = text.m_nLength;
        for (std::size_t i = 0; i < nLength; ++i) {
            char16_t c = pUnits[pText[i]];
            if (c >= 0x30A0 && c <= 0x30FF && i + 1 < nLength) {
                const char16_t joined = JoinVoicedMark(c, pUnits[pText[i + 1]]);
                if (joined != 0) {
                    c = joined;
                    ++i;
                }
            }
            p = PutCoded(c, p);
        }
    }
    *p++ = '\0';
    out.resize(static_cast<std::size_t>(p - out.data()));
}

// An item's texts folded and coded: the name, description, address and unprotected values
// in coded, the field labels in labels.
inline void CodeItem(const CItemView& item, std::string& coded, std::string& labels) {
    SText strings[CCompactItem::kStringCount];
    const unsigned nProtected = item.GetStrings(strings);
    coded.clear();
    labels.clear();
    // The name first, always (a place before its end is in the name); then the other texts
    // that hold anything (an empty one matches no word, and its end would only take room).
    AppendText(strings[0], coded);
    const auto other = [&coded](const SText& text) {
        if (text.m_nLength > 0) {
            AppendText(text, coded);
        }
    };
    other(strings[1]); // description
    other(strings[2]); // address
    for (std::size_t f = 0; f < 5; ++f) {
        AppendText(strings[3 + 3 * f], labels);
        if ((nProtected & (1u << f)) == 0) {
            other(strings[4 + 3 * f]); // value
        }
    }
}

inline bool HasThreeByteUnits(std::string_view coded) {
    return std::any_of(coded.begin(), coded.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= kFirstOfThree; });
}

using findbytes::FindBytes;

// Whether a character starts at nAt of a coded text that starts with one.
inline bool StartsCharacter(std::string_view text, std::size_t nAt) {
    std::size_t i = 0;
    while (i < nAt) {
        i += static_cast<unsigned char>(text[i]) >= kFirstOfThree ? 3 : 1;
    }
    return i == nAt;
}

} // namespace itemfinderparts
