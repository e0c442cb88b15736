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
    if (m_pData == &data && m_nRevision == data.GetRevision()) {
        return;
    }
    m_pData = &data;
    m_nRevision = data.GetRevision();
    m_bLastValid = false;
    m_lastWords.clear();
    m_lastFound.clear();
    BuildTree(data);
}

std::size_t CItemFinder::GetHeldBytes() const {
    std::size_t nBytes = (m_treeItems.capacity() + m_itemGroupPath.capacity() +
                          m_lastFound.capacity() + m_itemIds.capacity() + m_nameStarts.capacity()) *
                         sizeof(std::uint32_t);
    nBytes += (m_names.capacity() + 1) * sizeof(char16_t) + m_others.capacity() * sizeof(char16_t);
    nBytes += m_groupPaths.capacity() * sizeof(std::u16string);
    for (const std::u16string& path : m_groupPaths) {
        nBytes += path.capacity() > 7 ? (path.capacity() + 1) * sizeof(char16_t) : 0;
    }
    return nBytes;
}

void CItemFinder::BuildTree(const CPasswordData& data) {
    const auto& groups = data.GetGroups();
    const CPasswordData::CItemList items = data.GetItems();
    m_treeItems.clear();
    m_itemGroupPath.assign(items.size(), kTopLevel);
    m_groupPaths.clear();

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
    m_itemIds.clear();
    m_itemIds.reserve(items.size());
    m_names.clear();
    m_nameStarts.clear();
    m_nameStarts.reserve(items.size() + 1);
    std::uint32_t nPos = 0;
    for (const CItemView& item : items) {
        m_itemIds.push_back(item.m_nID);
        m_nameStarts.push_back(static_cast<std::uint32_t>(m_names.size()));
        AppendFolded(item.m_strName, m_names);
        const auto it = parents.find(item.m_nGroupID);
        if (item.m_nGroupID != -1 && it != parents.end()) {
            children.push_back({item.m_strName, it->second, false, nPos});
        }
        ++nPos;
    }
    m_nameStarts.push_back(static_cast<std::uint32_t>(m_names.size()));
    m_names.shrink_to_fit();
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
        const std::uint32_t nParent = parents.at(groups[child.m_nPos].m_nID);
        stack.push_back({firsts[nParent], firsts[nParent + 1],
                         static_cast<std::uint32_t>(m_groupPaths.size() - 1)});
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
    if (bNarrow) {
        candidates.swap(m_lastFound);
    }
    const std::vector<std::uint32_t>& walk = bNarrow ? candidates : m_treeItems;

    std::vector<SHit> hits;
    CCompactItem::SStoredText strings[CCompactItem::kStringCount];
    for (const std::uint32_t nPos : walk) {
        const std::u16string_view name = std::u16string_view(m_names).substr(
            m_nameStarts[nPos], m_nameStarts[nPos + 1] - m_nameStarts[nPos]);
        const std::u16string* pPath =
            m_itemGroupPath[nPos] == kTopLevel ? nullptr : &m_groupPaths[m_itemGroupPath[nPos]];
        bool bOthers = false;
        std::uint32_t nScore = 0;
        bool bMatch = true;
        for (const std::u16string& word : words) {
            const std::size_t nAt = name.find(word);
            if (nAt == 0) {
                continue;
            }
            if (nAt != std::u16string_view::npos) {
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
                const unsigned nProtected = items[nPos].GetStrings(strings);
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
            hits.push_back({nScore, nPos});
        }
    }

    m_lastWords = std::move(words);
    m_lastFound.clear();
    m_lastFound.reserve(hits.size());
    for (const SHit& hit : hits) {
        m_lastFound.push_back(hit.m_nPos);
    }
    m_bLastValid = true;

    // The hits are in tree order; a stable sort by score keeps it among equal scores.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const SHit& a, const SHit& b) { return a.m_nScore < b.m_nScore; });
    std::vector<std::int32_t> ids;
    ids.reserve(hits.size());
    for (const SHit& hit : hits) {
        ids.push_back(m_itemIds[hit.m_nPos]);
    }
    return ids;
}

std::vector<std::int32_t> FindItems(const CPasswordData& data, std::u16string_view strQuery) {
    CItemFinder finder;
    return finder.Find(data, strQuery);
}
