#pragma once

#include "store/compactitem.h"
#include "store/itemview.h"
#include "store/passwordgroup.h"
#include "store/passworditem.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

class CStoreArchive;

// The whole store in memory: three header values and two append-only lists. The
// tree follows from the ids. Queries hand out copies; changes go back through the
// add, update and SetParent operations. Indexes by id and by parent keep lookups and
// walks fast; every result and order is that of a scan of the lists. The lists are
// deques: appending never moves the records already held (a load of 100,000 items
// would otherwise copy them over and over as a vector grows). Items are held compact
// (CCompactItem) and decoded into copies on request.
class CPasswordData {
public:
    // Groups take ids 1..1000; larger ids are item ids.
    static constexpr std::int32_t kMaxGroupID = 1000;
    static constexpr std::int32_t kFirstItemID = 1001;

    // A place in one of the lists, for the resumable walks. Starts null.
    class Position {
    public:
        bool IsNull() const { return m_nIndex == kNull; }
        void SetNull() { m_nIndex = kNull; }

    private:
        friend class CPasswordData;
        static constexpr std::size_t kNull = std::numeric_limits<std::size_t>::max();
        std::size_t m_nIndex = kNull;
    };

    CPasswordData();

    std::int32_t GetNewGroupID() const;
    std::int32_t GetNewItemID() const;
    // False, and nothing added, when the group's id lies outside 1..1000 (the group
    // id space is full) and groups beyond the limit are not allowed.
    bool AddGroup(const CPasswordGroup& group);
    bool AddGroup(CPasswordGroup&& group);
    void AddItem(const CPasswordItem& item);
    CPasswordGroup FindGroup(std::int32_t nID) const;
    CPasswordItem FindItem(std::int32_t nID) const;
    bool UpdateGroup(std::int32_t nID, const CPasswordGroup& group);
    bool UpdateItem(std::int32_t nID, const CPasswordItem& item);
    void SetParent(std::int32_t nID, std::int32_t nNewParentID);
    bool GetNextChildGroup(Position& pos, std::int32_t nParentID, CPasswordGroup& out) const;
    bool GetNextGroupItem(Position& pos, std::int32_t nGroupID, CPasswordItem& out) const;

    // The same walks for range-for, with the stop after the last record built in:
    //     for (const CPasswordGroup& group : data.ChildGroups(nParentID)) { ... }
    //     for (const CItemView& item : data.GroupItems(nGroupID)) { ... }
    // Each step is one step of the resumable walk (same records, same order, records
    // detached by SetParent skipped alike), and the range ends where the walk must stop.
    // Groups are the data set's own records, not copies; records are never removed, so
    // they stay in place while the data set lives. Items are views (see CItemView).
    template <typename TRecord> class CChildRange;
    CChildRange<CPasswordGroup> ChildGroups(std::int32_t nParentID) const;
    CChildRange<CItemView> GroupItems(std::int32_t nGroupID) const;

    // Zeroes every text of every record in place, then empties the data set as if newly
    // constructed: for a store that must leave nothing readable behind (a locked window).
    void Wipe();
    // Reads (into a freshly constructed data set) or writes the whole store.
    void Serialize(CStoreArchive& ar);

    // Lets groups take ids above 1000, for a data set that is only read (listed or
    // exported) and never changed: a store from another writer may hold more groups than
    // the id space of an editable store. Their nesting stays bounded by the group limit.
    void AllowGroupsBeyondLimit() { m_bGroupsBeyondLimit = true; }
    bool AreGroupsBeyondLimitAllowed() const { return m_bGroupsBeyondLimit; }

    // Every item in list order, as views.
    class CItemList;
    const std::deque<CPasswordGroup>& GetGroups() const { return m_groups; }
    CItemList GetItems() const;

    // A number that changes with every change to the groups or items (added, updated,
    // moved, read): equal numbers mean the same content. Numbers are drawn from one
    // counter for the whole process, so two data sets that differ never share one (a copy
    // shares its source's until either changes). For caches over the data set.
    std::uint64_t GetRevision() const { return m_nRevision; }
    // For caches over the items: the list positions of the items added, updated or moved
    // since this data set had the revision nSince, ascending, each once (the items do not
    // move in the list). False where that is not kept: nSince is no revision this data set
    // had since it was read or copied, groups changed since, or too many items did.
    bool GetItemChangesSince(std::uint64_t nSince, std::vector<std::size_t>& positions) const;

    // What a copy of this data set, made when it had the revision nSince and kept apart
    // since (a mirror on another thread), needs to become equal to it again: the header
    // values, every group, and the items added, updated or moved since. Gathered on the
    // data set's thread at the cost of the changes, not of the store.
    struct SChanges {
        std::int32_t m_nHeaderValue = 100;
        std::int32_t m_nReserved = -1;
        std::int64_t m_tCreated = 0;
        std::deque<CPasswordGroup> m_groups;
        std::vector<std::pair<std::size_t, CCompactItem>> m_items; // list positions, ascending
    };
    // False where that is not kept (nSince is no revision of this data set since it was read,
    // copied or last asked, or too many items changed): then a whole copy is needed. Group
    // changes do not end it, unlike GetItemChangesSince. For one mirror only: each call
    // begins the log again at the current revision, which the next call gives as nSince.
    bool TakeChangesSince(std::uint64_t nSince, SChanges& out);
    // Applies them to such a copy.
    void ApplyChanges(SChanges&& changes);

    std::int32_t m_nHeaderValue = 100;
    std::int32_t m_nReserved = -1;
    std::int64_t m_tCreated = 0;

private:
    // Ascending list indexes under one key. The first one is held inline: most ids
    // name one record, and a heap block per record would dominate the load time. The
    // indexes are held in 32 bits (see kMaxEntries), the rest out of line: 16 bytes for
    // each id, where an index is kept for every item.
    class CPositions {
    public:
        CPositions() = default;
        CPositions(const CPositions& other);
        CPositions& operator=(const CPositions& other);
        CPositions(CPositions&&) noexcept = default;
        CPositions& operator=(CPositions&&) noexcept = default;
        ~CPositions() = default;

        bool IsEmpty() const { return m_nFirst == kNone; }
        std::size_t Last() const;
        // nPos below kMaxEntries.
        void Insert(std::size_t nPos);
        void Erase(std::size_t nPos);
        // The first index at or after nFrom, or kNull.
        std::size_t NextFrom(std::size_t nFrom) const;
        std::vector<std::size_t> ToVector() const;

    private:
        static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
        static std::size_t Widen(std::uint32_t n) { return n == kNone ? Position::kNull : n; }
        bool HasRest() const { return m_pRest && !m_pRest->empty(); }

        std::uint32_t m_nFirst = kNone;
        std::unique_ptr<std::vector<std::uint32_t>> m_pRest; // ascending, after m_nFirst
    };
    // Entries a list may hold; more would not fit the indexes (nor any memory).
    static constexpr std::size_t kMaxEntries = std::numeric_limits<std::uint32_t>::max();
    // Positions per key. Keys near the base (ids as a load numbers them, parent ids)
    // live in a vector; a key far from them goes to a hash map.
    class CIndex {
    public:
        explicit CIndex(std::int32_t nBase) : m_nBase(nBase) {}
        const CPositions* Find(std::int32_t nKey) const;
        CPositions& Get(std::int32_t nKey);

    private:
        std::int32_t m_nBase;
        std::deque<CPositions> m_dense; // grows without moving or freeing blocks
        std::unordered_map<std::int32_t, CPositions> m_sparse;
    };

    static void IndexAdd(CIndex& index, std::int32_t nKey, std::size_t nPos);
    static void IndexMove(CIndex& index, std::int32_t nFrom, std::int32_t nTo, std::size_t nPos);
    // The first list index at or after nFrom under nKey, or kNull.
    static std::size_t IndexNext(const CIndex& index, std::int32_t nKey, std::size_t nFrom);
    // One step of a resumable walk over a list of nSize entries.
    static bool WalkStep(const CIndex& index, std::size_t nSize, Position& pos, std::int32_t nKey,
                         std::size_t& nFound);

    void AddRecord(CCompactItem&& record);
    void Read(CStoreArchive& ar);
    void Write(CStoreArchive& ar) const;

    std::deque<CPasswordGroup> m_groups;
    std::deque<CCompactItem> m_items;

    CIndex m_groupsByID{1};
    CIndex m_groupsByParent{-1};
    CIndex m_itemsByID{kFirstItemID};
    CIndex m_itemsByGroup{-1};
    // Largest id in each list, or the start value minus one. An update that lowers
    // an id can lower the maximum; then it is recounted on the next request.
    mutable std::int32_t m_nMaxGroupID = 0;
    mutable std::int32_t m_nMaxItemID = kFirstItemID - 1;
    mutable bool m_bMaxGroupStale = false;
    mutable bool m_bMaxItemStale = false;
    bool m_bGroupsBeyondLimit = false;
    std::uint64_t m_nRevision;
    // The item changes since the log began (a read, a copy, a change to the groups): the
    // revision each made and the item's list position. A copy begins a log of its own.
    class CChangeLog {
    public:
        static constexpr std::size_t kMaxEntries = 4096;
        CChangeLog();
        CChangeLog(const CChangeLog&);
        CChangeLog& operator=(const CChangeLog&);
        ~CChangeLog() = default;
        // Begins again; nRevision: the data set's revision then, or 0 where it is the
        // revision before the next change (a copy does not know it).
        void Restart(std::uint64_t nRevision);
        // A change to the items of the data set, from nBefore to nAfter.
        void Add(std::uint64_t nBefore, std::uint64_t nAfter, std::size_t nPos);
        bool Since(std::uint64_t nSince, std::vector<std::size_t>& positions) const;

    private:
        std::uint64_t m_nStart = 0; // the revision the log begins at (0: not known yet)
        std::uint64_t m_nFloor = 0; // every revision of a change in the log is above it
        bool m_bOverflow = false;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> m_entries;
    };
    CChangeLog m_itemChanges;
    // The same, begun again only by a read or a copy: for mirrors, which take the groups whole.
    CChangeLog m_mirrorChanges;
    void Changed();
    // Changed(), and the log of the item at nPos.
    void ItemChanged(std::size_t nPos);
    // Changed(), and the log begins again (groups changed).
    void GroupsChanged();
};

template <typename TRecord> class CPasswordData::CChildRange {
    static constexpr bool kItems = std::is_same_v<TRecord, CItemView>;
    // What the list holds: groups themselves, items in their compact form.
    using TEntry = std::conditional_t<kItems, CCompactItem, TRecord>;

public:
    class CIterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = const TRecord*;
        using reference = const TRecord&;

        CIterator() = default; // the end

        const TRecord& operator*() const { return Current(); }
        const TRecord* operator->() const { return &Current(); }
        CIterator& operator++() {
            Step();
            return *this;
        }
        void operator++(int) { Step(); }
        bool operator==(const CIterator& other) const { return m_nFound == other.m_nFound; }

    private:
        friend class CChildRange;
        static constexpr std::size_t kEnd = std::numeric_limits<std::size_t>::max();

        CIterator(const CIndex* pIndex, const std::deque<TEntry>* pList, std::int32_t nKey)
            : m_pIndex(pIndex), m_pList(pList), m_nKey(nKey) {
            Step();
        }
        const TRecord& Current() const {
            if constexpr (kItems) {
                return m_view;
            } else {
                return (*m_pList)[m_nFound];
            }
        }
        void Step() {
            // A null position after a found record means it was the last one: another
            // search from there would start over at the front of the list.
            if (m_nFound != kEnd && m_pos.IsNull()) {
                m_nFound = kEnd;
                return;
            }
            if (!WalkStep(*m_pIndex, m_pList->size(), m_pos, m_nKey, m_nFound)) {
                m_nFound = kEnd;
                return;
            }
            if constexpr (kItems) {
                m_view = CItemView((*m_pList)[m_nFound]);
            }
        }

        const CIndex* m_pIndex = nullptr;
        const std::deque<TEntry>* m_pList = nullptr;
        std::int32_t m_nKey = 0;
        Position m_pos;
        std::size_t m_nFound = kEnd; // list index of the current record
        CItemView m_view;            // items: the current one
    };

    CIterator begin() const { return CIterator(m_pIndex, m_pList, m_nKey); }
    CIterator end() const { return CIterator(); }

private:
    friend class CPasswordData;
    CChildRange(const CIndex* pIndex, const std::deque<TEntry>* pList, std::int32_t nKey)
        : m_pIndex(pIndex), m_pList(pList), m_nKey(nKey) {}

    const CIndex* m_pIndex;
    const std::deque<TEntry>* m_pList;
    std::int32_t m_nKey;
};

// Every item of the data set in list order, as views; indexes are list positions.
class CPasswordData::CItemList {
public:
    class CIterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = CItemView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = CItemView;

        CItemView operator*() const { return CItemView((*m_pList)[m_nPos]); }
        CIterator& operator++() {
            ++m_nPos;
            return *this;
        }
        void operator++(int) { ++m_nPos; }
        bool operator==(const CIterator& other) const { return m_nPos == other.m_nPos; }

    private:
        friend class CItemList;
        CIterator(const std::deque<CCompactItem>* pList, std::size_t nPos)
            : m_pList(pList), m_nPos(nPos) {}

        const std::deque<CCompactItem>* m_pList;
        std::size_t m_nPos;
    };

    std::size_t size() const { return m_pList->size(); }
    bool empty() const { return m_pList->empty(); }
    CItemView operator[](std::size_t nPos) const { return CItemView((*m_pList)[nPos]); }
    CItemView front() const { return (*this)[0]; }
    CIterator begin() const { return CIterator(m_pList, 0); }
    CIterator end() const { return CIterator(m_pList, m_pList->size()); }

private:
    friend class CPasswordData;
    explicit CItemList(const std::deque<CCompactItem>* pList) : m_pList(pList) {}

    const std::deque<CCompactItem>* m_pList;
};

inline CPasswordData::CItemList CPasswordData::GetItems() const {
    return CItemList(&m_items);
}
