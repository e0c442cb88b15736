// The search behind find: which items a query matches and in which order.
#include "find/itemfinder.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::int32_t>;

// A small tree:
//   銀行 (1)
//     ネット (2)
//   メール (3)
// with items added by the tests.
class ItemFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddGroup(1, 0, u"銀行");
        AddGroup(2, 1, u"ネット");
        AddGroup(3, 0, u"メール");
    }
    void AddGroup(std::int32_t nID, std::int32_t nParent, const std::u16string& strName) {
        CPasswordGroup group;
        group.m_nID = nID;
        group.m_nParentID = nParent;
        group.m_strName = strName;
        ASSERT_TRUE(m_data.AddGroup(group));
    }
    CPasswordItem MakeItem(std::int32_t nGroup, const std::u16string& strName) {
        CPasswordItem item;
        item.m_nID = m_data.GetNewItemID();
        item.m_nGroupID = nGroup;
        item.m_strName = strName;
        return item;
    }
    std::int32_t Add(const CPasswordItem& item) {
        m_data.AddItem(item);
        return item.m_nID;
    }
    std::int32_t Add(std::int32_t nGroup, const std::u16string& strName) {
        return Add(MakeItem(nGroup, strName));
    }

    CPasswordData m_data;
};

// Each searchable text is searched, with the words of one query spread over several.
TEST_F(ItemFinderTest, WordsMayOccurInDifferentTexts) {
    CPasswordItem item = MakeItem(2, u"Example Bank");
    item.m_strDescription = u"振込用の口座";
    item.m_strAddress = u"https://bank.example.jp/login";
    item.m_fields[0].m_strLabel = u"お客様番号";
    item.m_fields[0].m_strValue = u"AB-12345";
    item.m_fields[1].m_strLabel = u"暗証番号";
    item.m_fields[1].m_strValue = u"ｷﾞﾝｺｳ";
    const std::int32_t nID = Add(item);
    Add(3, u"other");

    struct SCase {
        const char16_t* m_pszQuery;
        bool m_bFound;
    };
    const SCase cases[] = {
        {u"example", true},                       // name
        {u"銀行", true},                          // group path, top
        {u"ねっと", true},                        // group path, below (hiragana for katakana)
        {u"銀行/ネット", true},                   // the path across its groups
        {u"振込", true},                          // description
        {u"login", true},                         // address
        {u"客様", true},                          // label
        {u"ab-123", true},                        // value, case folded
        {u"ぎんこう", true},                      // half-width value found by hiragana
        {u"bank 振込 login 暗証 ギンコウ", true}, // one word in each of five texts
        {u"bank\u3000振込", true},                // split on the ideographic space
        {u"bank missing", false},                 // every word must occur
        {u"振込login", false},                    // no word spans two texts
        {u"口座https", false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(FindItems(m_data, cases[i].m_pszQuery), cases[i].m_bFound ? Ids{nID} : Ids{})
            << "case " << i;
    }
}

// A protected value is never searched, even where it would match; the label is.
TEST_F(ItemFinderTest, ProtectedValuesAreNotSearched) {
    CPasswordItem item = MakeItem(1, u"site");
    item.m_fields[1].m_strLabel = u"パスワード";
    item.m_fields[1].m_bProtected = 1;
    item.m_fields[1].m_strValue = u"secretcipher";
    item.m_fields[2].m_strLabel = u"memo";
    item.m_fields[2].m_bProtected = 2; // any nonzero flag protects
    item.m_fields[2].m_strValue = u"hiddentoo";
    const std::int32_t nID = Add(item);
    EXPECT_EQ(FindItems(m_data, u"secret"), Ids{});
    EXPECT_EQ(FindItems(m_data, u"cipher"), Ids{});
    EXPECT_EQ(FindItems(m_data, u"hiddentoo"), Ids{});
    EXPECT_EQ(FindItems(m_data, u"ぱすわーど"), Ids{nID});
    EXPECT_EQ(FindItems(m_data, u"memo"), Ids{nID});
}

// Start of the name, inside the name, group path, other texts; sums over the words; equal
// scores in tree order.
TEST_F(ItemFinderTest, BestMatchesFirst) {
    CPasswordItem inDescription = MakeItem(3, u"aaa");
    inDescription.m_strDescription = u"mail box";
    const std::int32_t nDescription = Add(inDescription);
    const std::int32_t nInGroupPath = Add(3, u"zzz"); // group メール
    const std::int32_t nInside = Add(1, u"Gmail");
    const std::int32_t nAtStart = Add(2, u"Mail Server");
    EXPECT_EQ(FindItems(m_data, u"mail"), (Ids{nAtStart, nInside, nDescription}));
    EXPECT_EQ(FindItems(m_data, u"メール"), (Ids{nDescription, nInGroupPath}));
    // Two words: 0 + 3 (start of name, description) before 1 + 3 (inside name, ...).
    CPasswordItem startAndDescription = MakeItem(1, u"box one");
    startAndDescription.m_strDescription = u"mail";
    const std::int32_t nStartAndDescription = Add(startAndDescription);
    EXPECT_EQ(FindItems(m_data, u"box mail"), (Ids{nStartAndDescription, nDescription}));
}

// Equal scores follow the tree: levels ordered by name with groups and items mixed, each
// group's contents where it stands; list order for equal names.
TEST_F(ItemFinderTest, TiesFollowTheTree) {
    // Top level: 銀行 (group), メール (group), and items "x b", "x a".
    const std::int32_t nTopB = Add(0, u"x b");
    const std::int32_t nTopA = Add(0, u"x a");
    const std::int32_t nMail = Add(3, u"x mail");
    const std::int32_t nNet = Add(2, u"x net");
    const std::int32_t nBank2 = Add(1, u"x same");
    const std::int32_t nBank1 = Add(1, u"x ネ");   // before the group ネット ('x' < 'ネ')
    const std::int32_t nBank0 = Add(1, u"x same"); // the same name: list order
    // Code unit order: "x a" < "x b" < メール (U+30E1) < 銀行 (U+9280); in 銀行 the items
    // come before the group ネット.
    const Ids expected{nTopA, nTopB, nMail, nBank2, nBank0, nBank1, nNet};
    EXPECT_EQ(FindItems(m_data, u"x"), expected);
}

// Ties go as the tree sorts names, which is not code unit order: case and kana are equal
// first ("a" before "B"; ア before い, though い's unit is lower), Latin before kana; names
// equal so keep their code units' order ("B memo" before "b memo", あ before ア).
TEST_F(ItemFinderTest, TiesFollowTheTreesCollation) {
    const std::int32_t nI = Add(3, u"い memo");
    const std::int32_t nA = Add(3, u"ア memo");
    const std::int32_t nSmallB = Add(3, u"b memo");
    const std::int32_t nBigB = Add(3, u"B memo");
    const std::int32_t nSmallA = Add(3, u"a memo");
    const std::int32_t nHiraganaA = Add(3, u"あ memo");
    // あ and ア equal, then by code unit (U+3042 before U+30A2).
    EXPECT_EQ(FindItems(m_data, u"memo"), (Ids{nSmallA, nBigB, nSmallB, nHiraganaA, nA, nI}));
}

// A group whose name sorts like an item's: the group's contents come where the group is.
TEST_F(ItemFinderTest, GroupContentsComeWhereTheGroupIs) {
    AddGroup(4, 0, u"b");
    const std::int32_t nC = Add(0, u"c q");
    const std::int32_t nInB = Add(4, u"z q");
    const std::int32_t nA = Add(0, u"a q");
    EXPECT_EQ(FindItems(m_data, u"q"), (Ids{nA, nInB, nC}));
}

TEST_F(ItemFinderTest, EmptyAndBlankQueriesMatchNothing) {
    Add(1, u"anything");
    for (const char16_t* pszQuery : {u"", u" ", u"\u3000\u3000", u" \t\n"}) {
        EXPECT_EQ(FindItems(m_data, pszQuery), Ids{});
    }
    EXPECT_EQ(CItemFinder::SplitQuery(u"  ａ\u3000Ｂ  c "),
              (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

// Deleted items and items outside the tree are not found.
TEST_F(ItemFinderTest, OnlyItemsOfTheTree) {
    const std::int32_t nShown = Add(2, u"item");
    Add(-1, u"item deleted");
    Add(77, u"item in no group");
    AddGroup(5, -1, u"deleted group");
    Add(5, u"item in a deleted group");
    AddGroup(6, 5, u"below a deleted group");
    Add(6, u"item below a deleted group");
    EXPECT_EQ(FindItems(m_data, u"item"), Ids{nShown});
}

// Groups that list each other as parents (never reachable from the top) end the walk.
TEST_F(ItemFinderTest, ParentCyclesEnd) {
    AddGroup(7, 8, u"loop a");
    AddGroup(8, 7, u"loop b");
    Add(7, u"item a");
    const std::int32_t nShown = Add(1, u"item b");
    EXPECT_EQ(FindItems(m_data, u"item"), Ids{nShown});
}

// One finder over a changing data set: each search sees the data set as it is then, also
// where the query only grows (the finder then searches its previous results).
TEST_F(ItemFinderTest, FollowsTheDataSet) {
    CItemFinder finder;
    const std::int32_t nFirst = Add(1, u"alpha");
    EXPECT_EQ(finder.Find(m_data, u"al"), Ids{nFirst});
    const std::int32_t nSecond = Add(2, u"alpine");
    EXPECT_EQ(finder.Find(m_data, u"alp"), (Ids{nFirst, nSecond})); // added
    CPasswordItem renamed = m_data.FindItem(nFirst);
    renamed.m_strName = u"beta";
    ASSERT_TRUE(m_data.UpdateItem(nFirst, renamed));
    EXPECT_EQ(finder.Find(m_data, u"alpi"), Ids{nSecond}); // renamed away
    renamed.m_strName = u"alpine two";
    ASSERT_TRUE(m_data.UpdateItem(nFirst, renamed));
    // Renamed back in: in 銀行, "alpine two" comes before the group ネット.
    EXPECT_EQ(finder.Find(m_data, u"alpin"), (Ids{nFirst, nSecond}));
    m_data.SetParent(nSecond, -1);
    EXPECT_EQ(finder.Find(m_data, u"alpine"), Ids{nFirst}); // deleted
    // A group renamed: its items' path changes.
    CPasswordGroup group = m_data.FindGroup(1);
    group.m_strName = u"Treasure";
    ASSERT_TRUE(m_data.UpdateGroup(1, group));
    EXPECT_EQ(finder.Find(m_data, u"alpine treasure"), Ids{nFirst});
}

// Narrowing: a grown query returns what a fresh search returns, also where folding makes
// the longer query no extension of the shorter one (ｶ then ｶﾞ: カ then ガ).
TEST_F(ItemFinderTest, GrowingQueryMatchesAFreshSearch) {
    Add(1, u"カメラ");
    Add(1, u"ガム");
    Add(2, u"ガラス");
    Add(3, u"tea cup");
    Add(3, u"teapot");
    CItemFinder finder;
    const std::vector<std::vector<std::u16string>> sequences = {
        {u"ｶ", u"ｶﾞ", u"ｶﾞﾗ"},
        {u"t", u"te", u"tea", u"tea ", u"tea c", u"tea cu"},
        {u"tea cup", u"tea"},
        {u"ガ", u"ガ ム", u"ガ ム x"},
    };
    for (const auto& sequence : sequences) {
        for (const std::u16string& strQuery : sequence) {
            EXPECT_EQ(finder.Find(m_data, strQuery), FindItems(m_data, strQuery))
                << "query of " << strQuery.size() << " units";
        }
    }
}

// Kanji and other characters outside ASCII and kana are held in three bytes each, whose
// last two may read as ASCII (一 U+4E00 as "x@", 両 U+4E21 as "xa"): a word matches where
// characters start, never inside one, while whole characters match anywhere.
TEST_F(ItemFinderTest, MatchesWholeCharactersOnly) {
    const std::int32_t nKanji = Add(3, u"一両");
    CPasswordItem ascii = MakeItem(3, u"ascii");
    ascii.m_fields[0].m_strValue = u"x@ xa";
    const std::int32_t nAscii = Add(ascii);
    CPasswordItem mixed = MakeItem(3, u"mixed");
    mixed.m_strDescription = u"★一両x@";
    const std::int32_t nMixed = Add(mixed);
    const struct {
        const char16_t* m_pszQuery;
        Ids m_expected;
    } cases[] = {
        {u"x@", {nAscii, nMixed}}, {u"xA", {nAscii}},           {u"一", {nKanji, nMixed}},
        {u"両x", {nMixed}},        {u"一両", {nKanji, nMixed}}, {u"★一", {nMixed}},
    };
    for (const auto& test : cases) {
        CItemFinder finder;
        EXPECT_EQ(finder.Find(m_data, test.m_pszQuery), test.m_expected)
            << std::u16string_view(test.m_pszQuery).size() << " units";
    }
}

// A finder kept over changes to items (which it takes in one by one) answers as a fresh
// search does: items added, renamed (which moves them in the tree), moved, deleted, put
// under a group that is not shown, and changed in texts other than the name.
TEST_F(ItemFinderTest, ItemChangesMatchAFreshSearch) {
    for (int i = 0; i < 6; ++i) {
        Add(1 + i % 3, u"item " + std::u16string(1, static_cast<char16_t>(u'a' + i)));
    }
    AddGroup(4, 9, u"unreachable"); // its parent does not exist
    const std::vector<std::u16string> queries = {u"item", u"item c", u"ネット", u"メール i",
                                                 u"zeta", u"memo",   u"銀行 z"};
    CItemFinder finder;
    const auto check = [&](const char* pszStep) {
        for (const std::u16string& strQuery : queries) {
            EXPECT_EQ(finder.Find(m_data, strQuery), FindItems(m_data, strQuery))
                << pszStep << ", query of " << strQuery.size() << " units";
        }
    };
    check("built");
    const std::int32_t nFirst = m_data.GetItems()[0].m_nID;
    const std::int32_t nSecond = m_data.GetItems()[1].m_nID;
    const std::int32_t nThird = m_data.GetItems()[2].m_nID;
    CPasswordItem item = m_data.FindItem(nFirst);
    item.m_strName = u"zeta item"; // after the others of its level now
    ASSERT_TRUE(m_data.UpdateItem(nFirst, item));
    check("renamed");
    item.m_strName = u"aaa item"; // and before them
    ASSERT_TRUE(m_data.UpdateItem(nFirst, item));
    check("renamed again");
    Add(0, u"zeta at the top");
    Add(2, u"item 0");
    check("added");
    m_data.SetParent(nSecond, 3);
    check("moved");
    m_data.SetParent(nThird, -1);
    check("deleted");
    m_data.SetParent(nFirst, 4);
    check("moved out of sight");
    CPasswordItem memo = m_data.FindItem(nSecond);
    memo.m_fields[0].m_strLabel = u"memo";
    memo.m_fields[0].m_strValue = u"カタカナ";
    ASSERT_TRUE(m_data.UpdateItem(nSecond, memo));
    check("fields changed");
    m_data.SetParent(nFirst, 1);
    check("moved back");
}

// A finder built in slices, with the data set changed between two slices at any point of
// the build (items renamed, added, moved, deleted; a group renamed or added, which starts
// the build again), ends built for the data set as it is then, and answers as a fresh
// search does; so does a search in the middle of a build.
TEST_F(ItemFinderTest, BuiltInSlicesOverChanges) {
    for (int i = 0; i < 8; ++i) {
        Add(i % 4, u"item " + std::u16string(1, static_cast<char16_t>(u'a' + i)));
    }
    const std::vector<std::u16string> queries = {u"item", u"item c", u"ネット",
                                                 u"zeta", u"銀行 z", u"new"};
    const struct {
        const char* m_pszChange;
        std::function<void(CPasswordData&)> m_change;
    } changes[] = {
        {"none", [](CPasswordData&) {}},
        {"renamed",
         [](CPasswordData& data) {
             CPasswordItem item = data.FindItem(data.GetItems()[5].m_nID);
             item.m_strName = u"zeta";
             data.UpdateItem(item.m_nID, item);
         }},
        {"added",
         [](CPasswordData& data) {
             CPasswordItem item;
             item.m_nID = data.GetNewItemID();
             item.m_nGroupID = 2;
             item.m_strName = u"new zeta";
             data.AddItem(item);
         }},
        {"moved", [](CPasswordData& data) { data.SetParent(data.GetItems()[1].m_nID, 2); }},
        {"deleted", [](CPasswordData& data) { data.SetParent(data.GetItems()[6].m_nID, -1); }},
        {"group renamed",
         [](CPasswordData& data) {
             CPasswordGroup group = data.FindGroup(2);
             group.m_strName = u"Zeta";
             data.UpdateGroup(2, group);
         }},
        {"group added",
         [](CPasswordData& data) {
             CPasswordGroup group;
             group.m_nID = data.GetNewGroupID();
             group.m_nParentID = 3;
             group.m_strName = u"new";
             data.AddGroup(group);
             data.SetParent(data.GetItems()[0].m_nID, group.m_nID);
         }},
    };
    const CPasswordData original = m_data;
    for (const auto& change : changes) {
        for (std::size_t nAt = 0; nAt < 30; ++nAt) {
            SCOPED_TRACE(std::string(change.m_pszChange) + " after slice " + std::to_string(nAt));
            CPasswordData data = original;
            CItemFinder finder;
            std::size_t nSlices = 0;
            bool bDone = false;
            for (; nSlices < nAt && !bDone; ++nSlices) {
                bDone = finder.PrepareSome(data, 2);
            }
            const std::uint64_t nBefore = data.GetRevision();
            change.m_change(data);
            EXPECT_EQ(finder.IsPrepared(data), bDone && data.GetRevision() == nBefore);
            while (!finder.PrepareSome(data, 2)) {
                ASSERT_LT(++nSlices, 500u) << "the build never ends";
            }
            EXPECT_TRUE(finder.IsPrepared(data));
            for (const std::u16string& strQuery : queries) {
                EXPECT_EQ(finder.Find(data, strQuery), FindItems(data, strQuery))
                    << "query of " << strQuery.size() << " units";
            }
            // Searched in the middle of a build: the build is finished first.
            CItemFinder early;
            for (std::size_t i = 0; i < nAt / 2; ++i) {
                early.PrepareSome(data, 2);
            }
            EXPECT_EQ(early.Find(data, u"item"), FindItems(data, u"item"));
            EXPECT_TRUE(early.IsPrepared(data));
        }
    }
}

} // namespace

namespace {

// A finder keeps the hits of its last search only when they are few (an eighth of the
// items or less) and searches them again for a query that narrows it. A query that drops
// or replaces a word of the last one, or shortens one, does not narrow it: it answers as a
// fresh search does, with the hits the last search did not have. Many other items keep the
// hits few, so that the kept hits are the ones searched.
TEST_F(ItemFinderTest, QueryThatDropsAWordFindsWhatAFreshSearchFinds) {
    for (int i = 0; i < 80; ++i) {
        Add(3, u"filler " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                   std::u16string(1, static_cast<char16_t>(u'a' + i / 26)));
    }
    Add(1, u"red tea cup");
    Add(1, u"tea cup");
    Add(1, u"teapot");
    Add(2, u"red cup");
    Add(2, u"cup");
    Add(2, u"tea");
    const struct {
        const char* pszWhat;
        const char16_t* pszFirst;
        const char16_t* pszThen;
    } cases[] = {
        {"the last word dropped", u"tea cup", u"tea"},
        {"the first word dropped", u"tea cup", u"cup"},
        {"a middle word dropped", u"red tea cup", u"red cup"},
        {"two words dropped", u"red tea cup", u"cup"},
        {"a word replaced", u"red tea", u"cup tea"},
        {"a word shortened", u"teapot", u"tea"},
        {"the words swapped, one dropped", u"cup tea", u"tea"},
        {"the same word twice, then once less", u"tea tea cup", u"tea tea"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CItemFinder finder;
        const Ids first = finder.Find(m_data, c.pszFirst);
        ASSERT_EQ(first, FindItems(m_data, c.pszFirst));
        ASSERT_FALSE(first.empty());
        ASSERT_LE(first.size(), m_data.GetItems().size() / 8) << "kept for the next search";
        const Ids fresh = FindItems(m_data, c.pszThen);
        ASSERT_GT(fresh.size(), first.size()) << "the wider query finds more";
        EXPECT_EQ(finder.Find(m_data, c.pszThen), fresh);
    }
    // A query that does narrow the last one answers alike from the kept hits.
    CItemFinder finder;
    for (const char16_t* pszQuery : {u"cup", u"cup tea", u"cup tea red", u"cu", u"c"}) {
        EXPECT_EQ(finder.Find(m_data, pszQuery), FindItems(m_data, pszQuery))
            << std::u16string_view(pszQuery).size() << " units";
    }
}

} // namespace
