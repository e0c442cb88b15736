/*
 * Moves an item's record to or from a store archive. The record carries no tags, so loading must
 * take the values in exactly the order Write puts them out; change both together.
 */
#include "store/passworditem.h"

#include "store/storearchive.h"

void CPasswordItem::Serialize(CStoreArchive& ar) {
    if (!ar.IsLoading()) {
        Write(ar);
        return;
    }
    ar.ReadString(m_strName);
    ar.ReadString(m_strDescription);
    m_nReserved = ar.ReadInt32();
    ar.ReadString(m_strAddress);
    for (CPasswordField& field : m_fields) {
        field.Serialize(ar);
    }
}

void CPasswordItem::Write(CStoreArchive& ar) const {
    ar.WriteString(m_strName);
    ar.WriteString(m_strDescription);
    ar.WriteInt32(m_nReserved);
    ar.WriteString(m_strAddress);
    for (const CPasswordField& field : m_fields) {
        field.Write(ar);
    }
}
