#include "store/passwordfield.h"

#include "store/storearchive.h"

void CPasswordField::Serialize(CStoreArchive& ar) {
    if (!ar.IsLoading()) {
        Write(ar);
        return;
    }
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
