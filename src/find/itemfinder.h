#pragma once

#include "store/passworddata.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Find over a data set: the one search behind the window's find and the command line's.
//
// A query is split into words on blanks (space, tab, line breaks and the ideographic
// space U+3000); it matches an item when every word, folded (textfold.h), occurs in one
// of the item's searchable texts, folded alike: its name, its group path (the names of
// its groups from the top, joined by '/'), its address, its field labels, the values of
// its unprotected fields and its description. A protected field's value is never read.
// Different words may occur in different texts. A query without words matches nothing.
//
// Only the items of the tree take part: items under a deleted group, or whose group is not
// reachable from the top level, are found as little as they are shown.
//
// Order, best first: each word scores where it is found first in this order, 0 at the
// start of the name, 1 elsewhere in the name, 2 in the group path, 3 in any other text;
// items go by the sum of their words' scores, the lowest first. Equal sums keep the order
// of the tree: a walk from the top level that visits each level's groups and items mixed,
// ordered by their names as the tree sorts them (labelorder.h; ties: groups before items,
// then the data set's list order), and each group's contents where the group is visited.
class CItemFinder {
public:
    CItemFinder();
    ~CItemFinder();
    CItemFinder(const CItemFinder&) = delete;
    CItemFinder& operator=(const CItemFinder&) = delete;

    // The ids of the items the query matches, best first (see above). The data set is read
    // as it is at this call: an item added, renamed, moved or deleted since the last call
    // is found, changed or gone.
    std::vector<std::int32_t> Find(const CPasswordData& data, std::u16string_view strQuery);

    // Builds what a search over this data set needs beyond the data set (the tree order,
    // the folded group paths, a folded copy of the searchable texts), which the first Find
    // would otherwise build. After a change, the first Find or Prepare folds only the items
    // changed since (the data set's log of item changes), and builds all again where that
    // log cannot tell (groups changed, many items did, another data set).
    void Prepare(const CPasswordData& data);

    // Builds a part of what Prepare builds, about nItems items' worth, so that a window can
    // build it in slices while it waits for input; true when all is built for the data set
    // as it is now. A build goes on over changes to the data set between slices: the items
    // changed meanwhile are folded again when it ends (the data set's log of item changes),
    // and it starts again where that log cannot tell. Find and Prepare finish what is left.
    bool PrepareSome(const CPasswordData& data, std::size_t nItems);
    // A slice's worth for PrepareSome: a few milliseconds on a desktop of today.
    static constexpr std::size_t kSliceItems = 4096;
    // Whether all is built for the data set as it is now (Find has nothing to build).
    bool IsPrepared(const CPasswordData& data) const;

    // The bytes held for the data set last searched or prepared (for measuring).
    std::size_t GetHeldBytes() const;

    // The folded words of a query, in order, empty ones dropped.
    static std::vector<std::u16string> SplitQuery(std::u16string_view strQuery);

private:
    static constexpr std::uint32_t kTopLevel = 0xFFFFFFFFu;
    static constexpr std::uint32_t kNotInTree = 0xFFFFFFFEu;
    static constexpr std::uint32_t kNoMatch = 0xFFFFFFFFu;
    static constexpr std::uint32_t kThreeBytes = 0x80000000u;
    static constexpr std::uint32_t kPatched = 0x40000000u;
    static constexpr std::uint32_t kStartMask = 0x3FFFFFFFu;
    // Items changed since the build whose texts are held apart; more, and all is built again.
    static constexpr std::size_t kMaxPatches = 1024;

    // A block of the text arena: the texts of the items from m_nFirstItem (list position)
    // on, each item's within one block.
    struct SChunk {
        std::unique_ptr<unsigned char[]> m_pBytes;
        std::uint32_t m_nUsed = 0;
        std::uint32_t m_nCapacity = 0;
        std::uint32_t m_nFirstItem = 0;
    };
    struct SHit {
        std::uint32_t m_nPos;
        std::uint32_t m_nScore;
    };
    struct SQuery;

    // A build in progress: what the folding of the texts keeps between slices.
    struct SBuild;

    // Drops what was built and starts again for the data set as it is now.
    void StartBuild(const CPasswordData& data);
    std::size_t BuildTree(const CPasswordData& data, std::size_t nBudget);
    // Folds the texts of up to nItems more items; true when all the items are folded.
    bool BuildTexts(const CPasswordData& data, std::size_t nItems);
    // The build is complete: its scratch goes, and the items changed since it began are
    // folded again (false: the log cannot tell them, and the build must start again).
    bool EndBuild(const CPasswordData& data);
    // The items at these list positions (ascending) changed, nothing else did.
    void Update(const CPasswordData& data, const std::vector<std::size_t>& changed);
    // Whether item nA comes before item nB in the tree (both in it).
    bool TreeBefore(const CPasswordData& data, std::uint32_t nA, std::uint32_t nB) const;
    // The bytes of item nPos's texts; nChunk is a hint, moved to the item's block (list
    // positions asked in ascending order find it in constant time).
    std::string_view Segment(std::uint32_t nPos, std::size_t& nChunk) const;
    // The item's score for all words (kNoMatch: a word is missing). nFirstHit is where the
    // first word's bytes first occur in the segment (npos: nowhere), or kSearch (unknown).
    std::uint32_t ScoreItem(const SQuery& query, std::uint32_t nPos, std::string_view segment,
                            std::size_t nFirstHit) const;

    // The data set the index below was built for, as of its revision (a build in progress:
    // the revision it began at).
    const CPasswordData* m_pData = nullptr;
    std::uint64_t m_nRevision = 0;
    // Null when the index is complete.
    std::unique_ptr<SBuild> m_pBuild;
    // The list positions of the items of the tree, in tree order.
    std::vector<std::uint32_t> m_treeItems;
    // By item list position: while the tree is built, the index of its group's path in
    // m_groupPaths (kTopLevel: at the top level), then the index of its context in
    // m_contexts; kNotInTree: not shown.
    std::vector<std::uint32_t> m_itemContext;
    // The folded group paths and the folded field labels of an item (each followed by a
    // 0), coded as the arena (see itemfinder.cpp); each held once, however many items
    // share it (most items of a store share a few sets of labels).
    std::vector<std::string> m_groupPaths;
    // By path: the list position of its group and the path of its parent (kTopLevel).
    std::vector<std::uint32_t> m_pathGroups;
    std::vector<std::uint32_t> m_pathParents;
    // The path of the group an item with this group id is shown under.
    std::unordered_map<std::int32_t, std::uint32_t> m_pathOfGroup;
    std::vector<std::string> m_labelSets;
    // The pairs of path (index, or kTopLevel) and label set (index) the items have.
    struct SContext {
        std::uint32_t m_nPath;
        std::uint32_t m_nLabels;
    };
    std::vector<SContext> m_contexts;
    // By item list position: the id, and where its texts start in its block of the arena.
    std::vector<std::int32_t> m_itemIds;
    std::vector<std::uint32_t> m_itemStarts;
    // The folded texts of every item of the tree in list order, coded one byte per folded
    // ASCII character or katakana (see itemfinder.cpp): the name, then those of the
    // description, the address and the unprotected values that are not empty, each followed
    // by a 0. The top bit of an item's start is set where its texts hold a unit coded in
    // three bytes.
    std::vector<SChunk> m_chunks;
    // The texts of the items changed since (kPatched set in their start), by list position.
    std::unordered_map<std::uint32_t, std::string> m_patches;

    // The last search over that data set: its words and the list positions it found, in
    // list order, which a query that only narrows it searches again instead of all items
    // when they are few (m_bLastValid false otherwise).
    std::vector<std::u16string> m_lastWords;
    std::vector<std::uint32_t> m_lastFound;
    bool m_bLastValid = false;
};

// One search without a finder kept between searches (the command line).
std::vector<std::int32_t> FindItems(const CPasswordData& data, std::u16string_view strQuery);
