// The finder's folded copy of the searchable texts and the tree order: built whole or in
// slices, and brought up to date item by item after changes.
#include "find/itemfinder.h"

#include "find/itemfinderparts.h"
#include "find/textfold.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>

using namespace itemfinderparts;

// What a build keeps between its slices.
struct CItemFinder::SBuild {
    enum class EStage : std::uint8_t { Count, Place, Sort, Walk, Texts };
    // One node of the tree as a level orders it.
    struct SChild {
        std::u16string_view m_strLabel;
        std::uint32_t m_nParent; // index in m_parents
        bool m_bGroup;
        std::uint32_t m_nPos;
    };
    EStage m_eStage = EStage::Count;
    // The tree: the children of each group (0: the top level) as the tree shows them, one
    // list of all, by parent (m_firsts: where each parent's begin) and then each level
    // sorted as the tree sorts it (the levels before m_nSorted are). The nodes (the groups,
    // then the items, in list order) are counted by parent and then put in place, the
    // nodes before m_nNode in each of these two stages.
    std::vector<std::uint32_t> m_denseParents; // by group id where the ids are small
    std::unordered_map<std::int32_t, std::uint32_t> m_parents; // group id to index, else
    // The parent of each group meanwhile (those of the items are held in m_itemContext).
    std::vector<std::uint32_t> m_groupParents;
    std::vector<std::uint32_t> m_next;
    std::size_t m_nNode = 0;
    std::size_t m_nNodes = 0;
    std::vector<std::uint32_t> m_firsts;
    // The nodes, in storage that becomes the first block of the texts when the tree is
    // made (the texts then take the memory the tree's scratch took, not more).
    std::unique_ptr<unsigned char[]> m_pNodes;
    std::size_t m_nNodeBytes = 0;

    SChild* Nodes() const { return std::launder(reinterpret_cast<SChild*>(m_pNodes.get())); }
    std::size_t m_nSorted = 0;

    // The index of the group with this id among the parents (0: the top level), or
    // kNotInTree (no such group, or -1: deleted).
    std::uint32_t ParentIndex(std::int32_t nID) const {
        if (!m_denseParents.empty()) {
            return nID >= 0 && static_cast<std::size_t>(nID) < m_denseParents.size()
                       ? m_denseParents[static_cast<std::size_t>(nID)]
                       : kNotInTree;
        }
        const auto it = m_parents.find(nID);
        return nID == -1 || it == m_parents.end() ? kNotInTree : it->second;
    }
    // The texts: the items up to m_nItems (the list as the tree was made) are folded, those
    // before m_nNext are.
    std::uint32_t m_nNext = 0;
    std::uint32_t m_nItems = 0;
    // The contexts of each path (the last index: the top level), as label set and context.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> m_pathContexts;
    std::unordered_map<std::string, std::uint32_t> m_labelSets;
    std::string m_lastLabels;
    std::uint32_t m_nLastLabels = 0;
    std::string m_coded;
    std::string m_labels;
};

CItemFinder::CItemFinder() = default;
CItemFinder::~CItemFinder() = default;

bool CItemFinder::IsPrepared(const CPasswordData& data) const {
    return m_pData == &data && !m_pBuild && m_nRevision == data.GetRevision();
}

void CItemFinder::Prepare(const CPasswordData& data) {
    while (!PrepareSome(data, std::numeric_limits<std::size_t>::max())) {
    }
}

bool CItemFinder::PrepareSome(const CPasswordData& data, std::size_t nItems) {
    if (IsPrepared(data)) {
        return true;
    }
    std::vector<std::size_t> changed;
    if (m_pData == &data && !m_pBuild) {
        // Built, and changed since: a few items are folded again, else all is built anew.
        m_bLastValid = false;
        m_lastWords.clear();
        m_lastFound.clear();
        m_lastFound.shrink_to_fit();
        if (data.GetItemChangesSince(m_nRevision, changed) &&
            m_patches.size() + changed.size() <= kMaxPatches) {
            m_nRevision = data.GetRevision();
            Update(data, changed);
            return true;
        }
        StartBuild(data);
    } else if (m_pData != &data || (m_nRevision != data.GetRevision() &&
                                    (m_pBuild->m_eStage != SBuild::EStage::Texts ||
                                     !data.GetItemChangesSince(m_nRevision, changed)))) {
        // Another data set, or changes during the tree's stages (which hold the names in
        // place) or that the log cannot tell (groups changed): all again.
        StartBuild(data);
    }
    SBuild& build = *m_pBuild;
    // The stages of the tree count their nodes against nItems, the texts their items.
    std::size_t nLeft = nItems;
    const auto spend = [&nLeft](std::size_t n) { nLeft -= std::min(nLeft, n); };
    while (build.m_eStage != SBuild::EStage::Texts) {
        if (nLeft == 0) {
            return false;
        }
        switch (build.m_eStage) {
        case SBuild::EStage::Count:
        case SBuild::EStage::Place:
            spend(BuildTree(data, nLeft));
            break;
        case SBuild::EStage::Sort:
            // Levels are sorted as long as the budget lasts, at least one each slice.
            while (build.m_nSorted + 1 < build.m_firsts.size() && nLeft > 0) {
                SBuild::SChild* const itBegin = build.Nodes() + build.m_firsts[build.m_nSorted];
                SBuild::SChild* const itEnd = build.Nodes() + build.m_firsts[build.m_nSorted + 1];
                std::sort(itBegin, itEnd, LevelBefore<SBuild::SChild>);
                ++build.m_nSorted;
                spend(static_cast<std::size_t>(itEnd - itBegin) + 1);
            }
            if (build.m_nSorted + 1 >= build.m_firsts.size()) {
                build.m_eStage = SBuild::EStage::Walk;
            }
            break;
        case SBuild::EStage::Walk:
            spend(BuildTree(data, nLeft));
            break;
        case SBuild::EStage::Texts:
            break;
        }
    }
    if (nLeft == 0 || !BuildTexts(data, nLeft)) {
        return false;
    }
    if (!EndBuild(data)) {
        StartBuild(data);
        return false;
    }
    return true;
}

void CItemFinder::StartBuild(const CPasswordData& data) {
    m_bLastValid = false;
    m_lastWords.clear();
    m_lastFound.clear();
    m_lastFound.shrink_to_fit();
    m_pData = &data;
    m_nRevision = data.GetRevision();
    m_patches.clear();
    // What the last build held goes first, so that the two never add up.
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    for (std::vector<std::uint32_t>* pList : {&m_treeItems, &m_itemContext, &m_itemStarts}) {
        pList->clear();
        pList->shrink_to_fit();
    }
    m_itemIds.clear();
    m_itemIds.shrink_to_fit();
    m_groupPaths.clear();
    m_pathGroups.clear();
    m_pathParents.clear();
    m_pathOfGroup.clear();
    m_labelSets.clear();
    m_contexts.clear();
    m_pBuild = std::make_unique<SBuild>();
}

// A slice of a stage of the tree order, up to nBudget nodes: Count, Place (then Sort), or
// Walk (all at once, then Texts); Sort is the caller's. Returns the nodes gone through.
std::size_t CItemFinder::BuildTree(const CPasswordData& data, std::size_t nBudget) {
    SBuild& build = *m_pBuild;
    const auto& groups = data.GetGroups();
    const CPasswordData::CItemList items = data.GetItems();
    using SChild = SBuild::SChild;
    const std::size_t nNodes = groups.size() + items.size();
    const std::size_t nEnd = build.m_nNode + std::min(nBudget, nNodes - build.m_nNode);
    if (build.m_eStage == SBuild::EStage::Count) {
        if (build.m_nNode == 0) {
            build.m_nItems = static_cast<std::uint32_t>(items.size());
            // Group ids are most often 1, 2, 3 and so on: a table by id then.
            std::int32_t nMaxID = 0;
            for (const CPasswordGroup& group : groups) {
                nMaxID = std::max(nMaxID, group.m_nID);
            }
            const bool bDense = static_cast<std::size_t>(nMaxID) <= 4 * groups.size() + 64;
            if (bDense) {
                build.m_denseParents.assign(static_cast<std::size_t>(nMaxID) + 1, kNotInTree);
                build.m_denseParents[0] = 0;
            } else {
                build.m_parents.emplace(0, 0);
            }
            std::uint32_t nIndex = 1;
            for (const CPasswordGroup& group : groups) {
                if (!bDense) {
                    build.m_parents.emplace(group.m_nID, nIndex);
                } else if (group.m_nID > 0 &&
                           build.m_denseParents[static_cast<std::size_t>(group.m_nID)] ==
                               kNotInTree) {
                    build.m_denseParents[static_cast<std::size_t>(group.m_nID)] = nIndex;
                }
                ++nIndex;
            }
            // What the finder keeps by item comes first, the scratch after it (which goes
            // before the texts' blocks come, and leaves no holes among what stays).
            m_itemContext.assign(build.m_nItems, kNotInTree);
            m_treeItems.reserve(build.m_nItems);
            m_itemIds.reserve(build.m_nItems);
            m_itemStarts.reserve(build.m_nItems);
            build.m_firsts.assign(groups.size() + 2, 0);
            build.m_groupParents.assign(groups.size(), kNotInTree);
        }
        for (std::size_t nNode = build.m_nNode; nNode < nEnd; ++nNode) {
            const std::int32_t nParentID = nNode < groups.size()
                                               ? groups[nNode].m_nParentID
                                               : items[nNode - groups.size()].m_nGroupID;
            const std::uint32_t nParent = build.ParentIndex(nParentID);
            if (nParent != kNotInTree) {
                (nNode < groups.size() ? build.m_groupParents[nNode]
                                       : m_itemContext[nNode - groups.size()]) = nParent;
                ++build.m_firsts[nParent + 1];
                ++build.m_nNodes;
            }
        }
        const std::size_t nDone = nEnd - build.m_nNode;
        build.m_nNode = nEnd;
        if (nEnd == nNodes) {
            build.m_eStage = SBuild::EStage::Place;
            build.m_nNode = 0;
        }
        return std::max<std::size_t>(nDone, 1);
    }
    if (build.m_eStage == SBuild::EStage::Place) {
        if (build.m_nNode == 0) {
            for (std::size_t i = 1; i < build.m_firsts.size(); ++i) {
                build.m_firsts[i] += build.m_firsts[i - 1];
            }
            build.m_nNodeBytes = std::max<std::size_t>(build.m_nNodes, 1) * sizeof(SChild);
            build.m_pNodes = std::make_unique_for_overwrite<unsigned char[]>(build.m_nNodeBytes);
            build.m_next.assign(build.m_firsts.begin(), build.m_firsts.end() - 1);
        }
        for (std::size_t nNode = build.m_nNode; nNode < nEnd; ++nNode) {
            const std::uint32_t nParent = nNode < groups.size()
                                              ? build.m_groupParents[nNode]
                                              : m_itemContext[nNode - groups.size()];
            if (nParent == kNotInTree) {
                continue;
            }
            SChild& child = build.Nodes()[build.m_next[nParent]++];
            if (nNode < groups.size()) {
                child = {groups[nNode].m_strName, nParent, true, static_cast<std::uint32_t>(nNode)};
            } else {
                const auto nPos = static_cast<std::uint32_t>(nNode - groups.size());
                child = {items[nPos].m_strName, nParent, false, nPos};
            }
        }
        const std::size_t nDone = nEnd - build.m_nNode;
        build.m_nNode = nEnd;
        if (nEnd == nNodes) {
            build.m_groupParents = {};
            build.m_next = {};
            build.m_eStage = SBuild::EStage::Sort;
        }
        return std::max<std::size_t>(nDone, 1);
    }

    // Walk: depth first from the top level; each group once (a group that lists itself
    // among its ancestors is not entered again), each item once.
    struct SLevel {
        std::uint32_t m_nNext;
        std::uint32_t m_nEnd;
        std::uint32_t m_nPath; // index in m_groupPaths, or kTopLevel
    };
    const SChild* const byParent = build.Nodes();
    std::fill(m_itemContext.begin(), m_itemContext.end(), kNotInTree);
    const std::vector<std::uint32_t>& firsts = build.m_firsts;
    std::vector<bool> visited(groups.size(), false);
    std::vector<bool> listed(build.m_nItems, false);
    std::u16string folded;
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
        const std::uint32_t nParent = build.ParentIndex(groups[child.m_nPos].m_nID);
        stack.push_back({firsts[nParent], firsts[nParent + 1],
                         static_cast<std::uint32_t>(m_groupPaths.size() - 1)});
    }
    // The tree's scratch goes before the texts' blocks come.
    build.m_denseParents = {};
    build.m_parents = {};
    build.m_firsts = {};
    // The nodes' storage is the first block of the texts.
    SChunk chunk;
    chunk.m_pBytes = std::move(build.m_pNodes);
    chunk.m_nCapacity = static_cast<std::uint32_t>(build.m_nNodeBytes);
    m_chunks.push_back(std::move(chunk));
    build.m_pathContexts.resize(m_groupPaths.size() + 1);
    build.m_eStage = SBuild::EStage::Texts;
    return std::max<std::size_t>(nNodes, 1);
}

bool CItemFinder::BuildTexts(const CPasswordData& data, std::size_t nItems) {
    // Blocks of this size hold many items each; an item larger than that gets one of its own.
    constexpr std::size_t kChunkBytes = 256 * 1024;
    SBuild& build = *m_pBuild;
    const CPasswordData::CItemList items = data.GetItems();
    const auto nEnd = static_cast<std::uint32_t>(
        build.m_nNext + std::min<std::size_t>(nItems, build.m_nItems - build.m_nNext));
    std::string& coded = build.m_coded;
    std::string& labels = build.m_labels;
    for (std::uint32_t nPos = build.m_nNext; nPos < nEnd; ++nPos) {
        const CItemView item = items[nPos];
        m_itemIds.push_back(item.m_nID);
        coded.clear();
        bool bThree = false;
        if (m_itemContext[nPos] != kNotInTree) {
            CodeItem(item, coded, labels);
            bThree = HasThreeByteUnits(coded);
            // Most items share the labels of the item before them.
            if (m_labelSets.empty() || labels != build.m_lastLabels) {
                const auto found = build.m_labelSets.emplace(
                    labels, static_cast<std::uint32_t>(m_labelSets.size()));
                if (found.second) {
                    m_labelSets.push_back(labels);
                }
                build.m_nLastLabels = found.first->second;
                build.m_lastLabels = labels;
            }
            const std::uint32_t nPath = m_itemContext[nPos];
            auto& contexts = build.m_pathContexts[nPath == kTopLevel ? m_groupPaths.size() : nPath];
            const auto it = std::find_if(contexts.begin(), contexts.end(), [&](const auto& c) {
                return c.first == build.m_nLastLabels;
            });
            if (it != contexts.end()) {
                m_itemContext[nPos] = it->second;
            } else {
                const auto nContext = static_cast<std::uint32_t>(m_contexts.size());
                m_contexts.push_back({nPath, build.m_nLastLabels});
                contexts.emplace_back(build.m_nLastLabels, nContext);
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
    }
    build.m_nNext = nEnd;
    return nEnd == build.m_nItems;
}

bool CItemFinder::EndBuild(const CPasswordData& data) {
    // The last block holds what it was given and no more.
    if (!m_chunks.empty() && m_chunks.back().m_nUsed < m_chunks.back().m_nCapacity) {
        SChunk& chunk = m_chunks.back();
        auto pBytes = std::make_unique_for_overwrite<unsigned char[]>(chunk.m_nUsed);
        std::memcpy(pBytes.get(), chunk.m_pBytes.get(), chunk.m_nUsed);
        chunk.m_pBytes = std::move(pBytes);
        chunk.m_nCapacity = chunk.m_nUsed;
    }
    const std::uint64_t nSince = m_nRevision;
    m_pBuild.reset();
    m_nRevision = data.GetRevision();
    if (nSince == m_nRevision) {
        return true;
    }
    std::vector<std::size_t> changed;
    if (!data.GetItemChangesSince(nSince, changed) || changed.size() > kMaxPatches) {
        return false;
    }
    Update(data, changed);
    return true;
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
        CodeItem(item, coded, labels);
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
