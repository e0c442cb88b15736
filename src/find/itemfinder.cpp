#include "find/itemfinder.h"

#include "find/textfold.h"

#include <algorithm>
#include <unordered_map>

namespace {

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

using SText = CCompactItem::SStoredText;

void AppendFoldedStored(const SText& text, std::u16string& out) {
    if (text.m_pWide != nullptr) {
        AppendFolded(std::u16string_view(text.m_pWide, text.m_nLength), out);
    } else {
        AppendFoldedNarrow(text.m_pNarrow, text.m_nLength, out);
    }
}

// The separator between the folded texts of one item: no word holds it (SplitQuery drops
// it), so no match spans two texts.
constexpr char16_t kSeparator = 0;

} // namespace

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
    if (m_pData != &data || m_nRevision != data.GetRevision()) {
        BuildTree(data);
    }
}

std::size_t CItemFinder::GetHeldBytes() const {
    std::size_t nBytes = (m_itemOrder.capacity() + m_itemGroupPath.capacity() +
                          m_lastFound.capacity()) *
                         sizeof(std::uint32_t);
    nBytes += m_groupPaths.capacity() * sizeof(std::u16string);
    for (const std::u16string& path : m_groupPaths) {
        nBytes += path.capacity() > 7 ? (path.capacity() + 1) * sizeof(char16_t) : 0;
    }
    return nBytes;
}

void CItemFinder::BuildTree(const CPasswordData& data) {
    m_pData = &data;
    m_nRevision = data.GetRevision();
    m_bLastValid = false;
    m_lastWords.clear();
    m_lastFound.clear();

    const auto& groups = data.GetGroups();
    const CPasswordData::CItemList items = data.GetItems();
    m_itemOrder.assign(items.size(), kNotInTree);
    m_itemGroupPath.assign(items.size(), kTopLevel);
    m_groupPaths.clear();

    // The children of each group id (0: the top level), as the tree shows them.
    struct SChild {
        std::u16string_view m_strLabel;
        bool m_bGroup;
        std::uint32_t m_nPos;
    };
    std::unordered_map<std::int32_t, std::vector<SChild>> children;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].m_nParentID != -1) {
            children[groups[g].m_nParentID].push_back(
                {groups[g].m_strName, true, static_cast<std::uint32_t>(g)});
        }
    }
    std::uint32_t nPos = 0;
    for (const CItemView& item : items) {
        if (item.m_nGroupID != -1) {
            children[item.m_nGroupID].push_back({item.m_strName, false, nPos});
        }
        ++nPos;
    }
    for (auto& [nID, list] : children) {
        std::sort(list.begin(), list.end(), [](const SChild& a, const SChild& b) {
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
    // ancestors is not entered again).
    struct SLevel {
        const std::vector<SChild>* m_pChildren;
        std::size_t m_nNext;
        std::uint32_t m_nPath; // index in m_groupPaths, or kTopLevel
    };
    std::vector<bool> visited(groups.size(), false);
    std::vector<SLevel> stack;
    const auto enter = [&](std::int32_t nID, std::uint32_t nPath) {
        const auto it = children.find(nID);
        if (it != children.end()) {
            stack.push_back({&it->second, 0, nPath});
        }
    };
    enter(0, kTopLevel);
    std::uint32_t nOrder = 0;
    while (!stack.empty()) {
        SLevel& level = stack.back();
        if (level.m_nNext == level.m_pChildren->size()) {
            stack.pop_back();
            continue;
        }
        const SChild child = (*level.m_pChildren)[level.m_nNext++];
        const std::uint32_t nPath = level.m_nPath;
        if (!child.m_bGroup) {
            if (m_itemOrder[child.m_nPos] == kNotInTree) {
                m_itemOrder[child.m_nPos] = nOrder++;
                m_itemGroupPath[child.m_nPos] = nPath;
            }
            continue;
        }
        if (visited[child.m_nPos]) {
            continue;
        }
        visited[child.m_nPos] = true;
        std::u16string path;
        if (nPath != kTopLevel) {
            path = m_groupPaths[nPath];
            path += u'/';
        }
        AppendFolded(child.m_strLabel, path);
        m_groupPaths.push_back(std::move(path));
        enter(groups[child.m_nPos].m_nID, static_cast<std::uint32_t>(m_groupPaths.size() - 1));
    }
}

std::vector<std::int32_t> CItemFinder::Find(const CPasswordData& data,
                                            std::u16string_view strQuery) {
    std::vector<std::u16string> words = SplitQuery(strQuery);
    Prepare(data);
    if (words.empty()) {
        m_bLastValid = false;
        return {};
    }
    const CPasswordData::CItemList items = data.GetItems();
    const bool bNarrow = m_bLastValid && Narrows(m_lastWords, words);
    std::vector<std::uint32_t> candidates;
    if (!bNarrow) {
        candidates.reserve(items.size());
        for (std::uint32_t nPos = 0; nPos < items.size(); ++nPos) {
            if (m_itemOrder[nPos] != kNotInTree) {
                candidates.push_back(nPos);
            }
        }
    } else {
        candidates.swap(m_lastFound);
    }

    std::vector<SHit> hits;
    CCompactItem::SStoredText strings[CCompactItem::kStringCount];
    for (const std::uint32_t nPos : candidates) {
        const CItemView item = items[nPos];
        m_name.clear();
        AppendFolded(item.m_strName, m_name);
        const std::u16string* pPath =
            m_itemGroupPath[nPos] == kTopLevel ? nullptr : &m_groupPaths[m_itemGroupPath[nPos]];
        bool bOthers = false;
        std::uint32_t nScore = 0;
        bool bMatch = true;
        for (const std::u16string& word : words) {
            const std::size_t nAt = m_name.find(word);
            if (nAt == 0) {
                continue;
            }
            if (nAt != std::u16string::npos) {
                nScore += 1;
                continue;
            }
            if (pPath != nullptr && pPath->find(word) != std::u16string::npos) {
                nScore += 2;
                continue;
            }
            if (!bOthers) {
                bOthers = true;
                m_others.clear();
                const unsigned nProtected = item.GetStrings(strings);
                AppendFoldedStored(strings[1], m_others); // description
                m_others += kSeparator;
                AppendFoldedStored(strings[2], m_others); // address
                for (std::size_t f = 0; f < 5; ++f) {
                    m_others += kSeparator;
                    AppendFoldedStored(strings[3 + 3 * f], m_others); // label
                    if ((nProtected & (1u << f)) == 0) {
                        m_others += kSeparator;
                        AppendFoldedStored(strings[4 + 3 * f], m_others); // value
                    }
                }
            }
            if (m_others.find(word) != std::u16string::npos) {
                nScore += 3;
                continue;
            }
            bMatch = false;
            break;
        }
        if (bMatch) {
            hits.push_back({nScore, m_itemOrder[nPos], nPos});
        }
    }

    m_lastWords = std::move(words);
    m_lastFound.clear();
    m_lastFound.reserve(hits.size());
    for (const SHit& hit : hits) {
        m_lastFound.push_back(hit.m_nPos);
    }
    m_bLastValid = true;

    std::sort(hits.begin(), hits.end(), [](const SHit& a, const SHit& b) {
        return a.m_nScore != b.m_nScore ? a.m_nScore < b.m_nScore : a.m_nOrder < b.m_nOrder;
    });
    std::vector<std::int32_t> ids;
    ids.reserve(hits.size());
    for (const SHit& hit : hits) {
        ids.push_back(items[hit.m_nPos].m_nID);
    }
    return ids;
}

std::vector<std::int32_t> FindItems(const CPasswordData& data, std::u16string_view strQuery) {
    CItemFinder finder;
    return finder.Find(data, strQuery);
}
