#include "protect/storekeycheck.h"

#include "platform/securewipe.h"
#include "protect/charset.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passworddata.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr std::u16string_view kPathSeparator = u" / ";

// The alphabet of the last type string seen: most fields of a store share a few types.
class CCharSetCache {
public:
    const CCharSet& Get(const CCompactItem::SStoredText& type) {
        if (!m_bValid || !Equals(type)) {
            m_strType = type.ToString();
            m_charSet = BuildCharSet(ParseTypeString(m_strType));
            m_bValid = true;
        }
        return m_charSet;
    }

private:
    bool Equals(const CCompactItem::SStoredText& type) const {
        if (type.size() != m_strType.size()) {
            return false;
        }
        for (std::size_t i = 0; i < type.size(); ++i) {
            if (type[i] != m_strType[i]) {
                return false;
            }
        }
        return true;
    }

    bool m_bValid = false;
    std::u16string m_strType;
    CCharSet m_charSet;
};

// Whether a stored text fits under the key, without copies: the key bytes of the 32
// positions are taken once, and the pairs of hexadecimal digits that Encipher writes are read
// directly. Any other text (odd length, other characters) takes the general way, which reads
// it as Decipher does.
class CFitCheck {
public:
    explicit CFitCheck(const CCipherKey& key) : m_key(key) {
        for (int i = 0; i < kPeriod; ++i) {
            m_keyBytes[i] = key.GetKeyByte(i);
        }
    }
    ~CFitCheck() { SecureWipe(m_keyBytes, sizeof m_keyBytes); }
    CFitCheck(const CFitCheck&) = delete;
    CFitCheck& operator=(const CFitCheck&) = delete;

    bool Fits(const CCharSet& charSet, const CCompactItem::SStoredText& strStored) const {
        if (strStored.size() % 2 != 0) {
            return ProtectedValueFitsKey(m_key, charSet, strStored.ToString());
        }
        const unsigned nCount = static_cast<unsigned>(charSet.GetCount());
        for (std::size_t p = 0; 2 * p < strStored.size(); ++p) {
            const int nHigh = HexDigit(strStored[2 * p]);
            const int nLow = HexDigit(strStored[2 * p + 1]);
            if ((nHigh | nLow) < 0) {
                return ProtectedValueFitsKey(m_key, charSet, strStored.ToString());
            }
            // The same position the general way reads: the values before it do not matter.
            const unsigned nIndex = (unsigned(nHigh * 16 + nLow) - m_keyBytes[p % kPeriod]) & 0xFFu;
            if (nIndex >= nCount) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr int kPeriod = 32; // the key bytes repeat with it

    // By table: the digits of stored texts are random, and the branches of a comparison
    // chain would be mispredicted at nearly every character.
    static int HexDigit(char16_t ch) {
        static constexpr auto kDigits = [] {
            std::array<std::int8_t, 128> digits{};
            for (int i = 0; i < 128; ++i) {
                digits[std::size_t(i)] = i >= '0' && i <= '9'   ? std::int8_t(i - '0')
                                         : i >= 'a' && i <= 'f' ? std::int8_t(i - 'a' + 10)
                                                                : std::int8_t(-1);
            }
            return digits;
        }();
        return ch < 128 ? kDigits[ch] : -1;
    }

    const CCipherKey& m_key;
    std::uint8_t m_keyBytes[kPeriod];
};

// Which groups the tree shows: those whose chain of parents reaches the top level. A deleted
// group (parent -1) takes its branch with it.
class CReachableGroups {
public:
    explicit CReachableGroups(const CPasswordData& data) : m_groups(data.GetGroups()) {
        for (std::size_t i = 0; i < m_groups.size(); ++i) {
            m_indexOf.emplace(m_groups[i].m_nID, i); // the first of duplicated ids, as lookups
        }
    }

    bool IsReachable(std::int32_t nGroupID) {
        if (nGroupID == 0) {
            return true;
        }
        // Group ids are small: the answers for them are kept in a table, which every item
        // asks; a hash lookup per item would cost as much as the item's check.
        const bool bDense = nGroupID > 0 && nGroupID < kDenseIDs;
        if (bDense && m_dense[std::size_t(nGroupID)] != kUnknown) {
            return m_dense[std::size_t(nGroupID)] == kYes;
        }
        const bool bReachable = JudgeChain(nGroupID);
        if (bDense) {
            m_dense[std::size_t(nGroupID)] = bReachable ? kYes : kNo;
        }
        return bReachable;
    }

    // Up the chain until the top level, a deleted or unknown group, or a group already
    // judged; more steps than groups would be a cycle.
    bool JudgeChain(std::int32_t nGroupID) {
        const auto known = m_reachable.find(nGroupID);
        if (known != m_reachable.end()) {
            return known->second;
        }
        std::vector<std::int32_t> chain;
        bool bReachable = false;
        for (std::int32_t nID = nGroupID;; nID = m_groups[m_indexOf.at(nID)].m_nParentID) {
            if (nID == 0) {
                bReachable = true;
                break;
            }
            const auto it = m_reachable.find(nID);
            if (it != m_reachable.end()) {
                bReachable = it->second;
                break;
            }
            if (m_indexOf.count(nID) == 0 || chain.size() > m_groups.size()) {
                break;
            }
            chain.push_back(nID);
        }
        for (const std::int32_t nID : chain) {
            m_reachable.emplace(nID, bReachable);
        }
        return bReachable;
    }

    // The names from the top level down to the item, joined with " / ".
    std::u16string PathOf(std::int32_t nGroupID, std::u16string_view strItemName) const {
        std::vector<const std::u16string*> names;
        for (std::int32_t nID = nGroupID; nID != 0 && names.size() <= m_groups.size();) {
            const CPasswordGroup& group = m_groups[m_indexOf.at(nID)];
            names.push_back(&group.m_strName);
            nID = group.m_nParentID;
        }
        std::u16string strPath;
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            strPath += **it;
            strPath += kPathSeparator;
        }
        strPath += strItemName;
        return strPath;
    }

private:
    static constexpr std::int32_t kDenseIDs = 4096;
    static constexpr signed char kUnknown = 0, kYes = 1, kNo = 2;

    const std::deque<CPasswordGroup>& m_groups;
    std::vector<signed char> m_dense = std::vector<signed char>(kDenseIDs, kUnknown);
    std::unordered_map<std::int32_t, std::size_t> m_indexOf;
    std::unordered_map<std::int32_t, bool> m_reachable;
};

} // namespace

SStoreKeyCheck CheckStoreKey(const CCipherKey& key, const CPasswordData& data) {
    SStoreKeyCheck result;
    const CFitCheck fit(key);
    CCharSetCache charSets;
    CReachableGroups groups(data);
    CCompactItem::SStoredText values[5];
    CCompactItem::SStoredText types[5];
    // The list in order rather than the tree's walks: the records lie in memory in list
    // order, and a walk group by group would jump across all of them.
    for (const CItemView& view : data.GetItems()) {
        if (view.m_nGroupID < 0 || !groups.IsReachable(view.m_nGroupID)) {
            continue;
        }
        const unsigned nRows = view.GetProtectedFields(values, types);
        bool bMismatched = false;
        for (int i = 0; i < 5; ++i) {
            if ((nRows & (1u << i)) == 0 || values[i].size() == 0) {
                continue;
            }
            ++result.m_nChecked;
            if (!fit.Fits(charSets.Get(types[i]), values[i])) {
                ++result.m_nMismatched;
                bMismatched = true;
            }
        }
        if (bMismatched && result.m_nFirstItemID == 0) {
            result.m_nFirstItemID = view.m_nID;
            result.m_strFirstPath = groups.PathOf(view.m_nGroupID, view.m_strName);
        }
    }
    return result;
}

bool CanValuesTellWrongKey(const CPasswordData& data) {
    // A deciphered position is a byte: an alphabet of all 256 holds every one.
    constexpr int kEveryCode = 256;
    CCharSetCache charSets;
    CCompactItem::SStoredText values[5];
    CCompactItem::SStoredText types[5];
    for (const CItemView& view : data.GetItems()) {
        const unsigned nRows = view.GetProtectedFields(values, types);
        for (int i = 0; i < 5; ++i) {
            if ((nRows & (1u << i)) != 0 && values[i].size() != 0 &&
                charSets.Get(types[i]).GetCount() < kEveryCode) {
                return true;
            }
        }
    }
    return false;
}
