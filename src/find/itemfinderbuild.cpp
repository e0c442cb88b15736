// The finder's folded copy of the searchable texts and the tree order: built whole, and
// brought up to date item by item after changes.
#include "find/itemfinder.h"

#include "find/itemfinderparts.h"
#include "find/textfold.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

using namespace itemfinderparts;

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
