// Whether a key is the one a store's protected values were written with: a value written
// under the key deciphers to positions inside its alphabet; under another key a position
// often falls outside it.
#include "protect/rekey.h"
#include "protect/storekeycheck.h"

#include "protect/charset.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "support/storebuilders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

CCipherKey KeyOf(const std::u16string& strKey) {
    CCipherKey key;
    EXPECT_EQ(key.SetMasterKey(strKey), -1);
    return key;
}

std::u16string Stored(const CCipherKey& key, const std::u16string& strType,
                      const std::u16string& strClear) {
    std::u16string strStored;
    EXPECT_TRUE(EncodeProtectedValue(key, strType, strClear, strStored));
    return strStored;
}

void Protect(CPasswordItem& item, int nRow, const CCipherKey& key, const std::u16string& strType,
             const std::u16string& strClear) {
    CPasswordField& field = item.m_fields[nRow];
    field.m_bProtected = 1;
    field.m_strType = strType;
    field.m_strValue = Stored(key, strType, strClear);
}

TEST(StoreKeyCheck, ValueFitsTheKeyItWasWrittenWithAndOftenNotAnother) {
    const CCipherKey right = KeyOf(u"Right1");
    const CCipherKey wrong = KeyOf(u"Right2");
    struct SCase {
        const char* m_szName;
        const CCipherKey& m_key;
        std::u16string m_strType;
        std::u16string m_strStored;
        bool m_bFits;
    } cases[] = {
        {"letters and digits, right key", right, u"(ULN)", Stored(right, u"(ULN)", u"Secret42"),
         true},
        {"digits, right key", right, u"(N)", Stored(right, u"(N)", u"20240917"), true},
        // Ten positions of 256: a wrong key lands outside them for this value.
        {"digits, wrong key", wrong, u"(N)", Stored(right, u"(N)", u"20240917"), false},
        {"letters and digits, wrong key", wrong, u"(ULN)", Stored(right, u"(ULN)", u"Secret42"),
         false},
        // Every position of the full alphabet is a character: no key can be told apart.
        {"full alphabet, wrong key", wrong, u"(F)", Stored(right, u"(F)", u"Secret42"), true},
        {"empty value", wrong, u"(N)", u"", true},
        {"no class, any text", right, u"()", u"0a0b", false},
        // The type's alphabet is what counts: the same text under a smaller one does not fit.
        {"written with more classes", right, u"(N)", Stored(right, u"(ULN)", u"zzzz"), false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(ProtectedValueFitsKey(c.m_key, c.m_strType, c.m_strStored), c.m_bFits)
            << c.m_szName;
    }
}

// Every protected value reachable from the top level is checked once; deleted records and
// the records of deleted groups are not, nor empty values and unprotected ones.
TEST(StoreKeyCheck, CountsTheValuesThatDoNotFitAndNamesTheFirstItemsPath) {
    const CCipherKey right = KeyOf(u"Right1");
    const CCipherKey wrong = KeyOf(u"Right2");
    CPasswordData data;
    const int nWeb = AddGroup(data, u"Web");
    const int nMail = AddGroup(data, u"メール", nWeb);
    const int nGone = AddGroup(data, u"Gone");
    AddItem(data, 0, u"top", [&](CPasswordItem& item) {
        Protect(item, 0, right, u"(F)", u"any"); // fits every key
        item.m_fields[1].m_strValue = u"plain";
    });
    const int nFirst = AddItem(data, nMail, u"Gmail", [&](CPasswordItem& item) {
        Protect(item, 0, right, u"(N)", u"20240917");
        Protect(item, 1, right, u"(ULN)", u"Secret42");
        Protect(item, 2, right, u"(N)", u"");
    });
    AddItem(data, nWeb, u"Shop",
            [&](CPasswordItem& item) { Protect(item, 4, right, u"(N)", u"98765432"); });
    const int nDeleted = AddItem(data, nWeb, u"deleted", [&](CPasswordItem& item) {
        Protect(item, 0, right, u"(N)", u"11111111");
    });
    data.SetParent(nDeleted, -1);
    AddItem(data, nGone, u"in a deleted group",
            [&](CPasswordItem& item) { Protect(item, 0, right, u"(N)", u"22222222"); });
    data.SetParent(nGone, -1);

    const SStoreKeyCheck atRight = CheckStoreKey(right, data);
    EXPECT_EQ(atRight.m_nChecked, 4u);
    EXPECT_EQ(atRight.m_nMismatched, 0u);
    EXPECT_EQ(atRight.m_nFirstItemID, 0);
    EXPECT_EQ(atRight.m_strFirstPath, u"");

    ASSERT_FALSE(ProtectedValueFitsKey(wrong, u"(N)", Stored(right, u"(N)", u"98765432")));
    const SStoreKeyCheck atWrong = CheckStoreKey(wrong, data);
    EXPECT_EQ(atWrong.m_nChecked, 4u);
    EXPECT_EQ(atWrong.m_nMismatched, 3u);
    EXPECT_EQ(atWrong.m_nFirstItemID, nFirst);
    EXPECT_EQ(atWrong.m_strFirstPath, u"Web / メール / Gmail");

    // An item at the top level is named alone.
    CPasswordData top;
    AddItem(top, 0, u"alone",
            [&](CPasswordItem& item) { Protect(item, 3, right, u"(ULN)", u"Secret42"); });
    EXPECT_EQ(CheckStoreKey(wrong, top).m_strFirstPath, u"alone");
    EXPECT_EQ(CheckStoreKey(wrong, CPasswordData()).m_nChecked, 0u);
}

// The store's walk reads the usual stored form directly and anything else as Decipher does;
// both ways must judge every text alike.
TEST(StoreKeyCheck, WalkJudgesEveryStoredTextAsTheValueCheckDoes) {
    const CCipherKey right = KeyOf(u"Right1");
    const CCipherKey wrong = KeyOf(u"Right2");
    const std::u16string texts[] = {
        Stored(right, u"(N)", u"20240917"),
        Stored(right, u"(ULNM)", std::u16string(40, u'x')), // past the key's period
        u"7F",                                              // upper-case digits
        u"7",                                               // odd length: the last digit alone
        u"zz00",                                            // a pair without digits reads as 0
        u" 1-2+3",                                          // blanks and signs
        u"0g",
    };
    for (const CCipherKey* pKey : {&right, &wrong}) {
        for (const std::u16string strType : {u"(N)", u"(ULNM)", u"(C)", u"()"}) {
            for (const std::u16string& strText : texts) {
                CPasswordData data;
                AddItem(data, 0, u"I", [&](CPasswordItem& item) {
                    item.m_fields[2].m_bProtected = 1;
                    item.m_fields[2].m_strType = strType;
                    item.m_fields[2].m_strValue = strText;
                });
                const SStoreKeyCheck check = CheckStoreKey(*pKey, data);
                EXPECT_EQ(check.m_nChecked, 1u);
                EXPECT_EQ(check.m_nMismatched == 0, ProtectedValueFitsKey(*pKey, strType, strText))
                    << std::string(strText.begin(), strText.end()) << " "
                    << std::string(strType.begin(), strType.end());
            }
        }
    }
}

// A wrong key shows only in values of an alphabet smaller than the 256 codes a position
// can take; any item counts, those the tree does not show too (a change re-enciphers them).
TEST(StoreKeyCheck, ValuesTellAWrongKeyOnlyThroughAnAlphabetSmallerThanEveryCode) {
    const CCipherKey key = KeyOf(u"walk-key-2024");
    struct SCase {
        const char* m_szName;
        std::function<void(CPasswordData&)> m_fill;
        bool m_bCanTell;
    } cases[] = {
        {"no item", [](CPasswordData&) {}, false},
        {"no protected value",
         [](CPasswordData& data) {
             AddItem(data, 0, u"Plain",
                     [](CPasswordItem& item) { item.m_fields[0].m_strValue = u"pass word"; });
         },
         false},
        {"every code",
         [&](CPasswordData& data) {
             AddItem(data, 0, u"A", [&](CPasswordItem& item) {
                 Protect(item, 0, key, u"(F)", u"pass word");
                 Protect(item, 1, key, u"(ULNEMCF)", u"x");
             });
         },
         false},
        {"a smaller alphabet, but empty",
         [&](CPasswordData& data) {
             AddItem(data, 0, u"A", [&](CPasswordItem& item) {
                 Protect(item, 0, key, u"(F)", u"pass word");
                 Protect(item, 1, key, u"(N)", u"");
             });
         },
         false},
        {"digits among every code",
         [&](CPasswordData& data) {
             AddItem(data, 0, u"A",
                     [&](CPasswordItem& item) { Protect(item, 0, key, u"(F)", u"pass word"); });
             AddItem(data, 0, u"B",
                     [&](CPasswordItem& item) { Protect(item, 4, key, u"(N)", u"1234"); });
         },
         true},
        {"digits in a deleted item",
         [&](CPasswordData& data) {
             AddItem(data, -1, u"Gone",
                     [&](CPasswordItem& item) { Protect(item, 2, key, u"(N)", u"1234"); });
         },
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CPasswordData data;
        c.m_fill(data);
        EXPECT_EQ(CanValuesTellWrongKey(data), c.m_bCanTell);
    }
}

} // namespace

// A change of the master key re-enciphers every protected value, all or nothing.
TEST(StoreRekey, ReEnciphersEveryShownValueUnderTheNewKey) {
    const CCipherKey current = KeyOf(u"Current1");
    const CCipherKey next = KeyOf(u"NewKey99");
    CPasswordData data;
    const int nWeb = AddGroup(data, u"Web");
    const int nGmail = AddItem(data, nWeb, u"Gmail", [&](CPasswordItem& item) {
        Protect(item, 0, current, u"(N)", u"20240917");
        Protect(item, 3, current, u"(ULN)", u"Secret42");
        Protect(item, 4, current, u"(N)", u"");
        item.m_fields[1].m_strValue = u"plain text";
    });
    const int nTop = AddItem(data, 0, u"top",
                             [&](CPasswordItem& item) { Protect(item, 2, current, u"(F)", u"x"); });
    const CPasswordItem before = data.FindItem(nGmail);

    const SRekeyResult rekey = RekeyProtectedValues(current, next, data);
    ASSERT_TRUE(rekey.m_bDone);
    EXPECT_EQ(rekey.m_nValues, 3u);
    const CPasswordItem after = data.FindItem(nGmail);
    EXPECT_EQ(DecodeProtectedValue(next, u"(N)", after.m_fields[0].m_strValue), u"20240917");
    EXPECT_EQ(DecodeProtectedValue(next, u"(ULN)", after.m_fields[3].m_strValue), u"Secret42");
    EXPECT_NE(after.m_fields[0].m_strValue, before.m_fields[0].m_strValue);
    EXPECT_EQ(after.m_fields[4].m_strValue, u"");
    EXPECT_EQ(after.m_fields[1], before.m_fields[1]); // unprotected: as it was
    EXPECT_EQ(after.m_strName, before.m_strName);
    EXPECT_EQ(DecodeProtectedValue(next, u"(F)", data.FindItem(nTop).m_fields[2].m_strValue), u"x");
    EXPECT_EQ(CheckStoreKey(next, data).m_nMismatched, 0u);
}

TEST(StoreRekey, RefusesWholeWhenAValueDoesNotFitTheCurrentKey) {
    const CCipherKey current = KeyOf(u"Current1");
    const CCipherKey other = KeyOf(u"Other777");
    const CCipherKey next = KeyOf(u"NewKey99");
    CPasswordData data;
    const int nWeb = AddGroup(data, u"Web");
    const int nMail = AddGroup(data, u"メール", nWeb);
    const int nShop = AddItem(data, nWeb, u"Shop", [&](CPasswordItem& item) {
        Protect(item, 0, current, u"(N)", u"98765432");
    });
    const int nBad = AddItem(data, nMail, u"Gmail", [&](CPasswordItem& item) {
        Protect(item, 1, other, u"(N)", u"20240917"); // written under another key
    });
    ASSERT_FALSE(
        ProtectedValueFitsKey(current, u"(N)", data.FindItem(nBad).m_fields[1].m_strValue));
    const std::uint64_t nRevision = data.GetRevision();
    const CPasswordItem shopBefore = data.FindItem(nShop);

    const SRekeyResult rekey = RekeyProtectedValues(current, next, data);
    EXPECT_FALSE(rekey.m_bDone);
    EXPECT_EQ(rekey.m_nRefusedItemID, nBad);
    EXPECT_EQ(rekey.m_strRefusedPath, u"Web / メール / Gmail");
    // Nothing changed, not even the values met before the refused one.
    EXPECT_EQ(data.GetRevision(), nRevision);
    EXPECT_EQ(data.FindItem(nShop).m_fields[0], shopBefore.m_fields[0]);
}

namespace {

// The stored text whose position p deciphers to indices[p] under the key, in the lower-case
// pairs of digits that Encipher writes.
std::u16string StoredIndices(const CCipherKey& key, const std::vector<unsigned>& indices) {
    static const char16_t kDigits[] = u"0123456789abcdef";
    std::u16string strText;
    for (std::size_t p = 0; p < indices.size(); ++p) {
        const unsigned nByte = (indices[p] + key.GetKeyByte(static_cast<int>(p))) & 0xFFu;
        strText += kDigits[nByte >> 4];
        strText += kDigits[nByte & 0xF];
    }
    return strText;
}

// At the edge of a field's alphabet: the last index fits, the one after it does not, and
// the store's walk says so as the value check does, at any position of the text (the first,
// the last of the key's period, past it).
TEST(StoreKeyCheck, WalkAndValueCheckAgreeAtTheAlphabetsEdge) {
    const CCipherKey key = KeyOf(u"Edge-Key1");
    for (const std::u16string strType : {u"(N)", u"(U)", u"(ULN)", u"(ULNM)", u"(C)"}) {
        const auto nCount =
            static_cast<unsigned>(BuildCharSet(ParseTypeString(strType)).GetCount());
        ASSERT_GT(nCount, 0u);
        for (const unsigned nIndex : {0u, nCount - 1, nCount, nCount + 1, 255u}) {
            if (nIndex > 255) {
                continue; // (C) holds every code: nothing lies past it
            }
            for (const std::size_t nAt : {std::size_t{0}, std::size_t{31}, std::size_t{35}}) {
                std::vector<unsigned> indices(40, 0);
                indices[nAt] = nIndex;
                const std::u16string strText = StoredIndices(key, indices);
                CPasswordData data;
                AddItem(data, 0, u"I", [&](CPasswordItem& item) {
                    item.m_fields[1].m_bProtected = 1;
                    item.m_fields[1].m_strType = strType;
                    item.m_fields[1].m_strValue = strText;
                });
                const bool bFits = nIndex < nCount;
                SCOPED_TRACE(std::string(strType.begin(), strType.end()) + " index " +
                             std::to_string(nIndex) + " at " + std::to_string(nAt));
                EXPECT_EQ(ProtectedValueFitsKey(key, strType, strText), bFits);
                const SStoreKeyCheck check = CheckStoreKey(key, data);
                EXPECT_EQ(check.m_nChecked, 1u);
                EXPECT_EQ(check.m_nMismatched, bFits ? 0u : 1u);
            }
        }
    }
}

} // namespace
