#pragma once

#include "store/compactitem.h"

#include <cstdint>
#include <string_view>

// One item of the data set as its walks and its item list show it: the ids and the name
// read in place, the whole record decoded only on request (a tree of 100,000 items needs
// only the names). The name stays valid until the item is updated or the data set goes;
// the ids are those of the moment the view was taken.
class CItemView {
public:
    CItemView() = default; // no item: ids 0, empty name, ToItem() a default item
    explicit CItemView(const CCompactItem& record)
        : m_nGroupID(record.m_nGroupID), m_nID(record.m_nID), m_strName(record.GetName()),
          m_pRecord(&record) {}

    // A copy of the whole item.
    CPasswordItem ToItem() const { return m_pRecord ? m_pRecord->ToItem() : CPasswordItem(); }
    // The value and type string of each protected field, in place (see CCompactItem); 0 for
    // no item.
    unsigned GetProtectedFields(CCompactItem::SStoredText (&values)[5],
                                CCompactItem::SStoredText (&types)[5]) const {
        return m_pRecord ? m_pRecord->GetProtectedFields(values, types) : 0;
    }

    // Every string of the record in place (see CCompactItem); 0 and nothing set for no item.
    unsigned GetStrings(CCompactItem::SStoredText (&strings)[CCompactItem::kStringCount]) const {
        return m_pRecord ? m_pRecord->GetStrings(strings) : 0;
    }

    std::int32_t m_nGroupID = 0;
    std::int32_t m_nID = 0;
    std::u16string_view m_strName;

private:
    const CCompactItem* m_pRecord = nullptr;
};
