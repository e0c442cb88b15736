// The change of the master key for the protected values: every value enciphered again under
// the new key, all or nothing.
#include "protect/rekey.h"

#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/storearchive.h"
#include "support/storebuilders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

CCipherKey KeyOf(const std::u16string& strKey) {
    CCipherKey key;
    EXPECT_EQ(key.SetMasterKey(strKey), -1);
    return key;
}

void Protect(CPasswordItem& item, int nRow, const CCipherKey& key, const std::u16string& strType,
             const std::u16string& strClear) {
    CPasswordField& field = item.m_fields[nRow];
    field.m_bProtected = 1;
    field.m_strType = strType;
    std::u16string strStored;
    EXPECT_TRUE(EncodeProtectedValue(key, strType, strClear, strStored));
    field.m_strValue = strStored;
}

std::vector<std::uint8_t> BytesOf(CPasswordData data) {
    std::vector<std::uint8_t> bytes;
    CStoreArchive ar(bytes);
    data.Serialize(ar);
    ar.Close();
    return bytes;
}

// Mail/Inbox (two protected values and a plain one), an item with the id of another (a
// store from another writer), and a deleted item: every one holds values under oldKey.
CPasswordData StoreUnder(const CCipherKey& key) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    const int nMail = AddGroup(data, u"Mail");
    const int nInbox = AddItem(data, nMail, u"Inbox", [&](CPasswordItem& item) {
        item.m_fields[0].m_strValue = u"alice";
        Protect(item, 1, key, u"(ULN)", u"Secret42");
        Protect(item, 2, key, u"(N)", u"20240917");
        Protect(item, 3, key, u"(S)", u""); // protected, empty
    });
    CPasswordItem twin = MakeItem(nInbox, nMail, u"Twin");
    Protect(twin, 1, key, u"(L)", u"twinvalue");
    data.AddItem(twin);
    AddItem(data, -1, u"Gone", [&](CPasswordItem& item) { Protect(item, 1, key, u"(N)", u"77"); });
    return data;
}

std::u16string Clear(const CPasswordData& data, std::size_t nItem, int nRow,
                     const CCipherKey& key) {
    std::size_t n = 0;
    for (const CItemView& view : data.GetItems()) {
        if (n++ == nItem) {
            const CPasswordItem item = view.ToItem();
            const CPasswordField& field = item.m_fields[nRow];
            return DecodeProtectedValue(key, field.m_strType, field.m_strValue);
        }
    }
    return u"(no such item)";
}

TEST(Rekey, EveryValueReadsTheSameUnderTheNewKey) {
    const CCipherKey oldKey = KeyOf(u"OldKey01");
    const CCipherKey newKey = KeyOf(u"NewKey0002");
    CPasswordData data = StoreUnder(oldKey);
    const SRekeyResult result = RekeyProtectedValues(oldKey, newKey, data);
    ASSERT_TRUE(result.m_bDone);
    EXPECT_EQ(result.m_nValues, 4u); // the empty value has no stored text
    // Item by item in list order: the twin keeps its own content, the deleted one is done too.
    EXPECT_EQ(Clear(data, 0, 1, newKey), u"Secret42");
    EXPECT_EQ(Clear(data, 0, 2, newKey), u"20240917");
    EXPECT_EQ(Clear(data, 0, 3, newKey), u"");
    EXPECT_EQ(Clear(data, 1, 1, newKey), u"twinvalue");
    EXPECT_EQ(Clear(data, 2, 1, newKey), u"77");
    EXPECT_NE(Clear(data, 0, 1, oldKey), u"Secret42");

    // Everything but the protected values is as it was: back under the old key, the same
    // store bytes.
    ASSERT_TRUE(RekeyProtectedValues(newKey, oldKey, data).m_bDone);
    EXPECT_EQ(BytesOf(data), BytesOf(StoreUnder(oldKey)));
}

TEST(Rekey, ValueUnderAnotherKeyRefusesTheChangeWithItsPath) {
    const CCipherKey oldKey = KeyOf(u"OldKey01");
    const CCipherKey otherKey = KeyOf(u"OtherKey9");
    const CCipherKey newKey = KeyOf(u"NewKey0002");
    struct SCase {
        const char* m_szName;
        int m_nGroup; // 0: under Mail/Sub; -1: deleted
        std::u16string m_strPath;
    } cases[] = {
        {"shown item", 0, u"Mail / Sub / Stray"},
        {"deleted item", -1, u"(deleted) / Stray"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CPasswordData data = StoreUnder(oldKey);
        const int nSub = AddGroup(data, u"Sub", 1);
        std::int32_t nStray = 0;
        nStray = AddItem(data, c.m_nGroup == 0 ? nSub : -1, u"Stray", [&](CPasswordItem& item) {
            Protect(item, 4, otherKey, u"(N)", u"20240917"); // ten digits of 256 positions
        });
        const std::vector<std::uint8_t> before = BytesOf(data);
        const SRekeyResult result = RekeyProtectedValues(oldKey, newKey, data);
        EXPECT_FALSE(result.m_bDone);
        EXPECT_EQ(result.m_nRefusedItemID, nStray);
        EXPECT_EQ(result.m_strRefusedPath, c.m_strPath);
        EXPECT_EQ(result.m_nRefusedRow, 5);
        // Nothing changed, the values before the refused one included.
        EXPECT_EQ(BytesOf(data), before);
    }
}

TEST(Rekey, StoreWithoutProtectedValuesIsKept) {
    CPasswordData data;
    AddItem(data, AddGroup(data, u"G"), u"Plain",
            [](CPasswordItem& item) { item.m_fields[0].m_strValue = u"x"; });
    const std::vector<std::uint8_t> before = BytesOf(data);
    const SRekeyResult result = RekeyProtectedValues(KeyOf(u"a"), KeyOf(u"b"), data);
    EXPECT_TRUE(result.m_bDone);
    EXPECT_EQ(result.m_nValues, 0u);
    EXPECT_EQ(BytesOf(data), before);
}

// The window compares the typed current key with the key in force by their key bytes: a
// mistyped key is told, a text with the very same key bytes deciphers every value alike.
TEST(Rekey, SameCipherKeyIsTheSameKeyBytesNotTheSameText) {
    struct SCase {
        const char* m_szName;
        std::u16string m_strA;
        std::u16string m_strB;
        bool m_bSame;
    } cases[] = {
        {"the same text", u"walk-key-2024", u"walk-key-2024", true},
        {"the last character mistyped", u"walk-key-2024", u"walk-key-2025", false},
        {"the first character mistyped", u"walk-key-2024", u"Walk-key-2024", false},
        {"one character more", u"walk-key-2024", u"walk-key-20244", false},
        {"both empty", u"", u"", true},
        {"empty against a key", u"", u"a", false},
        // The fifth character weighs as the first: swapped, the key bytes are the same.
        {"first and fifth swapped", u"abcde", u"ebcda", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const CCipherKey a = KeyOf(c.m_strA);
        const CCipherKey b = KeyOf(c.m_strB);
        EXPECT_EQ(IsSameCipherKey(a, b), c.m_bSame);
        EXPECT_EQ(IsSameCipherKey(b, a), c.m_bSame);
        // The same answer as the cipher's own output gives.
        const std::u16string strProbe(40, u'\x41');
        EXPECT_EQ(a.Encipher(strProbe) == b.Encipher(strProbe), c.m_bSame);
    }
}

} // namespace
