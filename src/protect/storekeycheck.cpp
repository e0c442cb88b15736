#include "protect/storekeycheck.h"

#include "protect/charset.h"
#include "protect/protectedvalue.h"
#include "store/passworddata.h"

#include <cstddef>
#include <string_view>

namespace {

constexpr std::u16string_view kPathSeparator = u" / ";

// The alphabet of the last type string seen: most fields of a store share a few types.
class CCharSetCache {
public:
    const CCharSet& Get(const std::u16string& strType) {
        if (!m_bValid || strType != m_strType) {
            m_strType = strType;
            m_charSet = BuildCharSet(ParseTypeString(strType));
            m_bValid = true;
        }
        return m_charSet;
    }

private:
    bool m_bValid = false;
    std::u16string m_strType;
    CCharSet m_charSet;
};

// The walk over one group: its subgroups first, then its own items, as the store file
// holds them.
class CKeyCheckWalk {
public:
    CKeyCheckWalk(const CCipherKey& key, const CPasswordData& data)
        : m_key(key), m_data(data), m_nMaxVisits(data.GetGroups().size() + 1) {}

    void Visit(std::int32_t nGroupID, const std::u16string& strPath) {
        // A walk longer than the groups can only come from duplicated ids forming a cycle.
        if (m_nVisits++ >= m_nMaxVisits) {
            return;
        }
        for (const CPasswordGroup& group : m_data.ChildGroups(nGroupID)) {
            Visit(group.m_nID, Join(strPath, group.m_strName));
        }
        for (const CItemView& view : m_data.GroupItems(nGroupID)) {
            CheckItem(view, strPath);
        }
    }

    SStoreKeyCheck m_result;

private:
    static std::u16string Join(const std::u16string& strPath, std::u16string_view strName) {
        std::u16string strJoined = strPath;
        if (!strJoined.empty()) {
            strJoined += kPathSeparator;
        }
        strJoined += strName;
        return strJoined;
    }

    void CheckItem(const CItemView& view, const std::u16string& strPath) {
        view.Decode(m_item);
        bool bMismatched = false;
        for (const CPasswordField& field : m_item.m_fields) {
            if (field.m_bProtected == 0 || field.m_strValue.empty()) {
                continue;
            }
            ++m_result.m_nChecked;
            if (!ProtectedValueFitsKey(m_key, m_charSets.Get(field.m_strType), field.m_strValue)) {
                ++m_result.m_nMismatched;
                bMismatched = true;
            }
        }
        if (bMismatched && m_result.m_nFirstItemID == 0) {
            m_result.m_nFirstItemID = view.m_nID;
            m_result.m_strFirstPath = Join(strPath, view.m_strName);
        }
    }

    const CCipherKey& m_key;
    const CPasswordData& m_data;
    const std::size_t m_nMaxVisits;
    std::size_t m_nVisits = 0;
    CCharSetCache m_charSets;
    CPasswordItem m_item; // decoded into again and again: its strings keep their buffers
};

} // namespace

SStoreKeyCheck CheckStoreKey(const CCipherKey& key, const CPasswordData& data) {
    CKeyCheckWalk walk(key, data);
    walk.Visit(0, std::u16string());
    return walk.m_result;
}
