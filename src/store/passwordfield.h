#pragma once

#include <cstdint>
#include <string>

class CStoreArchive;

// One of the five data fields of an item.
class CPasswordField {
public:
    std::u16string m_strLabel;
    std::int32_t m_bProtected = 0; // nonzero: m_strValue holds the enciphered form
    std::u16string m_strValue;
    std::u16string m_strType = u"()";

    // Reads or writes the field record: label, flag, value, type.
    void Serialize(CStoreArchive& ar);
    void Write(CStoreArchive& ar) const;

    bool operator==(const CPasswordField&) const = default;
};
