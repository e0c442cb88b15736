/*
 * Exercises the in-memory data set of groups and items: how ids are handed out, how records are
 * found, replaced, moved and detached, and how changes are tracked by revision. Small helpers
 * collect the names under a parent, once by the resumable walk and once by the ranges, so both can
 * be held against one expected list in list order. A parent id of 0 means the top level and -1
 * means detached, and a detached record stays in its list. The randomised test keeps plain vectors
 * beside the data set and takes the expected answers from linear scans of them. The later tests
 * use revisions taken before a change to ask what changed since.
 */
#include "storetesthelpers.h"

#include "store/passworddata.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

// All child group names of a parent, by the documented walk.
std::vector<std::u16string> WalkGroups(const CPasswordData& data, std::int32_t nParent) {
    std::vector<std::u16string> names;
    CPasswordData::Position pos;
    CPasswordGroup g;
    // A null position begins at the start of the list, and each match leaves the position behind
    // it. The walk can end in two ways: this call returns false when entries follow the last match
    // but none of them matches, and the position is null when the last match was also the last
    // entry.
    while (data.GetNextChildGroup(pos, nParent, g)) {
        names.push_back(g.m_strName);
        if (pos.IsNull()) {
            break;
        }
    }
    return names;
}

std::vector<std::u16string> WalkItems(const CPasswordData& data, std::int32_t nGroup) {
    std::vector<std::u16string> names;
    CPasswordData::Position pos;
    CPasswordItem i;
    // Has the same two ends as WalkGroups, and gives the names in list order rather than in the
    // order the items came into the group.
    while (data.GetNextGroupItem(pos, nGroup, i)) {
        names.push_back(i.m_strName);
        if (pos.IsNull()) {
            break;
        }
    }
    return names;
}

// The same through the ranges.
std::vector<std::u16string> RangeGroups(const CPasswordData& data, std::int32_t nParent) {
    std::vector<std::u16string> names;
    for (const CPasswordGroup& g : data.ChildGroups(nParent)) {
        names.push_back(g.m_strName);
    }
    return names;
}

std::vector<std::u16string> RangeItems(const CPasswordData& data, std::int32_t nGroup) {
    std::vector<std::u16string> names;
    for (const CItemView& i : data.GroupItems(nGroup)) {
        // The range hands out views, so the name is built here as a string of its own that
        // outlives the walk.
        names.emplace_back(i.m_strName);
    }
    return names;
}

} // namespace

TEST(PasswordData, ConstructionGivesHeaderDefaultsAndFirstIds) {
    const CPasswordData data;
    EXPECT_EQ(data.m_nHeaderValue, 100);
    EXPECT_EQ(data.m_nReserved, -1);
    // The creation time comes from the clock at construction, so it is compared with a margin of 5
    // seconds instead of exactly.
    EXPECT_NEAR(static_cast<double>(data.m_tCreated), static_cast<double>(std::time(nullptr)), 5);
    EXPECT_EQ(data.GetNewGroupID(), 1);
    EXPECT_EQ(data.GetNewItemID(), 1001);
}

TEST(PasswordData, NewIdsStayAboveDeletedRecords) {
    CPasswordData data;
    // The largest id is added in the middle, so the next id must come from the maximum (5 + 1 = 6)
    // and not from the last one added (3 + 1 = 4).
    for (int id : {1, 5, 3}) {
        ASSERT_TRUE(data.AddGroup(MakeGroup(id, 0, u"g")));
    }
    EXPECT_EQ(data.GetNewGroupID(), 6);
    // Detaching group 5 leaves its record in the list, so 5 still counts and its id is not handed
    // out again.
    data.SetParent(5, -1);
    EXPECT_EQ(data.GetNewGroupID(), 6);

    // Again the larger id comes first: 1002 added after 1007 must not pull the next id below 1008.
    data.AddItem(MakeItem(1007, 1, u"i"));
    data.AddItem(MakeItem(1002, 1, u"j"));
    EXPECT_EQ(data.GetNewItemID(), 1008);
}

TEST(PasswordData, UpdateThatLowersTheLargestIdLowersTheNextId) {
    CPasswordData data;
    data.AddItem(MakeItem(1001, 0, u"a"));
    data.AddItem(MakeItem(1050, 0, u"b"));
    ASSERT_EQ(data.GetNewItemID(), 1051);
    // An update may change the id itself. Once 1050 has become 1002, the ids left are 1001 and
    // 1002, so the next is 1003; a maximum that could only rise would still give 1051. The old id
    // must also stop being found.
    ASSERT_TRUE(data.UpdateItem(1050, MakeItem(1002, 0, u"b")));
    EXPECT_EQ(data.GetNewItemID(), 1003);
    EXPECT_EQ(data.FindItem(1002).m_strName, u"b");
    EXPECT_EQ(data.FindItem(1050), CPasswordItem());
}

TEST(PasswordData, GroupIdSpaceEndsAtOneThousand) {
    CPasswordData data;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(data.AddGroup(MakeGroup(data.GetNewGroupID(), 0, u"g")));
    }
    // With ids 1 to 1000 taken, the next id is still reported as 1001, and it is AddGroup that
    // refuses it. A caller therefore has to check the result of the add, not the id.
    EXPECT_EQ(data.GetNewGroupID(), 1001);
    EXPECT_FALSE(data.AddGroup(MakeGroup(data.GetNewGroupID(), 0, u"one too many")));
    EXPECT_EQ(data.GetGroups().size(), 1000u);
    EXPECT_FALSE(data.AddGroup(MakeGroup(0, 0, u"id 0 is the top level")));
}

TEST(PasswordData, FindAbsentGivesDefaultRecords) {
    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u"g"));
    // A lookup that finds nothing reports no error; the default record is the only sign. The
    // updates below do report it, by returning false, and add nothing.
    EXPECT_EQ(data.FindGroup(2), CPasswordGroup());
    EXPECT_EQ(data.FindItem(1001), CPasswordItem());
    EXPECT_FALSE(data.UpdateItem(1001, MakeItem(1001, 1, u"x")));
    EXPECT_FALSE(data.UpdateGroup(7, MakeGroup(7, 0, u"x")));
    data.SetParent(9, 0); // absent: nothing happens
    EXPECT_TRUE(data.GetItems().empty());
    EXPECT_EQ(data.FindGroup(1).m_nParentID, 0);
}

TEST(PasswordData, DuplicateIdsFindTheLastAndUpdateAll) {
    CPasswordData data;
    data.AddGroup(MakeGroup(4, 0, u"first"));
    data.AddGroup(MakeGroup(2, 0, u"other"));
    data.AddGroup(MakeGroup(4, 0, u"second"));
    EXPECT_EQ(data.FindGroup(4).m_strName, u"second");

    // The update reaches both records with id 4, at positions 0 and 2, and moves both under group
    // 2. Changing only the one that FindGroup returns would leave "first" at the top level.
    EXPECT_TRUE(data.UpdateGroup(4, MakeGroup(4, 2, u"both")));
    EXPECT_EQ(data.GetGroups()[0].m_strName, u"both");
    EXPECT_EQ(data.GetGroups()[2].m_strName, u"both");
    EXPECT_EQ(WalkGroups(data, 2), (std::vector<std::u16string>{u"both", u"both"}));
}

TEST(PasswordData, SetParentMovesAndDeletesSubtrees) {
    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u"A"));
    data.AddGroup(MakeGroup(2, 0, u"B"));
    data.AddGroup(MakeGroup(3, 1, u"C"));
    data.AddItem(MakeItem(1001, 2, u"x"));
    data.AddItem(MakeItem(1002, 3, u"y"));

    // SetParent takes groups and items alike and tells them apart by id: 1001 lies above the group
    // range, so this moves an item. It is listed before "y" although it came later, because the
    // list order decides.
    data.SetParent(1001, 3);
    EXPECT_EQ(WalkItems(data, 3), (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_TRUE(WalkItems(data, 2).empty());

    data.SetParent(3, 0);
    EXPECT_EQ(WalkGroups(data, 0), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_TRUE(WalkGroups(data, 1).empty());

    // Deleting is only a change of parent to -1: the group leaves the walk of the top level, while
    // the list keeps its three records.
    data.SetParent(3, -1);
    EXPECT_EQ(WalkGroups(data, 0), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_EQ(data.GetGroups().size(), 3u);
    EXPECT_EQ(data.FindGroup(3).m_nParentID, -1);
    // Its items keep their group: they leave the tree with it.
    EXPECT_EQ(data.FindItem(1002).m_nGroupID, 3);
}

TEST(PasswordData, WalkEndsWhenTheMatchWasTheLastEntry) {
    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u"A"));
    data.AddGroup(MakeGroup(2, 0, u"B"));
    data.AddGroup(MakeGroup(3, 1, u"last"));

    CPasswordData::Position pos;
    CPasswordGroup g;
    // The only child of group 1 is at the last position of the list, so this one call both finds
    // it and ends the walk.
    ASSERT_TRUE(data.GetNextChildGroup(pos, 1, g));
    EXPECT_EQ(g.m_strName, u"last");
    EXPECT_TRUE(pos.IsNull());
    // A null position starts over, which is why walks stop at a null position.
    ASSERT_TRUE(data.GetNextChildGroup(pos, 1, g));
    EXPECT_EQ(g.m_nID, 3);
}

TEST(PasswordData, WalkFindsEmptyNamesAndWhatFollowsThem) {
    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u""));
    data.AddGroup(MakeGroup(2, 0, u"after"));
    // An empty name is an ordinary match. The end of a walk has to be read from the return value
    // and the position, not from a record that looks empty.
    EXPECT_EQ(WalkGroups(data, 0), (std::vector<std::u16string>{u"", u"after"}));
}

TEST(PasswordData, WalkWithoutMatchesReturnsNotFoundAndDefaultRecord) {
    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u"A"));
    data.AddItem(MakeItem(1001, 0, u"top"));
    CPasswordData::Position pos;
    // The record starts with other content to show that a failed walk resets it to the default
    // instead of leaving the caller's old values in place.
    CPasswordItem item = MakeItem(5, 5, u"stale");
    EXPECT_FALSE(data.GetNextGroupItem(pos, 1, item));
    EXPECT_TRUE(pos.IsNull());
    EXPECT_EQ(item, CPasswordItem());
}

// The indexes must give exactly what scanning the lists gives, whatever sequence of
// operations came before. A plain model is driven with random operations alongside.
TEST(PasswordData, IndexedResultsMatchListScansUnderRandomOperations) {
    // The fixed seed makes a failing step come up again on the next run with the same library.
    std::mt19937 rng(12345);
    CPasswordData data;
    std::vector<CPasswordGroup> groups;
    std::vector<CPasswordItem> items;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Ids in a small range collide often; some far away test the sparse part of the index.
    auto someGroupId = [&]() { return pick(0, 9) == 0 ? pick(-3, 1000) : pick(-1, 12); };
    // Nine picks in ten fall on 30 neighbouring ids, so duplicates and hits are common; the tenth
    // may lie anywhere up to 2000000.
    auto someItemId = [&]() { return pick(0, 9) == 0 ? pick(1001, 2000000) : pick(1001, 1030); };

    for (int step = 0; step < 4000; ++step) {
        // Values 0 to 4 change the data, while 5 and 6 both end in the comparison branch, so about
        // two steps in seven check the state reached so far.
        const int op = pick(0, 6);
        if (op == 0) {
            CPasswordGroup g = MakeGroup(pick(1, 15), someGroupId(),
                                         u"g" + std::u16string(1, char16_t(u'a' + step % 26)));
            // The model takes the group only if the data set did, which keeps the two lists the
            // same length and in the same order.
            if (data.AddGroup(g)) {
                groups.push_back(g);
            }
        } else if (op == 1) {
            CPasswordItem i = MakeItem(someItemId(), someGroupId(),
                                       u"i" + std::u16string(1, char16_t(u'a' + step % 26)));
            data.AddItem(i);
            items.push_back(i);
        } else if (op == 2) {
            const int id = pick(1, 15);
            // The new id is drawn separately from the one searched for, so an update often renames
            // records, sometimes onto an id already in use. The index must then drop the old id
            // and merge with the new one.
            CPasswordGroup g = MakeGroup(pick(1, 15), someGroupId(), u"u");
            bool bAny = false;
            for (auto& x : groups) {
                if (x.m_nID == id) {
                    x = g;
                    bAny = true;
                }
            }
            // The result must be true exactly when at least one record had the id, however many
            // there were.
            EXPECT_EQ(data.UpdateGroup(id, g), bAny);
        } else if (op == 3) {
            const int id = someItemId();
            CPasswordItem i = MakeItem(someItemId(), someGroupId(), u"v");
            bool bAny = false;
            for (auto& x : items) {
                if (x.m_nID == id) {
                    x = i;
                    bAny = true;
                }
            }
            EXPECT_EQ(data.UpdateItem(id, i), bAny);
        } else if (op == 4) {
            // The parent is not checked against the groups present: it may be missing, negative or
            // the group itself. The model stores it as given, and the data set must do the same.
            const int id = pick(0, 1) ? pick(1, 15) : someItemId();
            const int parent = someGroupId();
            // The model splits at 1000 as SetParent does, so an id moves records in just one of
            // the two lists.
            if (id <= 1000) {
                for (auto& x : groups) {
                    if (x.m_nID == id) {
                        x.m_nParentID = parent;
                    }
                }
            } else {
                for (auto& x : items) {
                    if (x.m_nID == id) {
                        x.m_nGroupID = parent;
                    }
                }
            }
            data.SetParent(id, parent);
        } else {
            // Compare lookups, id allocation and walks with the model.
            const int gid = pick(1, 15);
            // Each match overwrites the one before, so the last duplicate wins, and without a
            // match the default record remains, as in the lookups.
            CPasswordGroup want;
            for (auto& x : groups) {
                if (x.m_nID == gid) {
                    want = x;
                }
            }
            ASSERT_EQ(data.FindGroup(gid), want);
            const int iid = someItemId();
            CPasswordItem wantItem;
            for (auto& x : items) {
                if (x.m_nID == iid) {
                    wantItem = x;
                }
            }
            ASSERT_EQ(data.FindItem(iid), wantItem);

            // These starting values are the answers for empty lists. Detached records are scanned
            // too, so their ids stay reserved.
            int nNextGroup = 1, nNextItem = 1001;
            for (auto& x : groups) {
                nNextGroup = std::max(nNextGroup, x.m_nID + 1);
            }
            for (auto& x : items) {
                nNextItem = std::max(nNextItem, x.m_nID + 1);
            }
            ASSERT_EQ(data.GetNewGroupID(), nNextGroup);
            ASSERT_EQ(data.GetNewItemID(), nNextItem);

            const int parent = someGroupId();
            std::vector<std::u16string> wantGroups, wantItems;
            for (auto& x : groups) {
                if (x.m_nParentID == parent) {
                    wantGroups.push_back(x.m_strName);
                }
            }
            for (auto& x : items) {
                if (x.m_nGroupID == parent) {
                    wantItems.push_back(x.m_strName);
                }
            }
            // Whole vectors are compared, so the order and the repeats of duplicates count as well
            // as the names. The walk and the range are each checked against the model, which shows
            // which of them went wrong.
            ASSERT_EQ(WalkGroups(data, parent), wantGroups)
                << "parent " << parent << " step " << step;
            ASSERT_EQ(WalkItems(data, parent), wantItems) << "group " << parent << " step " << step;
            ASSERT_EQ(RangeGroups(data, parent), wantGroups)
                << "parent " << parent << " step " << step;
            ASSERT_EQ(RangeItems(data, parent), wantItems)
                << "group " << parent << " step " << step;
        }
    }
    // At the end the full lists are compared position by position, which also covers records that
    // no lookup or walk happened to reach.
    ASSERT_EQ(data.GetGroups().size(), groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(data.GetGroups()[i], groups[i]);
    }
    ASSERT_EQ(data.GetItems().size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The list gives out views of its items, so ToItem builds a full record to compare with
        // the model's.
        EXPECT_EQ(data.GetItems()[i].ToItem(), items[i]);
    }
}

// The id index keeps ids near the ones it has in a vector and ids far from them aside:
// ids that lie far apart, added in any order, are all found as the vector grows towards
// them, and again once the ids between them are filled.
TEST(PasswordData, IdsFarApartAreFoundAsTheIndexGrowsAndFills) {
    CPasswordData data;
    std::vector<int> ids;
    // Each item is named after its id, so a lookup that lands on the wrong position shows up in
    // the name too.
    auto name = [](int nID) {
        const std::string str = std::to_string(nID);
        return std::u16string(str.begin(), str.end());
    };
    // A failed ASSERT inside a lambda leaves only the lambda, so the test goes on with the next
    // step after reporting it.
    auto expectAllFound = [&](const char* pszWhen) {
        for (const int nID : ids) {
            const CPasswordItem item = data.FindItem(nID);
            ASSERT_EQ(item.m_nID, nID) << pszWhen;
            ASSERT_EQ(item.m_strName, name(nID)) << pszWhen;
        }
    };
    // 9000 lies beyond the vector's reach from 1001, 5000 within it; 9001 then brings
    // 9000 within reach. 20000 and 30000 are more than 4096 beyond anything before them.
    const std::vector<int> far = {1001, 9000, 5000, 9001, 30000, 20000, 14000};
    // The gaps to the largest nearer id show the cases: 5000 - 1001 = 3999 and 9001 - 5000 = 4001
    // are under 4096, while 9000 - 1001 = 7999 and 30000 - 9001 = 20999 are over it. Checking
    // after each add catches an id lost while the index is being extended.
    for (const int nID : far) {
        data.AddItem(MakeItem(nID, 0, name(nID)));
        ids.push_back(nID);
        expectAllFound("while adding far ids");
    }
    for (int nID = 1002; nID < 30000; ++nID) {
        // The far ids are already present; adding them again would make duplicates and hide
        // whether the first record is still found.
        if (std::find(far.begin(), far.end(), nID) == far.end()) {
            data.AddItem(MakeItem(nID, 0, name(nID)));
            ids.push_back(nID);
        }
    }
    expectAllFound("after filling");
    EXPECT_EQ(data.FindItem(30001), CPasswordItem());
    EXPECT_EQ(data.GetNewItemID(), 30001);
}

TEST(PasswordData, RangesOfAGroupWithoutChildrenAreEmpty) {
    const CPasswordData empty;
    // The two ends come from separate calls, so iterators of different range objects over the same
    // parent must compare equal.
    EXPECT_TRUE(empty.ChildGroups(0).begin() == empty.ChildGroups(0).end());
    EXPECT_TRUE(empty.GroupItems(0).begin() == empty.GroupItems(0).end());

    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u"A"));
    data.AddItem(MakeItem(1001, 0, u"top"));
    struct SCase {
        const char* m_szName;
        std::int32_t m_nParent;
    } cases[] = {{"group without children", 1}, {"no such group", 7}, {"detached", -1}};
    for (const SCase& c : cases) {
        EXPECT_TRUE(RangeGroups(data, c.m_nParent).empty()) << c.m_szName;
        EXPECT_TRUE(RangeItems(data, c.m_nParent).empty()) << c.m_szName;
    }
}

// Where the resumable walk's caller must stop at a null position, the range stops by
// itself: a child that is the last entry of the list is visited once.
TEST(PasswordData, RangeEndsAfterTheLastEntryOfTheList) {
    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u"A"));
    data.AddGroup(MakeGroup(2, 1, u"last"));
    data.AddItem(MakeItem(1001, 0, u"other"));
    data.AddItem(MakeItem(1002, 1, u"last item"));
    int nGroups = 0;
    // The count of 5 only bounds the loop: a range that started over at the end would then fail
    // the check below instead of running forever.
    for (auto it = data.ChildGroups(1).begin(); it != data.ChildGroups(1).end() && nGroups < 5;
         ++it) {
        EXPECT_EQ(it->m_nID, 2);
        ++nGroups;
    }
    EXPECT_EQ(nGroups, 1);
    int nItems = 0;
    for (auto it = data.GroupItems(1).begin(); it != data.GroupItems(1).end() && nItems < 5; ++it) {
        EXPECT_EQ(it->m_nID, 1002);
        ++nItems;
    }
    EXPECT_EQ(nItems, 1);
}

// Moved and detached records are found by their parent or group id alone, as the walk
// finds them: detached ones leave their old parent's range and show under -1.
TEST(PasswordData, RangesFollowMovesAndDetachingAsTheWalkDoes) {
    CPasswordData data;
    // Group 1 is at the top level with groups 2 to 5 inside it, and the five items are all in
    // group 1.
    for (std::int32_t n = 1; n <= 5; ++n) {
        data.AddGroup(MakeGroup(n, n == 1 ? 0 : 1, u"g" + std::u16string(1, char16_t(u'0' + n))));
        data.AddItem(MakeItem(1000 + n, 1, u"i" + std::u16string(1, char16_t(u'0' + n))));
    }
    data.SetParent(3, -1);
    data.SetParent(1004, -1);
    data.SetParent(5, 0);
    data.SetParent(1002, 0);
    for (std::int32_t nParent : {-1, 0, 1, 3}) {
        EXPECT_EQ(RangeGroups(data, nParent), WalkGroups(data, nParent)) << "parent " << nParent;
        EXPECT_EQ(RangeItems(data, nParent), WalkItems(data, nParent)) << "group " << nParent;
    }
    // Of the children 2 to 5, group 3 was detached and group 5 went to the top level, which leaves
    // g2 and g4. The items lose 1002 and 1004 in the same way.
    EXPECT_EQ(RangeGroups(data, 1), (std::vector<std::u16string>{u"g2", u"g4"}));
    EXPECT_EQ(RangeItems(data, 1), (std::vector<std::u16string>{u"i1", u"i3", u"i5"}));
    EXPECT_EQ(RangeGroups(data, -1), (std::vector<std::u16string>{u"g3"}));
    EXPECT_EQ(RangeItems(data, 0), (std::vector<std::u16string>{u"i2"}));
}

TEST(PasswordData, RangesHandOutTheDataSetsOwnRecords) {
    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u"A"));
    data.AddItem(MakeItem(1001, 1, u"x"));
    // The addresses are compared, not the contents, so a range that handed out copies would fail
    // here.
    EXPECT_EQ(&*data.ChildGroups(0).begin(), &data.GetGroups()[0]);
    // Items come as views of the data set's own record: the name is read in place.
    EXPECT_EQ(data.GroupItems(1).begin()->m_strName.data(), data.GetItems()[0].m_strName.data());
}

// Every change gives the data set a new revision, and only a change does; a copy keeps its
// source's until one of them changes, and then the two differ.
TEST(PasswordData, RevisionChangesWithEveryChange) {
    CPasswordData data;
    CPasswordGroup group;
    group.m_nID = 1;
    group.m_strName = u"g";
    CPasswordItem item;
    item.m_nID = CPasswordData::kFirstItemID;
    item.m_nGroupID = 1;
    item.m_strName = u"i";
    struct SChange {
        const char* m_pszWhat;
        std::function<void()> m_fnChange;
    };
    // The order matters, since the updates and moves need the records added first. Both updates
    // write back a record equal to the stored one, and that still counts as a change.
    const SChange changes[] = {
        {"AddGroup", [&] { data.AddGroup(group); }},
        {"AddItem", [&] { data.AddItem(item); }},
        {"UpdateGroup", [&] { data.UpdateGroup(1, group); }},
        {"UpdateItem", [&] { data.UpdateItem(item.m_nID, item); }},
        {"SetParent of an item", [&] { data.SetParent(item.m_nID, -1); }},
        {"SetParent of a group", [&] { data.SetParent(1, -1); }},
    };
    for (const SChange& change : changes) {
        const std::uint64_t nBefore = data.GetRevision();
        data.FindItem(item.m_nID); // reading changes nothing
        data.GetItems();
        EXPECT_EQ(data.GetRevision(), nBefore) << change.m_pszWhat;
        change.m_fnChange();
        EXPECT_NE(data.GetRevision(), nBefore) << change.m_pszWhat;
    }
    CPasswordData copy = data;
    EXPECT_EQ(copy.GetRevision(), data.GetRevision());
    // Both sets get the same change from the same revision and still end up apart, so revisions
    // are not a count kept per data set. Two new, empty sets differ for the same reason.
    copy.AddItem(item);
    data.AddItem(item);
    EXPECT_NE(copy.GetRevision(), data.GetRevision());
    EXPECT_NE(CPasswordData().GetRevision(), CPasswordData().GetRevision());
}

// The log of item changes: which items changed since a revision, and no answer where it
// cannot be told (groups changed, a revision of before a copy, too many changes).
TEST(PasswordData, ItemChangesSinceARevision) {
    using Positions = std::vector<std::size_t>;
    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u"A"));
    data.AddItem(MakeItem(1001, 1, u"x"));
    data.AddItem(MakeItem(1002, 1, u"y"));
    const std::uint64_t nStart = data.GetRevision();
    // The leftover 99 shows that the call replaces the content of the vector instead of adding to
    // it.
    Positions changed{99};
    EXPECT_TRUE(data.GetItemChangesSince(nStart, changed));
    EXPECT_EQ(changed, Positions{});
    data.UpdateItem(1002, MakeItem(1002, 1, u"y2"));
    const std::uint64_t nMiddle = data.GetRevision();
    data.AddItem(MakeItem(1003, 1, u"z"));
    data.SetParent(1002, -1);
    data.SetParent(1001, 0);
    EXPECT_TRUE(data.GetItemChangesSince(nStart, changed));
    // The answer holds positions in the item list, not ids, in rising order and without repeats:
    // 1002 changed twice but position 1 appears once.
    EXPECT_EQ(changed, (Positions{0, 1, 2}));
    EXPECT_TRUE(data.GetItemChangesSince(nMiddle, changed));
    EXPECT_EQ(changed, (Positions{0, 1, 2}));
    EXPECT_TRUE(data.GetItemChangesSince(data.GetRevision(), changed));
    EXPECT_EQ(changed, Positions{});

    // A copy knows its changes from the revision it was copied at on.
    CPasswordData copy = data;
    const std::uint64_t nCopied = copy.GetRevision();
    copy.UpdateItem(1003, MakeItem(1003, 1, u"z2"));
    EXPECT_TRUE(copy.GetItemChangesSince(nCopied, changed));
    EXPECT_EQ(changed, Positions{2});
    // The copy's log starts at the copying, so a revision its source could still answer for is
    // refused here.
    EXPECT_FALSE(copy.GetItemChangesSince(nStart, changed));
    copy = CPasswordData();
    EXPECT_FALSE(copy.GetItemChangesSince(nCopied, changed));

    // A change to the groups ends the log.
    const std::uint64_t nBeforeGroups = data.GetRevision();
    data.UpdateGroup(1, MakeGroup(1, 0, u"B"));
    EXPECT_FALSE(data.GetItemChangesSince(nBeforeGroups, changed));
    const std::uint64_t nAfterGroups = data.GetRevision();
    // The log begins again after the group change, so a revision taken after that change can be
    // answered, and item 1001 is at position 0.
    data.UpdateItem(1001, MakeItem(1001, 1, u"x2"));
    EXPECT_TRUE(data.GetItemChangesSince(nAfterGroups, changed));
    EXPECT_EQ(changed, Positions{0});

    // So do too many item changes.
    for (int i = 0; i < 5000; ++i) {
        // One and the same item changes each time, so it is the number of changes that exhausts
        // the log, not the number of items touched.
        data.UpdateItem(1001, MakeItem(1001, 1, u"x"));
    }
    EXPECT_FALSE(data.GetItemChangesSince(nAfterGroups, changed));
}
