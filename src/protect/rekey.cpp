#include "protect/rekey.h"

#include "platform/securewipe.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passworddata.h"

#include <sodium.h>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The names from the top level down to the item, joined with " / "; "(deleted)" first for
// an item whose chain of groups does not reach the top level.
std::u16string PathOf(const CPasswordData& data,
                      const std::unordered_map<std::int32_t, std::size_t>& indexOf,
                      std::int32_t nGroupID, const std::u16string& strItemName) {
    const auto& groups = data.GetGroups();
    std::vector<const std::u16string*> names;
    std::int32_t nID = nGroupID;
    while (nID != 0 && names.size() <= groups.size()) {
        const auto it = indexOf.find(nID);
        if (it == indexOf.end()) {
            break;
        }
        names.push_back(&groups[it->second].m_strName);
        nID = groups[it->second].m_nParentID;
    }
    std::u16string strPath;
    if (nID != 0) {
        strPath = u"(deleted) / ";
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        strPath += **it;
        strPath += u" / ";
    }
    strPath += strItemName;
    return strPath;
}

} // namespace

SRekeyResult RekeyProtectedValues(const CCipherKey& oldKey, const CCipherKey& newKey,
                                  CPasswordData& data) {
    SRekeyResult result;
    // A new data set in the same order: records with one id may be several, and an update
    // by id would make them all one. It replaces data only once every value is done.
    CPasswordData rekeyed;
    if (data.AreGroupsBeyondLimitAllowed()) {
        rekeyed.AllowGroupsBeyondLimit();
    }
    rekeyed.m_nHeaderValue = data.m_nHeaderValue;
    rekeyed.m_nReserved = data.m_nReserved;
    rekeyed.m_tCreated = data.m_tCreated;
    std::unordered_map<std::int32_t, std::size_t> indexOf;
    for (std::size_t i = 0; i < data.GetGroups().size(); ++i) {
        const CPasswordGroup& group = data.GetGroups()[i];
        indexOf.emplace(group.m_nID, i); // the first of duplicated ids, as lookups find it
        rekeyed.AddGroup(group);
    }
    for (const CItemView& view : data.GetItems()) {
        CPasswordItem item = view.ToItem();
        for (std::size_t i = 0; i < item.m_fields.size(); ++i) {
            CPasswordField& field = item.m_fields[i];
            if (field.m_bProtected == 0 || field.m_strValue.empty()) {
                continue;
            }
            std::u16string strClear;
            std::u16string strStored;
            const bool bWhole = ProtectedValueFitsKey(oldKey, field.m_strType, field.m_strValue);
            if (bWhole) {
                strClear = DecodeProtectedValue(oldKey, field.m_strType, field.m_strValue);
            }
            // Every character of a whole value is in the alphabet, under any key.
            const bool bDone =
                bWhole && EncodeProtectedValue(newKey, field.m_strType, strClear, strStored);
            SecureWipe(strClear);
            if (!bDone) {
                SecureWipe(strStored);
                result.m_nRefusedItemID = item.m_nID;
                result.m_strRefusedPath = PathOf(data, indexOf, item.m_nGroupID, item.m_strName);
                result.m_nRefusedRow = static_cast<int>(i) + 1;
                return result;
            }
            field.m_strValue = std::move(strStored);
            ++result.m_nValues;
        }
        rekeyed.AddItem(item);
    }
    data = std::move(rekeyed);
    result.m_bDone = true;
    return result;
}

bool IsSameCipherKey(const CCipherKey& a, const CCipherKey& b) {
    constexpr int kPeriod = 32;
    std::uint8_t bytesA[kPeriod];
    std::uint8_t bytesB[kPeriod];
    for (int i = 0; i < kPeriod; ++i) {
        bytesA[i] = a.GetKeyByte(i);
        bytesB[i] = b.GetKeyByte(i);
    }
    const bool bSame = ::sodium_memcmp(bytesA, bytesB, kPeriod) == 0;
    SecureWipe(bytesA, sizeof bytesA);
    SecureWipe(bytesB, sizeof bytesB);
    return bSame;
}
