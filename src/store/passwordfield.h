#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The label shown for a data field the user has not named: "データ" followed by the row's
// number, 1 to 5 (row 1 is the first field). The text form takes the number as text, so
// the GUI's string table builds its "データ%1" entry from it.
std::u16string DefaultFieldLabel(int nRow);
std::u16string DefaultFieldLabel(std::u16string_view strRow);
