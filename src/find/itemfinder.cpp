#include "find/itemfinder.h"

#include "find/textfold.h"

#include "find/itemfinderparts.h"
#include <algorithm>
#include <cstring>
#include <unordered_map>

using namespace itemfinderparts;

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
    return LevelBefore(a, b);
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
