/*
 * Moves one data field between memory and an archive, and builds the default label of an unnamed
 * field.
 */
#include "store/passwordfield.h"

#include "store/storearchive.h"

#include <string>

void CPasswordField::Serialize(CStoreArchive& ar) {
    if (!ar.IsLoading()) {
        Write(ar);
        return;
    }
    // These reads must keep the order of the writes in Write, so change both together.
    ar.ReadString(m_strLabel);
    m_bProtected = ar.ReadInt32();
    ar.ReadString(m_strValue);
    ar.ReadString(m_strType);
}

void CPasswordField::Write(CStoreArchive& ar) const {
    ar.WriteString(m_strLabel);
    ar.WriteInt32(m_bProtected);
    ar.WriteString(m_strValue);
    ar.WriteString(m_strType);
}

std::u16string DefaultFieldLabel(std::u16string_view strRow) {
    return u"データ" + std::u16string(strRow);
}

std::u16string DefaultFieldLabel(int nRow) {
    std::u16string strRow;
    // Decimal digits are ASCII, so widening each char gives valid UTF-16: 3 ends as "データ3".
    for (const char c : std::to_string(nRow)) {
        strRow += static_cast<char16_t>(c);
    }
    return DefaultFieldLabel(strRow);
}
