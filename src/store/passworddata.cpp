/*
 * Holds the groups and items of a store in two lists and finds them by id and by parent through
 * indexes of list positions. Adding, updating or moving a record changes the list and its indexes
 * together and draws a new revision, and the change logs note which item positions were touched.
 * No method here takes a single record out, so a position stays that of its record until the whole
 * is replaced. Read builds the tree from an archive, giving new ids in file order, and Write walks
 * the same indexes down from parent 0.
 */
#include "store/passworddata.h"

#include "platform/securewipe.h"

#include "store/storearchive.h"
#include "store/storeexception.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <stdexcept>

namespace {

// The numbers GetRevision hands out: one counter for every data set of the process.
std::uint64_t NextRevision() {
    // The first number given is 1, so 0 is free to mean that a change log has no start yet.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Tags of the store file.
constexpr std::int32_t kTagLevelOpen = 1;
constexpr std::int32_t kTagLevelClose = 2;
constexpr std::int32_t kTagGroup = 3;
constexpr std::int32_t kTagGroupEnd = 4;
constexpr std::int32_t kTagItem = 5;
constexpr std::int32_t kTagItemEnd = 6;

// Adding one to INT32_MAX must not be undefined; it wraps like the 32-bit original.
std::int32_t NextID(std::int32_t nMax, std::int32_t nStart) {
    // With nMax 2147483647 the sum is 2147483648 and comes back as -2147483648. AddGroup refuses
    // ids below 1, so for groups the wrap ends in a refusal and not in a clash.
    const std::int64_t n = std::max<std::int64_t>(nStart, std::int64_t(nMax) + 1);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
}

} // namespace

CPasswordData::CPasswordData()
    : m_tCreated(static_cast<std::int64_t>(std::time(nullptr))), m_nRevision(NextRevision()) {}

void CPasswordData::Changed() {
    m_nRevision = NextRevision();
}

// Both logs also get the revision from before the change, since a log without a start takes it as
// its start. Called once the record is in place, for each position.
void CPasswordData::ItemChanged(std::size_t nPos) {
    const std::uint64_t nBefore = m_nRevision;
    Changed();
    m_itemChanges.Add(nBefore, m_nRevision, nPos);
    m_mirrorChanges.Add(nBefore, m_nRevision, nPos);
}

// Restarting the item log makes Since refuse revisions from before this change: item positions
// alone cannot tell a caller that the groups differ. The mirror log is left running.
void CPasswordData::GroupsChanged() {
    Changed();
    m_itemChanges.Restart(m_nRevision);
}

bool CPasswordData::GetItemChangesSince(std::uint64_t nSince,
                                        std::vector<std::size_t>& positions) const {
    return m_itemChanges.Since(nSince, positions);
}

CPasswordData::CChangeLog::CChangeLog() {
    Restart(0);
}

CPasswordData::CChangeLog::CChangeLog(const CChangeLog& /*other*/) {
    Restart(0);
}

CPasswordData::CChangeLog& CPasswordData::CChangeLog::operator=(const CChangeLog& /*other*/) {
    Restart(0);
    return *this;
}

// With a revision given, the log starts there at once. With 0 the start waits for the first Add
// and the floor is a newly drawn number. For a copy made at revision 7 the floor may be 8 and its
// first change 9: Since then answers for 7 and 9 but refuses 5, of which this log knows nothing.
void CPasswordData::CChangeLog::Restart(std::uint64_t nRevision) {
    m_nStart = nRevision;
    // No change logged from now on can have a revision drawn before this one.
    m_nFloor = nRevision != 0 ? nRevision : NextRevision();
    m_bOverflow = false;
    m_entries.clear();
}

void CPasswordData::CChangeLog::Add(std::uint64_t nBefore, std::uint64_t nAfter, std::size_t nPos) {
    if (m_nStart == 0) {
        m_nStart = nBefore;
    }
    if (m_bOverflow) {
        return;
    }
    // A full log gives up entirely, because a partial list would pass for a complete one. Since
    // then returns false until the next Restart.
    if (m_entries.size() == kMaxEntries || nPos > std::numeric_limits<std::uint32_t>::max()) {
        m_bOverflow = true;
        m_entries.clear();
        m_entries.shrink_to_fit();
        return;
    }
    m_entries.emplace_back(nAfter, static_cast<std::uint32_t>(nPos));
}

// False means that the log cannot tell; true with no positions means that no item change was
// logged. With a start of 10 and the entries (11, 4), (12, 2) and (13, 4), asking since 11 gives 2
// and 4, sorted and without repeats.
bool CPasswordData::CChangeLog::Since(std::uint64_t nSince,
                                      std::vector<std::size_t>& positions) const {
    positions.clear();
    if (m_bOverflow || m_nStart == 0 || (nSince != m_nStart && nSince <= m_nFloor)) {
        return false;
    }
    for (const auto& [nRevision, nPos] : m_entries) {
        if (nRevision > nSince) {
            positions.push_back(nPos);
        }
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return true;
}

// ---- indexes ----

CPasswordData::CPositions::CPositions(const CPositions& other) : m_nFirst(other.m_nFirst) {
    if (other.HasRest()) {
        m_pRest = std::make_unique<std::vector<std::uint32_t>>(*other.m_pRest);
    }
}

CPasswordData::CPositions& CPasswordData::CPositions::operator=(const CPositions& other) {
    if (this != &other) {
        *this = CPositions(other);
    }
    return *this;
}

std::size_t CPasswordData::CPositions::Last() const {
    return Widen(HasRest() ? m_pRest->back() : m_nFirst);
}

// The least position stays in m_nFirst and the others, ascending, in m_pRest, so a key with one
// position needs no heap block. Inserting 2 where 5 is first moves 5 to the front of the rest. The
// position must not be in the list yet: no branch looks for it.
void CPasswordData::CPositions::Insert(std::size_t nPos) {
    const auto n = static_cast<std::uint32_t>(nPos);
    if (m_nFirst == kNone) {
        m_nFirst = n;
        return;
    }
    if (!m_pRest) {
        m_pRest = std::make_unique<std::vector<std::uint32_t>>();
    }
    std::vector<std::uint32_t>& rest = *m_pRest;
    if (n < m_nFirst) {
        rest.insert(rest.begin(), m_nFirst);
        m_nFirst = n;
    } else if (rest.empty() || rest.back() < n) {
        rest.push_back(n); // the usual case: appending to the list
    } else {
        rest.insert(std::lower_bound(rest.begin(), rest.end(), n), n);
    }
}

// When the first position goes, the least of the rest takes its place; a position not in the list
// is ignored. An emptied list stays in the index, which is why CIndex::Find checks for one.
void CPasswordData::CPositions::Erase(std::size_t nPos) {
    if (nPos == Widen(m_nFirst)) {
        if (!HasRest()) {
            m_nFirst = kNone;
        } else {
            m_nFirst = m_pRest->front();
            m_pRest->erase(m_pRest->begin());
        }
    } else if (HasRest()) {
        auto at = std::lower_bound(m_pRest->begin(), m_pRest->end(), nPos,
                                   [](std::uint32_t a, std::size_t b) { return a < b; });
        if (at != m_pRest->end() && *at == nPos) {
            m_pRest->erase(at);
        }
    }
    if (m_pRest && m_pRest->empty()) {
        m_pRest.reset();
    }
}

// The least position that is not below nFrom. With 3 first and 7 and 9 in the rest, 4 gives 7, 9
// gives 9 and 10 gives kNull.
std::size_t CPasswordData::CPositions::NextFrom(std::size_t nFrom) const {
    if (m_nFirst == kNone || nFrom <= m_nFirst) {
        return Widen(m_nFirst);
    }
    if (!HasRest()) {
        return Position::kNull;
    }
    auto at = std::lower_bound(m_pRest->begin(), m_pRest->end(), nFrom,
                               [](std::uint32_t a, std::size_t b) { return a < b; });
    return at == m_pRest->end() ? Position::kNull : *at;
}

std::vector<std::size_t> CPasswordData::CPositions::ToVector() const {
    std::vector<std::size_t> v;
    if (m_nFirst != kNone) {
        v.push_back(m_nFirst);
        if (HasRest()) {
            v.insert(v.end(), m_pRest->begin(), m_pRest->end());
        }
    }
    return v;
}

// Keys from m_nBase up lie in a vector as far as it reaches, the others in a map. The slot is
// computed in 64 bits, so an extreme key cannot overflow it. A lookup creates no list, and its
// pointer into the vector holds only until Get grows it.
const CPasswordData::CPositions* CPasswordData::CIndex::Find(std::int32_t nKey) const {
    const std::int64_t nSlot = std::int64_t(nKey) - m_nBase;
    if (nSlot >= 0 && nSlot < std::int64_t(m_dense.size())) {
        const CPositions& p = m_dense[static_cast<std::size_t>(nSlot)];
        return p.IsEmpty() ? nullptr : &p;
    }
    if (m_sparse.empty()) {
        return nullptr;
    }
    auto it = m_sparse.find(nKey);
    return it == m_sparse.end() || it->second.IsEmpty() ? nullptr : &it->second;
}

CPasswordData::CPositions& CPasswordData::CIndex::Get(std::int32_t nKey) {
    constexpr std::int64_t kMaxJump = 4096; // how far the vector grows for one key
    const std::int64_t nSlot = std::int64_t(nKey) - m_nBase;
    const auto nSize = std::int64_t(m_dense.size());
    if (nSlot >= 0 && nSlot < nSize) {
        return m_dense[static_cast<std::size_t>(nSlot)];
    }
    // With 10 slots, slot 4105 still grows the vector, to 4106, while slot 4106 goes to the map:
    // one stray key cannot claim memory for all the keys below it.
    if (nSlot >= nSize && nSlot < nSize + kMaxJump) {
        const auto nNewSize = static_cast<std::size_t>(nSlot + 1);
        m_dense.resize(nNewSize);
        // Keys that were far away before may now fall inside the vector.
        for (auto it = m_sparse.begin(); it != m_sparse.end();) {
            // Find looks in the vector first and stops there, so a list left in the map would be
            // hidden behind an empty slot.
            const std::int64_t n = std::int64_t(it->first) - m_nBase;
            if (n >= 0 && n < std::int64_t(nNewSize)) {
                m_dense[static_cast<std::size_t>(n)] = std::move(it->second);
                it = m_sparse.erase(it);
            } else {
                ++it;
            }
        }
        return m_dense[static_cast<std::size_t>(nSlot)];
    }
    return m_sparse[nKey];
}

void CPasswordData::IndexAdd(CIndex& index, std::int32_t nKey, std::size_t nPos) {
    index.Get(nKey).Insert(nPos);
}

void CPasswordData::IndexMove(CIndex& index, std::int32_t nFrom, std::int32_t nTo,
                              std::size_t nPos) {
    if (nFrom == nTo) {
        return;
    }
    // The old list is edited before the position is added to the new one, since adding may grow
    // the index and leave p dangling.
    if (const CPositions* p = index.Find(nFrom)) {
        const_cast<CPositions*>(p)->Erase(nPos); // Find is the lookup without growing
    }
    IndexAdd(index, nTo, nPos);
}

std::size_t CPasswordData::IndexNext(const CIndex& index, std::int32_t nKey, std::size_t nFrom) {
    const CPositions* p = index.Find(nKey);
    return p == nullptr ? Position::kNull : p->NextFrom(nFrom);
}

// Null stands for the start as well as the end, so a caller must stop when a hit leaves pos null.
// In a list of 5 with matches at 1 and 4, the first call finds 1 and sets 2, the second finds 4
// and sets null; a third would begin again at 1.
bool CPasswordData::WalkStep(const CIndex& index, std::size_t nSize, Position& pos,
                             std::int32_t nKey, std::size_t& nFound) {
    // Same outcome as scanning entry by entry from the position: the position ends
    // after the found entry (null after the last one), or null when none matched.
    const std::size_t nFrom = pos.IsNull() ? 0 : pos.m_nIndex;
    const std::size_t nAt = nFrom < nSize ? IndexNext(index, nKey, nFrom) : Position::kNull;
    if (nAt == Position::kNull || nAt >= nSize) {
        pos.SetNull();
        return false;
    }
    nFound = nAt;
    pos.m_nIndex = nAt + 1 < nSize ? nAt + 1 : Position::kNull;
    return true;
}

// ---- ids ----

std::int32_t CPasswordData::GetNewGroupID() const {
    // The greatest id is kept, and searched for again only after an update lowered an id. An empty
    // list gives 0 here and so the new id 1.
    if (m_bMaxGroupStale) {
        m_nMaxGroupID = 0;
        for (const CPasswordGroup& g : m_groups) {
            m_nMaxGroupID = std::max(m_nMaxGroupID, g.m_nID);
        }
        m_bMaxGroupStale = false;
    }
    return NextID(m_nMaxGroupID, 1);
}

std::int32_t CPasswordData::GetNewItemID() const {
    if (m_bMaxItemStale) {
        m_nMaxItemID = kFirstItemID - 1;
        for (const CCompactItem& i : m_items) {
            m_nMaxItemID = std::max(m_nMaxItemID, i.m_nID);
        }
        m_bMaxItemStale = false;
    }
    return NextID(m_nMaxItemID, kFirstItemID);
}

// ---- records ----

bool CPasswordData::AddGroup(const CPasswordGroup& group) {
    return AddGroup(CPasswordGroup(group));
}

bool CPasswordData::AddGroup(CPasswordGroup&& group) {
    // Id 0 is the top level, so groups start at 1. Ids above kMaxGroupID need
    // m_bGroupsBeyondLimit, and a refusal changes nothing.
    if (group.m_nID < 1 || (group.m_nID > kMaxGroupID && !m_bGroupsBeyondLimit)) {
        return false;
    }
    const std::size_t nPos = m_groups.size();
    if (nPos >= kMaxEntries) {
        throw std::length_error("too many groups");
    }
    const std::int32_t nID = group.m_nID;
    const std::int32_t nParentID = group.m_nParentID;
    m_groups.push_back(std::move(group));
    IndexAdd(m_groupsByID, nID, nPos);
    IndexAdd(m_groupsByParent, nParentID, nPos);
    m_nMaxGroupID = std::max(m_nMaxGroupID, nID);
    GroupsChanged();
    return true;
}

void CPasswordData::AddItem(const CPasswordItem& item) {
    AddRecord(CCompactItem(item));
}

void CPasswordData::AddRecord(CCompactItem&& record) {
    const std::size_t nPos = m_items.size();
    if (nPos >= kMaxEntries) {
        throw std::length_error("too many items");
    }
    const std::int32_t nID = record.m_nID;
    const std::int32_t nGroupID = record.m_nGroupID;
    m_items.push_back(std::move(record));
    IndexAdd(m_itemsByID, nID, nPos);
    IndexAdd(m_itemsByGroup, nGroupID, nPos);
    m_nMaxItemID = std::max(m_nMaxItemID, nID);
    ItemChanged(nPos);
}

CPasswordGroup CPasswordData::FindGroup(std::int32_t nID) const {
    const CPositions* pFound = m_groupsByID.Find(nID);
    if (pFound == nullptr) {
        return {};
    }
    return m_groups[pFound->Last()]; // the last one in list order
}

CPasswordItem CPasswordData::FindItem(std::int32_t nID) const {
    const CPositions* pFound = m_itemsByID.Find(nID);
    if (pFound == nullptr) {
        return {};
    }
    return m_items[pFound->Last()].ToItem();
}

bool CPasswordData::UpdateGroup(std::int32_t nID, const CPasswordGroup& group) {
    const CPositions* pFound = m_groupsByID.Find(nID);
    if (pFound == nullptr) {
        return false;
    }
    const std::vector<std::size_t> positions = pFound->ToVector(); // the index changes below
    for (std::size_t nPos : positions) {
        CPasswordGroup& g = m_groups[nPos];
        // The old keys come from the record, so both moves have to run before it is overwritten.
        IndexMove(m_groupsByParent, g.m_nParentID, group.m_nParentID, nPos);
        IndexMove(m_groupsByID, g.m_nID, group.m_nID, nPos);
        g = group;
    }
    // The old id may have been the greatest. Where ids 1, 2 and 9 become 1, 2 and 4, the next new
    // id is then 5 and not 10.
    if (group.m_nID < nID) {
        m_bMaxGroupStale = true;
    }
    m_nMaxGroupID = std::max(m_nMaxGroupID, group.m_nID);
    GroupsChanged();
    return true;
}

bool CPasswordData::UpdateItem(std::int32_t nID, const CPasswordItem& item) {
    const CPositions* pFound = m_itemsByID.Find(nID);
    if (pFound == nullptr) {
        return false;
    }
    // A copy, because IndexMove edits the very list pFound points to.
    const std::vector<std::size_t> positions = pFound->ToVector();
    for (std::size_t nPos : positions) {
        CCompactItem& i = m_items[nPos];
        IndexMove(m_itemsByGroup, i.m_nGroupID, item.m_nGroupID, nPos);
        IndexMove(m_itemsByID, i.m_nID, item.m_nID, nPos);
        i = CCompactItem(item);
        ItemChanged(nPos);
    }
    if (item.m_nID < nID) {
        m_bMaxItemStale = true;
    }
    m_nMaxItemID = std::max(m_nMaxItemID, item.m_nID);
    return true;
}

// Ids up to kMaxGroupID are taken as groups and higher ones as items. The revision changes even
// for an id that is not found, and the new parent is used without being looked up.
void CPasswordData::SetParent(std::int32_t nID, std::int32_t nNewParentID) {
    Changed();
    if (nID <= kMaxGroupID) {
        const CPositions* pFound = m_groupsByID.Find(nID);
        if (pFound == nullptr) {
            return;
        }
        for (std::size_t nPos : pFound->ToVector()) {
            IndexMove(m_groupsByParent, m_groups[nPos].m_nParentID, nNewParentID, nPos);
            m_groups[nPos].m_nParentID = nNewParentID;
        }
        GroupsChanged();
    } else {
        const CPositions* pFound = m_itemsByID.Find(nID);
        if (pFound == nullptr) {
            return;
        }
        for (std::size_t nPos : pFound->ToVector()) {
            IndexMove(m_itemsByGroup, m_items[nPos].m_nGroupID, nNewParentID, nPos);
            m_items[nPos].m_nGroupID = nNewParentID;
            ItemChanged(nPos);
        }
    }
}

bool CPasswordData::GetNextChildGroup(Position& pos, std::int32_t nParentID,
                                      CPasswordGroup& out) const {
    std::size_t nFound = 0;
    if (!WalkStep(m_groupsByParent, m_groups.size(), pos, nParentID, nFound)) {
        out = CPasswordGroup();
        return false;
    }
    out = m_groups[nFound];
    return true;
}

bool CPasswordData::GetNextGroupItem(Position& pos, std::int32_t nGroupID,
                                     CPasswordItem& out) const {
    std::size_t nFound = 0;
    if (!WalkStep(m_itemsByGroup, m_items.size(), pos, nGroupID, nFound)) {
        out = CPasswordItem();
        return false;
    }
    m_items[nFound].Decode(out);
    return true;
}

CPasswordData::CChildRange<CPasswordGroup>
CPasswordData::ChildGroups(std::int32_t nParentID) const {
    // The range is handed the addresses of the index and the list, so the data set has to outlive
    // it.
    return CChildRange<CPasswordGroup>(&m_groupsByParent, &m_groups, nParentID);
}

CPasswordData::CChildRange<CItemView> CPasswordData::GroupItems(std::int32_t nGroupID) const {
    return CChildRange<CItemView>(&m_itemsByGroup, &m_items, nGroupID);
}

// ---- store file ----

void CPasswordData::Wipe() {
    // The texts are overwritten while the records still own them; the assignment at the end would
    // only free their memory. It also brings a new revision.
    for (CPasswordGroup& group : m_groups) {
        SecureWipe(group.m_strName);
        SecureWipe(group.m_strDescription);
    }
    for (CCompactItem& item : m_items) {
        item.Wipe();
    }
    *this = CPasswordData();
}

void CPasswordData::Serialize(CStoreArchive& ar) {
    if (ar.IsLoading()) {
        Read(ar);
    } else {
        Write(ar);
    }
}

// Adds to what the data set holds and clears nothing, and a throw leaves what was read so far in
// place, so the target should be a fresh data set, as in CLockedSnapshot::Open. Ids are not in the
// file: a record gets the next new one, and its parent is the level it stands in.
void CPasswordData::Read(CStoreArchive& ar) {
    Changed();
    m_nHeaderValue = ar.ReadInt32();
    m_nReserved = ar.ReadInt32();
    m_tCreated = ar.ReadInt64();

    // The levels being read, innermost last; an explicit stack, so deep nesting
    // cannot exhaust the call stack. The group limit bounds the depth; where groups
    // beyond it are allowed, the depth keeps that bound, since the readers of such a
    // store walk the tree level by level.
    std::vector<std::int32_t> levels{0};
    // Every item record is read into this one item, whose strings keep their capacity,
    // and then packed: no string of its own is allocated per item.
    CPasswordItem item;
    ar.ReadInt32(); // first value of the top level, not examined
    while (!levels.empty()) {
        const std::uint64_t nTagOffset = ar.GetOffset();
        const std::int32_t nTag = ar.ReadInt32();
        if (nTag == kTagLevelClose) {
            levels.pop_back();
        } else if (nTag == kTagGroup) {
            CPasswordGroup group;
            ar.ReadString(group.m_strName);
            ar.ReadString(group.m_strDescription);
            ar.ReadInt32(); // the value after the description, not examined
            group.m_nID = GetNewGroupID();
            group.m_nParentID = levels.back();
            const std::int32_t nNewID = group.m_nID;
            if (!AddGroup(std::move(group))) {
                CStoreFailure failure;
                failure.m_eKind = CStoreFailure::EKind::TooManyGroups;
                failure.m_nOffset = nTagOffset;
                throw CStoreException(failure);
            }
            // The top level counts in levels, so its size here is the depth of this group:
            // kMaxGroupID groups may lie inside one another, and one more is TooDeep.
            if (levels.size() > static_cast<std::size_t>(kMaxGroupID)) {
                CStoreFailure failure;
                failure.m_eKind = CStoreFailure::EKind::TooDeep;
                failure.m_nOffset = nTagOffset;
                throw CStoreException(failure);
            }
            levels.push_back(nNewID);
            ar.ReadInt32(); // first value of the new group's level
        } else if (nTag == kTagItem) {
            item.Serialize(ar);
            ar.ReadInt32(); // the value after the item record, not examined
            item.m_nID = GetNewItemID();
            item.m_nGroupID = levels.back();
            AddRecord(CCompactItem(item));
        }
        // Any other value in the place of a tag is skipped.
    }
    // What was read is where the mirrors' changes begin.
    m_mirrorChanges.Restart(m_nRevision);
}

// After the three header values, a store with one group holding one item comes out as 1, 3, name,
// description, 4, 1, 5, the item record, 6, 2, 2. Records that no chain of parents links to 0 are
// not reached and so not written, such as items in group -1 (deleted).
void CPasswordData::Write(CStoreArchive& ar) const {
    ar.WriteInt32(m_nHeaderValue);
    ar.WriteInt32(m_nReserved);
    ar.WriteInt64(m_tCreated);

    // One frame per open level; the walk of its child groups resumes from m_pos.
    struct SFrame {
        std::int32_t m_nParentID;
        Position m_pos;
        bool m_bGroupsDone = false;
    };
    std::vector<SFrame> frames;
    frames.push_back({0, {}, false});
    ar.WriteInt32(kTagLevelOpen);
    while (!frames.empty()) {
        SFrame& frame = frames.back();
        if (!frame.m_bGroupsDone) {
            std::size_t nFound = 0;
            if (WalkStep(m_groupsByParent, m_groups.size(), frame.m_pos, frame.m_nParentID,
                         nFound)) {
                // A null position would make the next WalkStep start over and write the child
                // groups again, so the end is noted here, before push_back invalidates frame.
                frame.m_bGroupsDone = frame.m_pos.IsNull();
                const CPasswordGroup& group = m_groups[nFound];
                // Levels deeper than the number of groups mean a cycle of
                // duplicated ids; writing on would never end.
                if (frames.size() > m_groups.size()) {
                    // With 3 groups a chain without repeats has at most 4 frames, the top one
                    // included, and its last group has no child. A group 5 under 0 and another
                    // group 5 under 5 would go on for ever.
                    CStoreFailure failure;
                    failure.m_eKind = CStoreFailure::EKind::GroupCycle;
                    failure.m_nOffset = ar.GetOffset();
                    throw CStoreException(failure);
                }
                ar.WriteInt32(kTagGroup);
                ar.WriteString(group.m_strName);
                ar.WriteString(group.m_strDescription);
                ar.WriteInt32(kTagGroupEnd);
                ar.WriteInt32(kTagLevelOpen);
                frames.push_back({group.m_nID, {}, false}); // invalidates frame
                continue;
            }
            frame.m_bGroupsDone = true;
        }
        Position pos;
        std::size_t nFound = 0;
        while (WalkStep(m_itemsByGroup, m_items.size(), pos, frame.m_nParentID, nFound)) {
            ar.WriteInt32(kTagItem);
            m_items[nFound].Write(ar);
            ar.WriteInt32(kTagItemEnd);
            if (pos.IsNull()) {
                break;
            }
        }
        ar.WriteInt32(kTagLevelClose);
        frames.pop_back();
    }
}
