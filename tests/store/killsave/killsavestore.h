#pragma once

// The stores that the kill harness's child saves one after the other: each generation's
// content follows from its number alone, so the checker can rebuild any of them and compare
// bytes. Their sizes range from a few hundred bytes to a few hundred kilobytes, so that a
// kill lands in every part of a save: creating, writing many buffers, syncing, renaming.

#include "../../support/storebuilders.h"
#include "store/passworddata.h"
#include "store/storearchive.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The master key of the sealed campaign's store; it is sealed with the cheapest limits, so
// that each child's open and each check take microseconds rather than a second.
inline constexpr std::u16string_view kKillSaveKey = u"kill key";

// What the child reports once it has loaded the store, before its first save: kills are
// timed from then on, so that they land in saves rather than in the start.
inline constexpr std::uint32_t kKillSaveLoaded = 0xFFFFFFFFu;

inline std::u16string KillSaveText(std::uint32_t nGen, const char* pszWhat, std::size_t nLength) {
    std::u16string str = u"g";
    for (const char ch : std::to_string(nGen) + pszWhat) {
        str += static_cast<char16_t>(ch);
    }
    while (str.size() < nLength) {
        str += static_cast<char16_t>(u'a' + (nGen + str.size()) % 26);
    }
    return str;
}

inline CPasswordData KillSaveGeneration(std::uint32_t nGen) {
    CPasswordData data;
    data.m_tCreated = 1700000000 + nGen;
    const std::uint32_t nGroups = 1 + nGen % 7;
    // Mostly small stores, every fourth one large.
    const std::uint32_t nItems = nGen % 4 == 3 ? 600 + (nGen * 7919) % 400 : (nGen * 131) % 90;
    std::vector<int> groups;
    for (std::uint32_t g = 0; g < nGroups; ++g) {
        groups.push_back(
            AddGroup(data, KillSaveText(nGen, " group", 8 + g), g == 0 ? 0 : groups[(g - 1) / 2]));
    }
    for (std::uint32_t i = 0; i < nItems; ++i) {
        AddItem(data, groups[i % nGroups], KillSaveText(nGen + i, " item", 12),
                [&](CPasswordItem& item) {
                    item.m_strAddress = KillSaveText(i, " https://example.org/", 30);
                    item.m_strDescription = KillSaveText(nGen, " note", 20 + (i * 37) % 200);
                    item.m_fields[0].m_strValue = KillSaveText(nGen * 3 + i, " id", 10);
                    item.m_fields[1].m_bProtected = 1;
                    item.m_fields[1].m_strValue = KillSaveText(nGen * 5 + i, "", 16);
                    item.m_fields[1].m_strType = u"(ULN)";
                });
    }
    return data;
}

inline std::vector<std::uint8_t> KillSaveBytes(std::uint32_t nGen) {
    CPasswordData data = KillSaveGeneration(nGen);
    std::vector<std::uint8_t> bytes;
    CStoreArchive ar(bytes);
    data.Serialize(ar);
    ar.Close();
    return bytes;
}
