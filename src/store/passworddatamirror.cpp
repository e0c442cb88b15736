// The part of CPasswordData that keeps a mirror of it up to date (the session journal's,
// on the journal's own thread): the changes since the mirror's revision, and their
// application to the mirror.
#include "store/passworddata.h"

#include <utility>

bool CPasswordData::TakeChangesSince(std::uint64_t nSince, SChanges& out) {
    std::vector<std::size_t> positions;
    const bool bKnown = m_mirrorChanges.Since(nSince, positions);
    // The mirror is brought up to now either way (with these changes or a whole copy): the
    // log need hold only what comes after.
    m_mirrorChanges.Restart(m_nRevision);
    if (!bKnown) {
        return false;
    }
    out.m_nHeaderValue = m_nHeaderValue;
    out.m_nReserved = m_nReserved;
    out.m_tCreated = m_tCreated;
    out.m_groups = m_groups;
    out.m_items.clear();
    out.m_items.reserve(positions.size());
    for (const std::size_t nPos : positions) {
        out.m_items.emplace_back(nPos, m_items[nPos]);
    }
    return true;
}

void CPasswordData::ApplyChanges(SChanges&& changes) {
    m_nHeaderValue = changes.m_nHeaderValue;
    m_nReserved = changes.m_nReserved;
    m_tCreated = changes.m_tCreated;
    m_groups = std::move(changes.m_groups);
    m_groupsByID = CIndex(1);
    m_groupsByParent = CIndex(-1);
    for (std::size_t nPos = 0; nPos < m_groups.size(); ++nPos) {
        IndexAdd(m_groupsByID, m_groups[nPos].m_nID, nPos);
        IndexAdd(m_groupsByParent, m_groups[nPos].m_nParentID, nPos);
    }
    m_bMaxGroupStale = true;
    for (auto& [nPos, record] : changes.m_items) {
        if (nPos >= m_items.size()) {
            AddRecord(std::move(record)); // appended in order: nPos is the list's end
            continue;
        }
        CCompactItem& old = m_items[nPos];
        IndexMove(m_itemsByGroup, old.m_nGroupID, record.m_nGroupID, nPos);
        IndexMove(m_itemsByID, old.m_nID, record.m_nID, nPos);
        old = std::move(record);
        ItemChanged(nPos);
    }
    m_bMaxItemStale = true;
    GroupsChanged();
}
