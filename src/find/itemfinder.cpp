#include "find/itemfinder.h"

#include "find/textfold.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

// The folded texts are held coded one byte per character where they can be, which keeps the
// copy of all searchable texts small and lets a search run over it with memchr and memmem:
//   a folded code unit U+0001-007F is its own byte;
//   the katakana block U+30A0-30FF (where the hiragana fold to) is 0x80-0xDF;
//   any other unit u, U+0000 included, takes three bytes: 0xE0 | u >> 12, then
//   0x40 | (u >> 6 & 0x3F) and 0x40 | (u & 0x3F).
// The byte 0 therefore only ends a text. The bytes of a word may occur in a text where no
// character starts (in the middle of a three-byte unit); such a place is no match, and a
// match is checked to start where a character starts (a word that starts there and whose
// bytes follow is the same characters, the code being prefix-free).

namespace {

constexpr unsigned char kFirstOfThree = 0xE0;
// For ScoreItem: the first word's place in the segment is not known yet.
constexpr std::size_t kSearch = std::string_view::npos - 1;
// U+0000, which no one types, is dropped from the words of a query.
constexpr char16_t kSeparator = 0;

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' ||
           c == u'\u3000';
}

// Every old word is part of a new word: whatever the new words match, the old ones did.
bool Narrows(const std::vector<std::u16string>& oldWords,
             const std::vector<std::u16string>& newWords) {
    return std::all_of(oldWords.begin(), oldWords.end(), [&](const std::u16string& old) {
        return std::any_of(newWords.begin(), newWords.end(), [&](const std::u16string& word) {
            return word.find(old) != std::u16string::npos;
        });
    });
}

// One folded unit coded at p; returns the byte after it.
char* PutCoded(char16_t c, char* p) {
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

void AppendCoded(std::u16string_view folded, std::string& out) {
    const std::size_t nStart = out.size();
    out.resize(nStart + 3 * folded.size());
    char* p = out.data() + nStart;
    for (const char16_t c : folded) {
        p = PutCoded(c, p);
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

using SText = CCompactItem::SStoredText;

// A stored text folded and coded, then its end (0).
void AppendText(const SText& text, std::u16string& scratch, std::string& out) {
    if (text.m_pWide != nullptr) {
        scratch.clear();
        AppendFolded(std::u16string_view(text.m_pWide, text.m_nLength), scratch);
        AppendCoded(scratch, out);
    } else {
        const char16_t* pUnits = FoldUnitTable();
        const std::size_t nStart = out.size();
        out.resize(nStart + 3 * text.m_nLength);
        char* p = out.data() + nStart;
        for (std::size_t i = 0; i < text.m_nLength; ++i) {
            p = PutCoded(pUnits[text.m_pNarrow[i]], p);
        }
        out.resize(static_cast<std::size_t>(p - out.data()));
    }
    out += '\0';
}

// An item's texts folded and coded: the name, description, address and unprotected values
// in coded, the field labels in labels.
void CodeItem(const CItemView& item, std::u16string& scratch, std::string& coded,
              std::string& labels) {
    SText strings[CCompactItem::kStringCount];
    const unsigned nProtected = item.GetStrings(strings);
    coded.clear();
    labels.clear();
    AppendText(strings[0], scratch, coded); // name
    AppendText(strings[1], scratch, coded); // description
    AppendText(strings[2], scratch, coded); // address
    for (std::size_t f = 0; f < 5; ++f) {
        AppendText(strings[3 + 3 * f], scratch, labels);
        if ((nProtected & (1u << f)) == 0) {
            AppendText(strings[4 + 3 * f], scratch, coded); // value
        }
    }
}

bool HasThreeByteUnits(std::string_view coded) {
    return std::any_of(coded.begin(), coded.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= kFirstOfThree; });
}

// Where needle's bytes first occur in hay from nFrom on, or npos.
std::size_t FindBytes(std::string_view hay, std::size_t nFrom, std::string_view needle) {
    if (nFrom + needle.size() > hay.size()) {
        return std::string_view::npos;
    }
    const void* p =
        needle.size() == 1
            ? std::memchr(hay.data() + nFrom, needle[0], hay.size() - nFrom)
            : ::memmem(hay.data() + nFrom, hay.size() - nFrom, needle.data(), needle.size());
    return p == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(p) - hay.data());
}

// Whether a character starts at nAt of a coded text that starts with one.
bool StartsCharacter(std::string_view text, std::size_t nAt) {
    std::size_t i = 0;
    while (i < nAt) {
        i += static_cast<unsigned char>(text[i]) >= kFirstOfThree ? 3 : 1;
    }
    return i == nAt;
}

} // namespace

// A query as a search runs it: its words coded, the longest first (it rules out the most
// items), and for each word which group paths hold it.
struct CItemFinder::SQuery {
    static constexpr std::uint8_t kInPath = 1;
    static constexpr std::uint8_t kInLabels = 2;
    std::vector<std::string> m_words;
    std::vector<std::vector<std::uint8_t>> m_inContext; // by word, then by context
};

std::vector<std::u16string> CItemFinder::SplitQuery(std::u16string_view strQuery) {
    std::vector<std::u16string> words;
    std::size_t i = 0;
    while (i < strQuery.size()) {
        while (i < strQuery.size() && IsBlank(strQuery[i])) {
            ++i;
        }
        const std::size_t nStart = i;
        while (i < strQuery.size() && !IsBlank(strQuery[i])) {
            ++i;
        }
        if (i > nStart) {
            std::u16string word = FoldText(strQuery.substr(nStart, i - nStart));
            std::erase(word, kSeparator);
            if (!word.empty()) {
                words.push_back(std::move(word));
            }
        }
    }
    return words;
}

void CItemFinder::Prepare(const CPasswordData& data) {
    if (m_pData == &data && m_nRevision == data.GetRevision()) {
        return;
    }
    m_bLastValid = false;
    m_lastWords.clear();
    m_lastFound.clear();
    m_lastFound.shrink_to_fit();
    // A few items changed: only they are folded again.
    std::vector<std::size_t> changed;
    if (m_pData == &data && data.GetItemChangesSince(m_nRevision, changed) &&
        m_patches.size() + changed.size() <= kMaxPatches) {
        m_nRevision = data.GetRevision();
        Update(data, changed);
        return;
    }
    m_pData = &data;
    m_nRevision = data.GetRevision();
    m_patches.clear();
    // What the last build held goes first, so that the two never add up.
    m_chunks.clear();
    m_itemStarts.clear();
    m_itemStarts.shrink_to_fit();
    BuildTree(data);
    BuildTexts(data);
}

std::size_t CItemFinder::GetHeldBytes() const {
    std::size_t nBytes = (m_treeItems.capacity() + m_itemContext.capacity() +
                          m_lastFound.capacity() + m_itemIds.capacity() + m_itemStarts.capacity()) *
                         sizeof(std::uint32_t);
    for (const std::vector<std::string>* pTexts : {&m_groupPaths, &m_labelSets}) {
        nBytes += pTexts->capacity() * sizeof(std::string);
        for (const std::string& text : *pTexts) {
            nBytes += text.capacity() > 15 ? text.capacity() + 1 : 0;
        }
    }
    nBytes += m_contexts.capacity() * sizeof(SContext);
    nBytes += m_chunks.capacity() * sizeof(SChunk);
    for (const SChunk& chunk : m_chunks) {
        nBytes += chunk.m_nCapacity;
    }
    return nBytes;
}

void CItemFinder::BuildTree(const CPasswordData& data) {
    const auto& groups = data.GetGroups();
    const CPasswordData::CItemList items = data.GetItems();
    m_treeItems.clear();
    m_itemContext.assign(items.size(), kNotInTree);
    m_groupPaths.clear();
    m_pathGroups.clear();
    m_pathParents.clear();
    m_pathOfGroup.clear();

    // The children of each group id (0: the top level), as the tree shows them: one list
    // of all, ordered by parent and then as the tree orders a level.
    struct SChild {
        std::u16string_view m_strLabel;
        std::uint32_t m_nParent; // index in parents
        bool m_bGroup;
        std::uint32_t m_nPos;
    };
    std::unordered_map<std::int32_t, std::uint32_t> parents; // group id to index
    parents.emplace(0, 0);
    for (const CPasswordGroup& group : groups) {
        parents.emplace(group.m_nID, static_cast<std::uint32_t>(parents.size()));
    }
    std::vector<SChild> children;
    children.reserve(groups.size() + items.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto it = parents.find(groups[g].m_nParentID);
        if (groups[g].m_nParentID != -1 && it != parents.end()) {
            children.push_back(
                {groups[g].m_strName, it->second, true, static_cast<std::uint32_t>(g)});
        }
    }
    std::uint32_t nPos = 0;
    for (const CItemView& item : items) {
        const auto it = parents.find(item.m_nGroupID);
        if (item.m_nGroupID != -1 && it != parents.end()) {
            children.push_back({item.m_strName, it->second, false, nPos});
        }
        ++nPos;
    }
    // By parent first (a counting sort: most levels are short), then each level.
    std::vector<std::uint32_t> firsts(parents.size() + 1, 0);
    for (const SChild& child : children) {
        ++firsts[child.m_nParent + 1];
    }
    for (std::size_t i = 1; i < firsts.size(); ++i) {
        firsts[i] += firsts[i - 1];
    }
    std::vector<SChild> byParent(children.size());
    {
        std::vector<std::uint32_t> next(firsts.begin(), firsts.end() - 1);
        for (const SChild& child : children) {
            byParent[next[child.m_nParent]++] = child;
        }
    }
    children.clear();
    children.shrink_to_fit();
    for (std::size_t p = 0; p + 1 < firsts.size(); ++p) {
        std::sort(byParent.begin() + firsts[p], byParent.begin() + firsts[p + 1],
                  [](const SChild& a, const SChild& b) {
                      if (a.m_strLabel != b.m_strLabel) {
                          return a.m_strLabel < b.m_strLabel;
                      }
                      if (a.m_bGroup != b.m_bGroup) {
                          return a.m_bGroup;
                      }
                      return a.m_nPos < b.m_nPos;
                  });
    }

    // Depth first from the top level; each group once (a group that lists itself among its
    // ancestors is not entered again), each item once.
    struct SLevel {
        std::uint32_t m_nNext;
        std::uint32_t m_nEnd;
        std::uint32_t m_nPath; // index in m_groupPaths, or kTopLevel
    };
    std::vector<bool> visited(groups.size(), false);
    std::u16string folded;
    std::vector<bool> listed(items.size(), false);
    std::vector<SLevel> stack{{firsts[0], firsts[1], kTopLevel}};
    while (!stack.empty()) {
        SLevel& level = stack.back();
        if (level.m_nNext == level.m_nEnd) {
            stack.pop_back();
            continue;
        }
        const SChild child = byParent[level.m_nNext++];
        const std::uint32_t nPath = level.m_nPath;
        if (!child.m_bGroup) {
            if (!listed[child.m_nPos]) {
                listed[child.m_nPos] = true;
                m_treeItems.push_back(child.m_nPos);
                m_itemContext[child.m_nPos] = nPath;
            }
            continue;
        }
        if (visited[child.m_nPos]) {
            continue;
        }
        visited[child.m_nPos] = true;
        std::string path;
        if (nPath != kTopLevel) {
            path = m_groupPaths[nPath];
            path += '/';
        }
        folded.clear();
        AppendFolded(child.m_strLabel, folded);
        AppendCoded(folded, path);
        m_groupPaths.push_back(std::move(path));
        m_pathGroups.push_back(static_cast<std::uint32_t>(child.m_nPos));
        m_pathParents.push_back(nPath);
        m_pathOfGroup.emplace(groups[child.m_nPos].m_nID,
                              static_cast<std::uint32_t>(m_groupPaths.size() - 1));
        const std::uint32_t nParent = parents.at(groups[child.m_nPos].m_nID);
        stack.push_back({firsts[nParent], firsts[nParent + 1],
                         static_cast<std::uint32_t>(m_groupPaths.size() - 1)});
    }
}

void CItemFinder::BuildTexts(const CPasswordData& data) {
    // Blocks of this size hold many items each; an item larger than that gets one of its own.
    constexpr std::size_t kChunkBytes = 256 * 1024;
    const CPasswordData::CItemList items = data.GetItems();
    m_itemIds.clear();
    m_itemIds.reserve(items.size());
    m_itemStarts.clear();
    m_itemStarts.reserve(items.size());
    m_chunks.clear();
    m_labelSets.clear();
    m_contexts.clear();
    // The contexts of each path (the last index: the top level), as label set and context.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> pathContexts(
        m_groupPaths.size() + 1);
    std::unordered_map<std::string, std::uint32_t> labelSets;
    std::string coded;
    std::string labels;
    std::string lastLabels;
    std::uint32_t nLastLabels = 0;
    std::u16string scratch;
    std::uint32_t nPos = 0;
    for (const CItemView& item : items) {
        m_itemIds.push_back(item.m_nID);
        coded.clear();
        bool bThree = false;
        if (m_itemContext[nPos] != kNotInTree) {
            CodeItem(item, scratch, coded, labels);
            bThree = HasThreeByteUnits(coded);
            // Most items share the labels of the item before them.
            if (m_labelSets.empty() || labels != lastLabels) {
                const auto found =
                    labelSets.emplace(labels, static_cast<std::uint32_t>(m_labelSets.size()));
                if (found.second) {
                    m_labelSets.push_back(labels);
                }
                nLastLabels = found.first->second;
                lastLabels = labels;
            }
            const std::uint32_t nPath = m_itemContext[nPos];
            auto& contexts = pathContexts[nPath == kTopLevel ? m_groupPaths.size() : nPath];
            const auto it = std::find_if(contexts.begin(), contexts.end(),
                                         [&](const auto& c) { return c.first == nLastLabels; });
            if (it != contexts.end()) {
                m_itemContext[nPos] = it->second;
            } else {
                const auto nContext = static_cast<std::uint32_t>(m_contexts.size());
                m_contexts.push_back({nPath, nLastLabels});
                contexts.emplace_back(nLastLabels, nContext);
                m_itemContext[nPos] = nContext;
            }
        }
        if (m_chunks.empty() ||
            m_chunks.back().m_nCapacity - m_chunks.back().m_nUsed < coded.size()) {
            SChunk chunk;
            chunk.m_nCapacity = static_cast<std::uint32_t>(std::max(kChunkBytes, coded.size()));
            chunk.m_pBytes = std::make_unique_for_overwrite<unsigned char[]>(chunk.m_nCapacity);
            chunk.m_nFirstItem = nPos;
            m_chunks.push_back(std::move(chunk));
        }
        SChunk& chunk = m_chunks.back();
        std::memcpy(chunk.m_pBytes.get() + chunk.m_nUsed, coded.data(), coded.size());
        m_itemStarts.push_back(chunk.m_nUsed | (bThree ? kThreeBytes : 0));
        chunk.m_nUsed += static_cast<std::uint32_t>(coded.size());
        ++nPos;
    }
}

std::string_view CItemFinder::Segment(std::uint32_t nPos, std::size_t& nChunk) const {
    if ((m_itemStarts[nPos] & kPatched) != 0) {
        return m_patches.at(nPos);
    }
    if (nChunk >= m_chunks.size() || m_chunks[nChunk].m_nFirstItem > nPos) {
        nChunk = 0;
    }
    while (nChunk + 1 < m_chunks.size() && m_chunks[nChunk + 1].m_nFirstItem <= nPos) {
        ++nChunk;
    }
    const SChunk& chunk = m_chunks[nChunk];
    const bool bLastOfChunk =
        nPos + 1 == m_itemStarts.size() ||
        (nChunk + 1 < m_chunks.size() && nPos + 1 == m_chunks[nChunk + 1].m_nFirstItem);
    const std::uint32_t nStart = m_itemStarts[nPos] & kStartMask;
    const std::uint32_t nEnd = bLastOfChunk ? chunk.m_nUsed : m_itemStarts[nPos + 1] & kStartMask;
    return {reinterpret_cast<const char*>(chunk.m_pBytes.get()) + nStart, nEnd - nStart};
}

void CItemFinder::Update(const CPasswordData& data, const std::vector<std::size_t>& changed) {
    const CPasswordData::CItemList items = data.GetItems();
    if (m_chunks.empty()) {
        SChunk chunk;
        chunk.m_nCapacity = 0;
        m_chunks.push_back(std::move(chunk));
    }
    std::u16string scratch;
    std::string labels;
    for (const std::size_t nChanged : changed) {
        const auto nPos = static_cast<std::uint32_t>(nChanged);
        const CItemView item = items[nPos];
        if (nPos >= m_itemIds.size()) { // added (the list only grows)
            m_itemIds.push_back(item.m_nID);
            m_itemContext.push_back(kNotInTree);
            m_itemStarts.push_back(m_chunks.back().m_nUsed);
        }
        m_itemIds[nPos] = item.m_nID;
        if (m_itemContext[nPos] != kNotInTree) {
            m_treeItems.erase(std::find(m_treeItems.begin(), m_treeItems.end(), nPos));
        }
        const auto itPath = m_pathOfGroup.find(item.m_nGroupID);
        const std::uint32_t nPath = item.m_nGroupID == 0 ? kTopLevel
                                    : item.m_nGroupID == -1 || itPath == m_pathOfGroup.end()
                                        ? kNotInTree
                                        : itPath->second;
        std::string& coded = m_patches[nPos];
        m_itemStarts[nPos] = (m_itemStarts[nPos] & kStartMask) | kPatched;
        if (nPath == kNotInTree) {
            coded.clear();
            m_itemContext[nPos] = kNotInTree;
            continue;
        }
        CodeItem(item, scratch, coded, labels);
        if (HasThreeByteUnits(coded)) {
            m_itemStarts[nPos] |= kThreeBytes;
        }
        auto itLabels = std::find(m_labelSets.begin(), m_labelSets.end(), labels);
        if (itLabels == m_labelSets.end()) {
            itLabels = m_labelSets.insert(m_labelSets.end(), labels);
        }
        const auto nLabels = static_cast<std::uint32_t>(itLabels - m_labelSets.begin());
        const auto itContext =
            std::find_if(m_contexts.begin(), m_contexts.end(), [&](const SContext& c) {
                return c.m_nPath == nPath && c.m_nLabels == nLabels;
            });
        m_itemContext[nPos] = static_cast<std::uint32_t>(itContext - m_contexts.begin());
        if (itContext == m_contexts.end()) {
            m_contexts.push_back({nPath, nLabels});
        }
        m_treeItems.insert(std::upper_bound(m_treeItems.begin(), m_treeItems.end(), nPos,
                                            [&](std::uint32_t nA, std::uint32_t nB) {
                                                return TreeBefore(data, nA, nB);
                                            }),
                           nPos);
    }
}

bool CItemFinder::TreeBefore(const CPasswordData& data, std::uint32_t nA, std::uint32_t nB) const {
    // Each item's way from the top: its groups as paths, then itself; they are compared
    // where they part, as the tree orders one level (by name, groups first, list order).
    const auto way = [&](std::uint32_t nPos) {
        std::vector<std::uint32_t> paths;
        const std::uint32_t nContext = m_itemContext[nPos];
        for (std::uint32_t nPath = m_contexts[nContext].m_nPath; nPath != kTopLevel;
             nPath = m_pathParents[nPath]) {
            paths.push_back(nPath);
        }
        std::reverse(paths.begin(), paths.end());
        return paths;
    };
    const std::vector<std::uint32_t> wayA = way(nA);
    const std::vector<std::uint32_t> wayB = way(nB);
    std::size_t i = 0;
    while (i < wayA.size() && i < wayB.size() && wayA[i] == wayB[i]) {
        ++i;
    }
    const auto& groups = data.GetGroups();
    const CPasswordData::CItemList items = data.GetItems();
    struct SStep {
        std::u16string_view m_strLabel;
        bool m_bGroup;
        std::uint32_t m_nPos;
    };
    const auto step = [&](const std::vector<std::uint32_t>& path, std::uint32_t nItem) {
        if (i < path.size()) {
            const std::uint32_t nGroup = m_pathGroups[path[i]];
            return SStep{groups[nGroup].m_strName, true, nGroup};
        }
        return SStep{items[nItem].m_strName, false, nItem};
    };
    const SStep a = step(wayA, nA);
    const SStep b = step(wayB, nB);
    if (a.m_strLabel != b.m_strLabel) {
        return a.m_strLabel < b.m_strLabel;
    }
    if (a.m_bGroup != b.m_bGroup) {
        return a.m_bGroup;
    }
    return a.m_nPos < b.m_nPos;
}

std::uint32_t CItemFinder::ScoreItem(const SQuery& query, std::uint32_t nPos,
                                     std::string_view segment, std::size_t nFirstHit) const {
    const std::uint32_t nContext = m_itemContext[nPos];
    const bool bThree = (m_itemStarts[nPos] & kThreeBytes) != 0;
    std::uint32_t nScore = 0;
    for (std::size_t w = 0; w < query.m_words.size(); ++w) {
        const std::string& word = query.m_words[w];
        std::size_t nAt = w == 0 && nFirstHit != kSearch ? nFirstHit : FindBytes(segment, 0, word);
        while (bThree && nAt != std::string_view::npos && !StartsCharacter(segment, nAt)) {
            nAt = FindBytes(segment, nAt + 1, word);
        }
        if (nAt == 0) {
            continue;
        }
        const std::uint8_t nIn = query.m_inContext[w][nContext];
        // The name is the first text: no end (0) before the place means it is in the name.
        if (nAt != std::string_view::npos && std::memchr(segment.data(), 0, nAt) == nullptr) {
            nScore += 1;
        } else if ((nIn & SQuery::kInPath) != 0) {
            nScore += 2;
        } else if (nAt != std::string_view::npos || (nIn & SQuery::kInLabels) != 0) {
            nScore += 3;
        } else {
            return kNoMatch;
        }
    }
    return nScore;
}

std::vector<std::int32_t> CItemFinder::Find(const CPasswordData& data,
                                            std::u16string_view strQuery) {
    std::vector<std::u16string> words = SplitQuery(strQuery);
    Prepare(data);
    if (words.empty()) {
        m_bLastValid = false;
        return {};
    }
    SQuery query;
    for (const std::u16string& word : words) {
        std::string coded;
        AppendCoded(word, coded);
        query.m_words.push_back(std::move(coded));
    }
    std::stable_sort(
        query.m_words.begin(), query.m_words.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    const auto holds = [](const std::string& text, const std::string& word) {
        for (std::size_t nAt = FindBytes(text, 0, word); nAt != std::string::npos;
             nAt = FindBytes(text, nAt + 1, word)) {
            if (StartsCharacter(text, nAt)) {
                return true;
            }
        }
        return false;
    };
    for (const std::string& word : query.m_words) {
        std::vector<bool> inPath(m_groupPaths.size());
        for (std::size_t p = 0; p < m_groupPaths.size(); ++p) {
            inPath[p] = holds(m_groupPaths[p], word);
        }
        std::vector<bool> inLabels(m_labelSets.size());
        for (std::size_t l = 0; l < m_labelSets.size(); ++l) {
            inLabels[l] = holds(m_labelSets[l], word);
        }
        std::vector<std::uint8_t>& inContext = query.m_inContext.emplace_back(m_contexts.size());
        for (std::size_t c = 0; c < m_contexts.size(); ++c) {
            const SContext& context = m_contexts[c];
            inContext[c] = static_cast<std::uint8_t>(
                (context.m_nPath != kTopLevel && inPath[context.m_nPath] ? SQuery::kInPath : 0) |
                (inLabels[context.m_nLabels] ? SQuery::kInLabels : 0));
        }
    }

    // Hits in list order: from the items the last search found when this query narrows it,
    // else from a run of the first word over the whole arena, where only the items its
    // bytes occur in or whose path or labels hold it are looked at.
    std::vector<SHit> hits;
    if (m_bLastValid && Narrows(m_lastWords, words)) {
        std::size_t nChunk = 0;
        for (const std::uint32_t nPos : m_lastFound) {
            const std::uint32_t nScore = ScoreItem(query, nPos, Segment(nPos, nChunk), kSearch);
            if (nScore != kNoMatch) {
                hits.push_back({nPos, nScore});
            }
        }
    } else {
        const std::string& first = query.m_words[0];
        const std::vector<std::uint8_t>& firstInContext = query.m_inContext[0];
        for (std::size_t c = 0; c < m_chunks.size(); ++c) {
            const SChunk& chunk = m_chunks[c];
            const std::string_view bytes(reinterpret_cast<const char*>(chunk.m_pBytes.get()),
                                         chunk.m_nUsed);
            const std::uint32_t nEndItem = c + 1 < m_chunks.size()
                                               ? m_chunks[c + 1].m_nFirstItem
                                               : static_cast<std::uint32_t>(m_itemStarts.size());
            std::size_t nNext = FindBytes(bytes, 0, first);
            for (std::uint32_t nPos = chunk.m_nFirstItem; nPos < nEndItem; ++nPos) {
                const std::uint32_t nContext = m_itemContext[nPos];
                const std::uint32_t nStart = m_itemStarts[nPos] & kStartMask;
                const std::uint32_t nEnd =
                    nPos + 1 < nEndItem ? m_itemStarts[nPos + 1] & kStartMask : chunk.m_nUsed;
                // (The bytes of an item changed since are those it had before; they are
                // passed over like those of any other item.)
                const bool bHere = nNext < nEnd;
                std::uint32_t nScore = kNoMatch;
                if (nContext == kNotInTree) {
                    // not shown
                } else if ((m_itemStarts[nPos] & kPatched) != 0) {
                    nScore = ScoreItem(query, nPos, m_patches.at(nPos), kSearch);
                } else if (bHere || firstInContext[nContext] != 0) {
                    nScore = ScoreItem(query, nPos, bytes.substr(nStart, nEnd - nStart),
                                       bHere ? nNext - nStart : std::string_view::npos);
                }
                if (nScore != kNoMatch) {
                    hits.push_back({nPos, nScore});
                }
                if (bHere) {
                    nNext = FindBytes(bytes, nEnd, first);
                }
            }
        }
    }

    // What a longer query narrows down is kept only where it is few items (the search
    // over the whole arena is as fast as a walk over many of them).
    m_lastWords = std::move(words);
    m_lastFound.clear();
    m_bLastValid = hits.size() <= m_itemStarts.size() / 8;
    if (m_bLastValid) {
        m_lastFound.reserve(hits.size());
        for (const SHit& hit : hits) {
            m_lastFound.push_back(hit.m_nPos);
        }
    } else {
        m_lastFound.shrink_to_fit();
    }
    if (hits.empty()) {
        return {};
    }

    // Best first, and the tree's order among equal scores: the hits' scores by list
    // position, read in tree order into one run per score.
    std::uint32_t nMaxScore = 0;
    for (const SHit& hit : hits) {
        nMaxScore = std::max(nMaxScore, hit.m_nScore);
    }
    std::vector<std::size_t> runStarts(static_cast<std::size_t>(nMaxScore) + 2, 0);
    for (const SHit& hit : hits) {
        ++runStarts[hit.m_nScore + 1];
    }
    for (std::size_t i = 1; i < runStarts.size(); ++i) {
        runStarts[i] += runStarts[i - 1];
    }
    std::vector<std::int32_t> ids(hits.size());
    const auto place = [&](auto& scores, auto nNone) {
        scores.assign(m_itemIds.size(), nNone);
        for (const SHit& hit : hits) {
            scores[hit.m_nPos] =
                static_cast<std::remove_reference_t<decltype(scores[0])>>(hit.m_nScore);
        }
        for (const std::uint32_t nPos : m_treeItems) {
            if (scores[nPos] != nNone) {
                ids[runStarts[scores[nPos]]++] = m_itemIds[nPos];
            }
        }
    };
    // One byte per item where the scores fit in one (a quarter of the memory to write).
    if (nMaxScore < 0xFF) {
        std::vector<std::uint8_t> scores;
        place(scores, std::uint8_t{0xFF});
    } else {
        std::vector<std::uint32_t> scores;
        place(scores, kNoMatch);
    }
    return ids;
}

std::vector<std::int32_t> FindItems(const CPasswordData& data, std::u16string_view strQuery) {
    CItemFinder finder;
    return finder.Find(data, strQuery);
}
