#pragma once

// Stores built in code for tests: groups and items with given or next free ids, and a
// store file written through the store's own save.

#include "store/passworddata.h"
#include "store/passwordfile.h"

#include <cstdint>
#include <functional>
#include <string>

inline CPasswordGroup MakeGroup(std::int32_t nID, std::int32_t nParent,
                                const std::u16string& strName) {
    CPasswordGroup g;
    g.m_nID = nID;
    g.m_nParentID = nParent;
    g.m_strName = strName;
    return g;
}

inline CPasswordItem MakeItem(std::int32_t nID, std::int32_t nGroup,
                              const std::u16string& strName) {
    CPasswordItem i;
    i.m_nID = nID;
    i.m_nGroupID = nGroup;
    i.m_strName = strName;
    return i;
}

// Adds a group with the next free id under nParentID (0: the top level); its id.
inline int AddGroup(CPasswordData& data, const std::u16string& strName, int nParentID = 0,
                    const std::u16string& strDescription = {}) {
    CPasswordGroup group = MakeGroup(data.GetNewGroupID(), nParentID, strName);
    group.m_strDescription = strDescription;
    data.AddGroup(group);
    return group.m_nID;
}

// Adds an item with the next free id to the group (0: the top level), filled in by fill
// when given; its id.
inline int AddItem(CPasswordData& data, int nGroupID, const std::u16string& strName,
                   const std::function<void(CPasswordItem&)>& fill = {}) {
    CPasswordItem item = MakeItem(data.GetNewItemID(), nGroupID, strName);
    if (fill) {
        fill(item);
    }
    data.AddItem(item);
    return item.m_nID;
}

// Saves data as a store file at strPath.
inline bool SaveStore(const std::string& strPath, const CPasswordData& data) {
    CPasswordFile file;
    file.m_strPath = strPath;
    file.m_data = data;
    return file.Save();
}
