#pragma once

#include <cstdint>
#include <string>

// One group of the tree. The store file holds only its name and description; the
// ids live for one run.
class CPasswordGroup {
public:
    std::u16string m_strName;
    std::int32_t m_nID = 0; // 1..1000
    std::u16string m_strDescription;
    std::int32_t m_nParentID = 0; // 0: top level, -1: deleted

    bool operator==(const CPasswordGroup&) const = default;
};
