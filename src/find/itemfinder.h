#pragma once

#include "store/passworddata.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
// ordered by their names compared code unit by code unit (ties: groups before items, then
// the data set's list order), and each group's contents where the group is visited.
class CItemFinder {
public:
    // The ids of the items the query matches, best first (see above). The data set is read
    // as it is at this call: an item added, renamed, moved or deleted since the last call
    // is found, changed or gone.
    std::vector<std::int32_t> Find(const CPasswordData& data, std::u16string_view strQuery);

    // Builds what a search over this data set needs beyond the data set (the tree order,
    // the folded group paths and names, the ids), which the first Find would otherwise
    // build, and builds again at the first Find after the data set changed.
    void Prepare(const CPasswordData& data);

    // The bytes held for the data set last searched or prepared (for measuring).
    std::size_t GetHeldBytes() const;

    // The folded words of a query, in order, empty ones dropped.
    static std::vector<std::u16string> SplitQuery(std::u16string_view strQuery);

private:
    static constexpr std::uint32_t kTopLevel = 0xFFFFFFFFu;

    struct SHit {
        std::uint32_t m_nScore;
        std::uint32_t m_nPos;
    };

    void BuildTree(const CPasswordData& data);

    // The data set the tree below was built for, as of its revision.
    const CPasswordData* m_pData = nullptr;
    std::uint64_t m_nRevision = 0;
    // The list positions of the items of the tree, in tree order.
    std::vector<std::uint32_t> m_treeItems;
    // By item list position: the index of its group's path in m_groupPaths (kTopLevel:
    // none, or not in the tree).
    std::vector<std::uint32_t> m_itemGroupPath;
    std::vector<std::u16string> m_groupPaths; // folded
    // By item list position: the id, and the folded name (m_names from m_nameStarts[i] to
    // m_nameStarts[i + 1]): a search that finds its words in names and group paths reads
    // nothing else, and no item record (each a heap block of its own) is read for them.
    std::vector<std::int32_t> m_itemIds;
    std::u16string m_names;
    std::vector<std::uint32_t> m_nameStarts;

    // The last search over that data set: its words and the list positions it found, in
    // tree order, which a query that only narrows it searches again instead of all items.
    std::vector<std::u16string> m_lastWords;
    std::vector<std::uint32_t> m_lastFound;
    bool m_bLastValid = false;

    // The folded other texts of the item being scored, kept for its capacity.
    std::u16string m_others;
};

// One search without a finder kept between searches (the command line).
std::vector<std::int32_t> FindItems(const CPasswordData& data, std::u16string_view strQuery);
