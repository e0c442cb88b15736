/*
 * Fills a data set with pseudo-random groups and then items, drawing everything from one generator
 * seeded with the item count, so a given count repeats the same sequence of draws. Parents and
 * item groups are picked as numbers from 1 up, not looked up, which relies on the data set
 * starting empty and numbering its groups that way. Passwords are enciphered under
 * kBenchMasterKey, so a reader of them needs that key.
 */
#include "storegenerator.h"

#include "protect/charset.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"

#include <algorithm>
#include <random>
#include <string>

namespace {

// Widens char by char, so it is right for ASCII only; the callers pass decimal digits.
std::u16string Ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Both length bounds are inclusive, so a minimum of 0 can give an empty text. Each kana in the
// range fits one UTF-16 unit.
std::u16string RandomText(std::mt19937& rng, std::size_t nMin, std::size_t nMax, bool bJapanese) {
    std::uniform_int_distribution<std::size_t> len(nMin, nMax);
    std::uniform_int_distribution<int> ascii(0x21, 0x7E);
    std::uniform_int_distribution<int> kana(0x3041, 0x3093);
    std::u16string s(len(rng), u' ');
    for (char16_t& c : s) {
        c = static_cast<char16_t>(bJapanese ? kana(rng) : ascii(rng));
    }
    return s;
}

} // namespace

void GenerateStore(CPasswordData& data, std::size_t nItems) {
    std::mt19937 rng(static_cast<unsigned>(nItems));
    CCipherKey key;
    key.SetMasterKey(kBenchMasterKey);
    const std::u16string strPasswordType = u"(ULNM)";
    const CCharSet passwordChars = BuildCharSet(ParseTypeString(strPasswordType));
    // One group per 20 items, held between 1 and 1000: 10,000 items get 500 groups, 100,000 get
    // 1000. The lower bound keeps the modulo by nGroups valid below 20 items.
    const std::size_t nGroups = std::min<std::size_t>(1000, std::max<std::size_t>(1, nItems / 20));
    for (std::size_t g = 0; g < nGroups; ++g) {
        CPasswordGroup group;
        // The parent drawn next is always an earlier group, so no cycle can form: for g = 10 it is
        // one of 1 to 10.
        group.m_nID = data.GetNewGroupID();
        // A few top-level groups; the rest nest under an earlier group.
        group.m_nParentID = g < 10 ? 0 : static_cast<std::int32_t>(rng() % g) + 1;
        group.m_strName = u"グループ" + Ascii(std::to_string(g + 1));
        group.m_strDescription = RandomText(rng, 0, 40, true);
        data.AddGroup(group);
    }
    for (std::size_t i = 0; i < nItems; ++i) {
        CPasswordItem item;
        item.m_nID = data.GetNewItemID();
        item.m_nGroupID = static_cast<std::int32_t>(rng() % nGroups) + 1;
        item.m_strName = u"サイト " + Ascii(std::to_string(i));
        item.m_strDescription = RandomText(rng, 0, 24, true);
        item.m_strAddress = u"https://example" + Ascii(std::to_string(i % 997)) + u".jp/";
        item.m_fields[0].m_strLabel = u"ID";
        item.m_fields[0].m_strValue = RandomText(rng, 6, 16, false);
        item.m_fields[0].m_strType = u"(ULN)";
        item.m_fields[1].m_strLabel = u"パスワード";
        item.m_fields[1].m_bProtected = 1;
        // 8 to 14 characters of the field's classes: 16 to 28 of enciphered text.
        const std::size_t nPassword = 8 + rng() % 7;
        std::u16string strPassword;
        for (std::size_t c = 0; c < nPassword; ++c) {
            strPassword.push_back(passwordChars.GetCode(int(rng() % passwordChars.GetCount())));
        }
        EncodeProtectedValue(key, strPasswordType, strPassword, item.m_fields[1].m_strValue);
        item.m_fields[1].m_strType = strPasswordType;
        item.m_fields[2].m_strLabel = u"メール";
        item.m_fields[2].m_strValue = RandomText(rng, 8, 20, false) + u"@example.jp";
        data.AddItem(item);
    }
}
