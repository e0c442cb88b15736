#pragma once

#include "store/passwordgroup.h"
#include "store/passworditem.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

class CStoreArchive;

// The whole store in memory: three header values and two append-only lists. The
// tree follows from the ids. Queries hand out copies; changes go back through the
// add, update and SetParent operations. Indexes by id and by parent keep lookups and
// walks fast; every result and order is that of a scan of the lists.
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
    // id space is full).
    bool AddGroup(const CPasswordGroup& group);
    void AddItem(const CPasswordItem& item);
    CPasswordGroup FindGroup(std::int32_t nID) const;
    CPasswordItem FindItem(std::int32_t nID) const;
    bool UpdateGroup(std::int32_t nID, const CPasswordGroup& group);
    bool UpdateItem(std::int32_t nID, const CPasswordItem& item);
    void SetParent(std::int32_t nID, std::int32_t nNewParentID);
    bool GetNextChildGroup(Position& pos, std::int32_t nParentID, CPasswordGroup& out) const;
    bool GetNextGroupItem(Position& pos, std::int32_t nGroupID, CPasswordItem& out) const;

    // Reads (into a freshly constructed data set) or writes the whole store.
    void Serialize(CStoreArchive& ar);

    const std::vector<CPasswordGroup>& GetGroups() const { return m_groups; }
    const std::vector<CPasswordItem>& GetItems() const { return m_items; }

    std::int32_t m_nHeaderValue = 100;
    std::int32_t m_nReserved = -1;
    std::int64_t m_tCreated = 0;

private:
    // List indexes, ascending, per key.
    using CIndex = std::unordered_map<std::int32_t, std::vector<std::size_t>>;

    static void IndexAdd(CIndex& index, std::int32_t nKey, std::size_t nPos);
    static void IndexMove(CIndex& index, std::int32_t nFrom, std::int32_t nTo, std::size_t nPos);
    // The first list index at or after nFrom under nKey, or kNull.
    static std::size_t IndexNext(const CIndex& index, std::int32_t nKey, std::size_t nFrom);
    // One step of a resumable walk over a list of nSize entries.
    static bool WalkStep(const CIndex& index, std::size_t nSize, Position& pos, std::int32_t nKey,
                         std::size_t& nFound);

    void Read(CStoreArchive& ar);
    void Write(CStoreArchive& ar) const;

    std::vector<CPasswordGroup> m_groups;
    std::vector<CPasswordItem> m_items;

    CIndex m_groupsByID;
    CIndex m_groupsByParent;
    CIndex m_itemsByID;
    CIndex m_itemsByGroup;
    // Largest id in each list, or the start value minus one. An update that lowers
    // an id can lower the maximum; then it is recounted on the next request.
    mutable std::int32_t m_nMaxGroupID = 0;
    mutable std::int32_t m_nMaxItemID = kFirstItemID - 1;
    mutable bool m_bMaxGroupStale = false;
    mutable bool m_bMaxItemStale = false;
};
