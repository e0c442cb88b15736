// The compact form in which the data set holds its items: every string, flag and value
// must come back exactly, in its own place, however long or odd, through decoding, the
// views, the walks, updates and the store file.
#include "storetesthelpers.h"

#include "store/compactitem.h"
#include "store/passworddata.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// Every code unit value turns up, surrogates and 0xFFFF included.
std::u16string Pattern(std::size_t nLength, unsigned nSeed = 1) {
    std::u16string str(nLength, u'\0');
    for (std::size_t i = 0; i < nLength; ++i) {
        str[i] = static_cast<char16_t>((i * 7919 + nSeed * 104729) & 0xFFFF);
    }
    return str;
}

struct SText {
    const char* m_szName;
    std::u16string m_str;
};

// Texts that a packed form with length prefixes and narrow texts can get wrong.
std::vector<SText> Texts() {
    return {
        {"empty", u""},
        {"one unit", u"x"},
        {"longest narrow with a one-unit length", std::u16string(0x3FFF, u'a')},
        {"shortest narrow with a two-unit length", std::u16string(0x4000, u'b')},
        {"longest wide with a one-unit length", std::u16string(0x3FFF, u'あ')},
        {"shortest wide with a two-unit length", std::u16string(0x4000, u'い')},
        {"70,000 units", Pattern(70000)},
        {"70,000 narrow units", std::u16string(70000, u'\xFF')},
        {"narrow, odd length, the extremes", u"\xFF\x01\x80"},
        {"narrow, even length", u"0f"},
        {"one unit of 0x100 among narrow ones", u"abc\u0100"},
        {"0x100 first", u"\u0100xyz"},
        {"units that look like length units", u"\x8000\xFFFF\x7FFF\x4000"},
        {"a pair beyond the BMP", u"\U0001F511 key"},
        {"a lone high surrogate", std::u16string(1, char16_t(0xD83D)) + u"a"},
        {"a lone low surrogate last", u"a" + std::u16string(1, char16_t(0xDD11))},
        {"embedded NULs", std::u16string(u"a\0b\0", 4)},
        {"a NUL alone", std::u16string(1, u'\0')},
    };
}

// An item whose every string, flag and value differs from every other, so that a swap of
// two places shows.
CPasswordItem DistinctItem() {
    CPasswordItem item;
    item.m_nGroupID = 7;
    item.m_nID = 1042;
    item.m_strName = u"名前";
    item.m_strDescription = u"description";
    item.m_nReserved = 0;
    item.m_strAddress = u"https://example.jp/";
    for (std::size_t i = 0; i < item.m_fields.size(); ++i) {
        const std::u16string strRow(1, static_cast<char16_t>(u'1' + i));
        item.m_fields[i].m_strLabel = u"label" + strRow;
        item.m_fields[i].m_bProtected = i % 2 == 0 ? 1 : 0;
        item.m_fields[i].m_strValue = u"value" + strRow;
        item.m_fields[i].m_strType = u"(U" + strRow + u")";
    }
    return item;
}

// The 18 strings of an item in record order.
std::array<std::u16string*, 18> Places(CPasswordItem& item) {
    std::array<std::u16string*, 18> places{&item.m_strName, &item.m_strDescription,
                                           &item.m_strAddress};
    std::size_t n = 3;
    for (CPasswordField& field : item.m_fields) {
        places[n++] = &field.m_strLabel;
        places[n++] = &field.m_strValue;
        places[n++] = &field.m_strType;
    }
    return places;
}

// The item record as the full item writes it, and as the compact form streams it.
Bytes RecordOf(const CPasswordItem& item) {
    Bytes out;
    CStoreArchive ar(out);
    item.Write(ar);
    ar.Close();
    return out;
}

Bytes RecordOf(const CCompactItem& record) {
    Bytes out;
    CStoreArchive ar(out);
    record.Write(ar);
    ar.Close();
    return out;
}

// A store written from full items, the copies that GetNextGroupItem hands out: the bytes
// the data set must produce from its compact items.
void WriteLevelFromCopies(const CPasswordData& data, std::int32_t nParent, CStoreArchive& ar) {
    ar.WriteInt32(1);
    for (const CPasswordGroup& group : data.ChildGroups(nParent)) {
        ar.WriteInt32(3);
        ar.WriteString(group.m_strName);
        ar.WriteString(group.m_strDescription);
        ar.WriteInt32(4);
        WriteLevelFromCopies(data, group.m_nID, ar);
    }
    CPasswordData::Position pos;
    CPasswordItem item;
    while (data.GetNextGroupItem(pos, nParent, item)) {
        ar.WriteInt32(5);
        item.Write(ar);
        ar.WriteInt32(6);
        if (pos.IsNull()) {
            break;
        }
    }
    ar.WriteInt32(2);
}

Bytes StoreFromCopies(const CPasswordData& data) {
    Bytes out;
    CStoreArchive ar(out);
    ar.WriteInt32(data.m_nHeaderValue);
    ar.WriteInt32(data.m_nReserved);
    ar.WriteInt64(data.m_tCreated);
    WriteLevelFromCopies(data, 0, ar);
    ar.Close();
    return out;
}

// Every way the data set hands out an item agrees with the item expected under its id.
void ExpectEveryAccessAgrees(const CPasswordData& data) {
    for (const CItemView& view : data.GetItems()) {
        const CPasswordItem found = data.FindItem(view.m_nID);
        ASSERT_EQ(view.m_nID, found.m_nID);
        EXPECT_EQ(view.m_nGroupID, found.m_nGroupID) << "item " << view.m_nID;
        EXPECT_EQ(view.m_strName, found.m_strName) << "item " << view.m_nID;
        EXPECT_EQ(view.ToItem(), found) << "item " << view.m_nID;
    }
    std::vector<std::int32_t> groups{0, -1};
    for (const CPasswordGroup& group : data.GetGroups()) {
        groups.push_back(group.m_nID);
    }
    for (std::int32_t nGroup : groups) {
        std::vector<CPasswordItem> walked;
        CPasswordData::Position pos;
        CPasswordItem item;
        while (data.GetNextGroupItem(pos, nGroup, item)) {
            walked.push_back(item);
            if (pos.IsNull()) {
                break;
            }
        }
        std::vector<CPasswordItem> ranged;
        for (const CItemView& view : data.GroupItems(nGroup)) {
            EXPECT_EQ(view.m_strName, view.ToItem().m_strName);
            ranged.push_back(view.ToItem());
        }
        EXPECT_EQ(ranged, walked) << "group " << nGroup;
    }
}

} // namespace

// Each odd text in each of the 18 places, the other places holding their own texts.
TEST(CompactItem, EveryTextInEveryPlaceComesBackInItsPlace) {
    for (const SText& text : Texts()) {
        for (std::size_t nPlace = 0; nPlace < 18; ++nPlace) {
            SCOPED_TRACE(std::string(text.m_szName) + ", place " + std::to_string(nPlace));
            CPasswordItem item = DistinctItem();
            *Places(item)[nPlace] = text.m_str;
            const CCompactItem record(item);
            EXPECT_EQ(record.ToItem(), item);
            EXPECT_EQ(record.GetName(), item.m_strName);
            EXPECT_EQ(RecordOf(record), RecordOf(item));
        }
    }
}

// The reserved value and the flags are carried as they are, whatever they hold: the
// program sets only 0 and 1, other writers may not.
TEST(CompactItem, ReservedValueAndFlagsKeepTheirExactValues) {
    struct SCase {
        const char* m_szName;
        std::int32_t m_nReserved;
        std::array<std::int32_t, 5> m_flags;
    } cases[] = {
        {"all zero", 0, {0, 0, 0, 0, 0}},
        {"all protected", 0, {1, 1, 1, 1, 1}},
        {"mixed 0 and 1", 0, {0, 1, 0, 0, 1}},
        {"reserved -1", -1, {1, 0, 1, 0, 1}},
        {"reserved extremes", INT_MIN, {0, 0, 0, 0, 1}},
        {"reserved above 16 bits", 0x10000, {0, 0, 0, 0, 0}},
        {"reserved in the high half only", 0x7FFF0000, {0, 0, 0, 0, 0}},
        {"one flag 2", 0, {2, 0, 0, 0, 0}},
        {"last flag -1", 0, {0, 0, 0, 0, -1}},
        {"flags and reserved odd", 0x8000, {1, INT_MAX, 0, 1, INT_MIN}},
        {"flags of 16 bits", 7, {0x8000, 0x4000, 0xFFFF, 0x10000, 1}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CPasswordItem item = DistinctItem();
        item.m_nReserved = c.m_nReserved;
        for (std::size_t i = 0; i < 5; ++i) {
            item.m_fields[i].m_bProtected = c.m_flags[i];
        }
        const CCompactItem record(item);
        EXPECT_EQ(record.ToItem(), item);
        EXPECT_EQ(record.GetName(), item.m_strName); // the extra header units are skipped
        EXPECT_EQ(RecordOf(record), RecordOf(item));
    }
}

TEST(CompactItem, EveryNumberHasAFormThatReadsBack) {
    struct SCase {
        std::uint64_t m_nNumber;
        std::size_t m_nUnits;
    } cases[] = {
        {0, 1},          {1, 1},          {0x7FFF, 1},     {0x8000, 2},           {70000, 2},
        {0x3FFFFFFF, 2}, {0x40000000, 3}, {2147483647, 3}, {(1ull << 45) - 1, 3}, {1ull << 45, 4},
        {1ull << 60, 5}, {UINT64_MAX, 5},
    };
    for (const SCase& c : cases) {
        char16_t units[CCompactItem::kMaxNumberUnits + 1];
        units[c.m_nUnits] = u'\x1234'; // what follows the number
        EXPECT_EQ(CCompactItem::PutNumber(units, c.m_nNumber), c.m_nUnits) << c.m_nNumber;
        const char16_t* p = units;
        EXPECT_EQ(CCompactItem::TakeNumber(p), c.m_nNumber);
        EXPECT_EQ(p, units + c.m_nUnits) << c.m_nNumber;
    }
}

// A copied record and a copied data set own their texts.
TEST(CompactItem, CopiesAreIndependent) {
    CPasswordItem item = DistinctItem();
    item.m_fields[3].m_strValue = Pattern(40000);
    CCompactItem record(item);
    CCompactItem copy(record);
    CPasswordItem other = DistinctItem();
    other.m_strName = u"other";
    record = CCompactItem(other);
    EXPECT_EQ(copy.ToItem(), item);
    copy = record;
    EXPECT_EQ(copy.ToItem(), other);
    EXPECT_EQ(record.ToItem(), other);

    CPasswordData data;
    data.AddItem(item);
    CPasswordData dataCopy = data;
    dataCopy.UpdateItem(item.m_nID, other);
    EXPECT_EQ(data.FindItem(item.m_nID), item);
    EXPECT_EQ(dataCopy.FindItem(other.m_nID), other);
}

// An update replaces the whole record, to longer or shorter texts in any place; the items
// beside it keep theirs, and the store written from the compact items is the store
// written from the items.
TEST(CompactItemData, UpdatesToLongerAndShorterTextsKeepEveryAccessInStep) {
    CPasswordData data;
    const std::int32_t nGroup = AddGroup(data, u"G");
    CPasswordItem before = DistinctItem();
    before.m_nID = 1001;
    before.m_nGroupID = nGroup;
    CPasswordItem changing = DistinctItem();
    changing.m_nID = 1002;
    changing.m_nGroupID = nGroup;
    CPasswordItem after = DistinctItem();
    after.m_nID = 1003;
    after.m_nGroupID = 0;
    after.m_nReserved = -5;
    for (const CPasswordItem& item : {before, changing, after}) {
        data.AddItem(item);
    }
    const std::vector<SText> texts = Texts();
    for (std::size_t nStep = 0; nStep < 3 * texts.size(); ++nStep) {
        const SText& text = texts[(nStep * 5) % texts.size()];
        const std::size_t nPlace = (nStep * 7) % 18;
        SCOPED_TRACE(std::string(text.m_szName) + ", place " + std::to_string(nPlace));
        *Places(changing)[nPlace] = text.m_str;
        changing.m_nReserved = nStep % 3 == 0 ? 0 : static_cast<std::int32_t>(0x9E3779B9u * nStep);
        changing.m_fields[nStep % 5].m_bProtected = static_cast<std::int32_t>(nStep % 4);
        ASSERT_TRUE(data.UpdateItem(changing.m_nID, changing));
        EXPECT_EQ(data.FindItem(1002), changing);
        EXPECT_EQ(data.FindItem(1001), before);
        EXPECT_EQ(data.FindItem(1003), after);
        ExpectEveryAccessAgrees(data);
        EXPECT_EQ(WriteToBytes(data), StoreFromCopies(data));
    }
    // Moved and deleted items keep their contents.
    data.SetParent(1002, 0);
    data.SetParent(1001, -1);
    ExpectEveryAccessAgrees(data);
    EXPECT_EQ(data.FindItem(1002).m_nGroupID, 0);
    EXPECT_EQ(WriteToBytes(data), StoreFromCopies(data));
}

// Random stores of odd texts: every access agrees, the store written from the compact
// items is the one written from full items, and reading it back writes the same bytes.
TEST(CompactItemData, GeneratedStoresRoundTripByteForByte) {
    const std::vector<SText> texts = Texts();
    for (unsigned nSeed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(nSeed));
        std::mt19937 rng(nSeed);
        CPasswordData data;
        data.m_tCreated = 1700000000 + nSeed;
        for (int g = 0; g < 12; ++g) {
            const std::int32_t nParent = g < 3 ? 0 : static_cast<std::int32_t>(rng() % g) + 1;
            AddGroup(data, u"g" + Pattern(rng() % 4, nSeed + g), nParent);
        }
        for (int i = 0; i < 200; ++i) {
            const std::int32_t nGroup = static_cast<std::int32_t>(rng() % 13); // 0: top level
            AddItem(data, nGroup, u"", [&](CPasswordItem& item) {
                for (std::u16string* pPlace : Places(item)) {
                    // Mostly short texts, now and then an odd one from the table.
                    *pPlace = rng() % 10 == 0 ? texts[rng() % texts.size()].m_str
                                              : Pattern(rng() % 40, rng());
                }
                item.m_nReserved = rng() % 5 == 0 ? static_cast<std::int32_t>(rng()) : 0;
                for (CPasswordField& field : item.m_fields) {
                    field.m_bProtected = rng() % 7 == 0 ? static_cast<std::int32_t>(rng()) : 1;
                }
            });
        }
        data.SetParent(1005, -1);
        data.SetParent(4, 0);
        ExpectEveryAccessAgrees(data);

        const Bytes written = WriteToBytes(data);
        EXPECT_EQ(written, StoreFromCopies(data));
        CPasswordData back;
        ReadFromBytes(back, written);
        ExpectEveryAccessAgrees(back);
        EXPECT_EQ(WriteToBytes(back), written);
    }
}

// Reading packs each record from one reused item: a record after a longer one, one with
// single-byte strings and one with odd flags each come back without a trace of the
// others.
TEST(CompactItemData, ReadRecordsDoNotInheritFromTheRecordBefore) {
    CPasswordItem full = DistinctItem();
    for (std::u16string* pPlace : Places(full)) {
        *pPlace = Pattern(300);
    }
    full.m_nReserved = 99;
    full.m_fields[2].m_bProtected = 5;
    const CPasswordItem plain; // empty strings, zero values, types "()"

    Bytes bytes;
    PutHeader(bytes);
    PutInt32(bytes, 1);
    for (const CPasswordItem* pItem : std::initializer_list<const CPasswordItem*>{&full, &plain}) {
        PutInt32(bytes, 5);
        const Bytes record = RecordOf(*pItem);
        bytes.insert(bytes.end(), record.begin(), record.end());
        PutInt32(bytes, 6);
    }
    // A record whose name is in the single-byte form.
    PutInt32(bytes, 5);
    PutRaw(bytes, {3, 'a', 'b', 'c'});
    const Bytes rest = RecordOf(plain);
    bytes.insert(bytes.end(), rest.begin() + 4, rest.end()); // after plain's empty name
    PutInt32(bytes, 6);
    PutInt32(bytes, 2);

    CPasswordData data;
    ReadFromBytes(data, bytes);
    ASSERT_EQ(data.GetItems().size(), 3u);
    CPasswordItem want = full;
    want.m_nID = 1001;
    want.m_nGroupID = 0;
    EXPECT_EQ(data.FindItem(1001), want);
    want = plain;
    want.m_nID = 1002;
    EXPECT_EQ(data.FindItem(1002), want);
    want.m_nID = 1003;
    want.m_strName = u"abc";
    EXPECT_EQ(data.FindItem(1003), want);
    ExpectEveryAccessAgrees(data);
}
