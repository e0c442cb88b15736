// A mirror of a data set kept apart (the journal's, on its own thread) and brought up to
// date with TakeChangesSince / ApplyChanges must equal the data set after any change: items
// added, updated, moved, deleted, groups added, renamed, moved, deleted, header values.
#include "store/passworddata.h"

#include "storetesthelpers.h"
#include "support/storebuilders.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

CPasswordData Base() {
    CPasswordData data;
    const int nBank = AddGroup(data, u"Bank");
    const int nMail = AddGroup(data, u"Mail", nBank);
    for (int i = 0; i < 20; ++i) {
        AddItem(data, i % 2 ? nBank : nMail, u"item" + std::u16string(1, char16_t(u'a' + i)));
    }
    return data;
}

// Changes the data set, then checks that the mirror follows it, change after change.
TEST(MirrorChanges, AMirrorFollowsEveryKindOfChange) {
    struct SCase {
        const char* m_pszName;
        std::function<void(CPasswordData&)> m_change;
    };
    const SCase cases[] = {
        {"an item updated",
         [](CPasswordData& d) {
             CPasswordItem item = d.FindItem(1003);
             item.m_fields[0].m_strValue = u"new password";
             d.UpdateItem(1003, item);
         }},
        {"an item added", [](CPasswordData& d) { AddItem(d, 1, u"added"); }},
        {"an item moved", [](CPasswordData& d) { d.SetParent(1004, 2); }},
        {"an item deleted", [](CPasswordData& d) { d.SetParent(1005, -1); }},
        {"a group renamed", [](CPasswordData& d) { d.UpdateGroup(2, MakeGroup(2, 1, u"Post")); }},
        {"a group added, an item in it",
         [](CPasswordData& d) { AddItem(d, AddGroup(d, u"New"), u"in new"); }},
        {"a group moved to the top", [](CPasswordData& d) { d.SetParent(2, 0); }},
        {"an item changed after a group change",
         [](CPasswordData& d) {
             d.UpdateGroup(1, MakeGroup(1, 0, u"Bank2"));
             CPasswordItem item = d.FindItem(1006);
             item.m_strName = u"renamed";
             d.UpdateItem(1006, item);
         }},
        {"a group deleted", [](CPasswordData& d) { d.SetParent(2, -1); }},
        {"header values", [](CPasswordData& d) { d.m_tCreated = 42; }},
        {"an item's id lowered",
         [](CPasswordData& d) {
             CPasswordItem item = d.FindItem(1010);
             item.m_nID = 1001;
             d.UpdateItem(1010, item);
         }},
    };
    CPasswordData data = Base();
    // A store as read: the mirror is a copy of what was read.
    Bytes bytes = WriteToBytes(data);
    CPasswordData read;
    ReadFromBytes(read, bytes);
    CPasswordData mirror = read;
    std::uint64_t nSince = read.GetRevision();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        c.m_change(read);
        CPasswordData::SChanges changes;
        ASSERT_TRUE(read.TakeChangesSince(nSince, changes));
        nSince = read.GetRevision();
        mirror.ApplyChanges(std::move(changes));
        EXPECT_EQ(WriteToBytes(mirror), WriteToBytes(read));
        // The mirror answers as the data set does, new ids included.
        EXPECT_EQ(mirror.GetNewItemID(), read.GetNewItemID());
        EXPECT_EQ(mirror.GetNewGroupID(), read.GetNewGroupID());
        EXPECT_EQ(mirror.FindItem(1001).m_strName, read.FindItem(1001).m_strName);
    }
}

TEST(MirrorChanges, OnlyTheChangedItemsAreGatheredAndAnUnknownStartIsRefused) {
    const CPasswordData older = Base(); // its revisions come before the read's
    CPasswordData data;
    ReadFromBytes(data, WriteToBytes(*std::make_unique<CPasswordData>(Base())));
    const std::uint64_t nStart = data.GetRevision();
    CPasswordItem item = data.FindItem(1002);
    item.m_strName = u"x";
    data.UpdateItem(1002, item);
    data.UpdateGroup(1, MakeGroup(1, 0, u"Bank2"));
    CPasswordData::SChanges changes;
    ASSERT_TRUE(data.TakeChangesSince(nStart, changes));
    ASSERT_EQ(changes.m_items.size(), 1U);
    EXPECT_EQ(changes.m_items[0].first, 1U);
    EXPECT_EQ(changes.m_groups.size(), 2U);

    // A revision from before the read, and too many changes.
    EXPECT_FALSE(data.TakeChangesSince(older.GetRevision(), changes));
    const std::uint64_t nBefore = data.GetRevision();
    for (int i = 0; i < 5000; ++i) {
        AddItem(data, 1, u"many");
    }
    EXPECT_FALSE(data.TakeChangesSince(nBefore, changes));
    // Each call begins the log again: a long session's changes never fill it.
    std::uint64_t nSince = data.GetRevision();
    for (int i = 0; i < 5000; ++i) {
        AddItem(data, 1, u"one more");
        ASSERT_TRUE(data.TakeChangesSince(nSince, changes)) << i;
        ASSERT_EQ(changes.m_items.size(), 1U);
        nSince = data.GetRevision();
    }
}

} // namespace
