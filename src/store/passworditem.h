#pragma once

#include "store/passwordfield.h"

#include <array>
#include <cstdint>
#include <string>

class CStoreArchive;

// One item: a name, a description, an address and five data fields.
class CPasswordItem {
public:
    std::int32_t m_nGroupID = 0; // -1: deleted
    std::int32_t m_nID = 0;      // 1001 and up
    std::u16string m_strName;
    std::u16string m_strDescription;
    std::int32_t m_nReserved = 0; // carried through unread
    std::u16string m_strAddress;
    std::array<CPasswordField, 5> m_fields;

    // Reads or writes the item record (everything but the two ids).
    void Serialize(CStoreArchive& ar);
    void Write(CStoreArchive& ar) const;

    bool operator==(const CPasswordItem&) const = default;
};
