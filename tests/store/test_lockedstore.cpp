// A sealed store while its window is locked: the data set and the key are wiped and the
// store is held sealed in memory; only its own master key reads it back, and a save
// meanwhile writes the store as it was at the lock. A plain store does not lock this way.
#include "sealedtesthelpers.h"
#include "storetesthelpers.h"

#include "seal/sealedheader.h"
#include "store/passwordfile.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using EOpen = CPasswordFile::EOpen;

constexpr std::u16string_view kKey = u"locking key \u3042";

// Two groups, one nested, and items with a protected value, over several chunks once sealed.
CPasswordData LockedTestStore() {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    const int nTop = AddGroup(data, u"Top");
    const int nSub = AddGroup(data, u"Sub", nTop);
    for (int i = 0; i < 300; ++i) {
        AddItem(data, i % 2 ? nTop : nSub, u"item " + std::u16string(1, char16_t(0x4E00 + i)),
                [&](CPasswordItem& item) {
                    item.m_strDescription = std::u16string(300, char16_t(u'a' + i % 26));
                    item.m_fields[0].m_bProtected = 1;
                    item.m_fields[0].m_strValue = u"0a1b2c";
                    item.m_fields[0].m_strType = u"(ULN)";
                });
    }
    return data;
}

class LockedStore : public ::testing::Test {
protected:
    // The store sealed at m_path and opened with its key in m_file.
    void OpenSealed(const CPasswordData& data) {
        {
            CPasswordFile file;
            file.m_strPath = m_path.string();
            file.m_data = data;
            ASSERT_TRUE(file.EnableSealing(kKey, CheapSealParams()));
            ASSERT_TRUE(file.Save());
        }
        fs::remove(m_path.string() + ".bak");
        m_file.m_strPath = m_path.string();
        ASSERT_FALSE(m_file.Load());
        ASSERT_EQ(m_file.OpenSealed(kKey), EOpen::Opened);
    }

    CTempDir m_dir;
    fs::path m_path = m_dir.Path() / "default.dat";
    CPasswordFile m_file;
};

} // namespace

TEST_F(LockedStore, LockWipesTheDataAndKeyAndOnlyItsKeyReadsThemBack) {
    CPasswordData data = LockedTestStore();
    const Bytes plain = WriteToBytes(data);
    ASSERT_GT(plain.size(), 2u * 65536);
    OpenSealed(data);
    const CSealParams params = m_file.GetSealKey()->GetParams();

    ASSERT_TRUE(m_file.LockSealed());
    EXPECT_TRUE(m_file.IsLockedSealed());
    EXPECT_TRUE(m_file.IsSealed()); // a save while locked still seals
    EXPECT_EQ(m_file.GetSealKey(), nullptr);
    EXPECT_TRUE(m_file.m_data.GetGroups().empty());
    EXPECT_EQ(m_file.m_data.GetItems().size(), 0u);
    EXPECT_FALSE(m_file.LockSealed()); // once is enough

    // A wrong key, again and again: still locked, nothing read.
    for (const std::u16string_view strWrong : {u"locking key", u"Locking key \u3042"}) {
        EXPECT_EQ(m_file.UnlockSealed(strWrong), EOpen::WrongKey);
        EXPECT_TRUE(m_file.IsLockedSealed());
        EXPECT_TRUE(m_file.m_data.GetGroups().empty());
    }
    ASSERT_EQ(m_file.UnlockSealed(kKey), EOpen::Opened);
    EXPECT_FALSE(m_file.IsLockedSealed());
    EXPECT_EQ(WriteToBytes(m_file.m_data), plain);
    ASSERT_NE(m_file.GetSealKey(), nullptr);
    EXPECT_TRUE(m_file.GetSealKey()->GetParams() == params); // the same salt and limits
    EXPECT_EQ(m_file.UnlockSealed(kKey), EOpen::Failed);     // nothing is locked now

    // The key taken back saves as before.
    ASSERT_TRUE(m_file.Save());
    EXPECT_EQ(UnsealBytes(ReadFile(m_path), kKey), plain);
}

TEST_F(LockedStore, SaveWhileLockedWritesTheStoreAsItWasAtTheLock) {
    OpenSealed(LockedTestStore());
    AddItem(m_file.m_data, 1, u"added before the lock");
    const Bytes atLock = WriteToBytes(m_file.m_data);
    ASSERT_TRUE(m_file.LockSealed());

    ASSERT_TRUE(m_file.Save()) << m_file.GetLastFailure().Describe();
    const Bytes saved = ReadFile(m_path);
    EXPECT_TRUE(CSealedHeader::IsSealed(saved.data(), saved.size()));
    EXPECT_EQ(UnsealBytes(saved, kKey), atLock);
    // The replaced store is the backup, sealed as it was.
    EXPECT_FALSE(UnsealBytes(ReadFile(m_path.string() + ".bak"), kKey).empty());
    // Still locked, and a second save writes the same store again.
    EXPECT_TRUE(m_file.IsLockedSealed());
    ASSERT_TRUE(m_file.Save());
    EXPECT_EQ(UnsealBytes(ReadFile(m_path), kKey), atLock);
}

TEST_F(LockedStore, PlainStoreDoesNotLockAndALoadForgetsTheLock) {
    CPasswordData data = LockedTestStore();
    WriteFile(m_path, WriteToBytes(data));
    CPasswordFile plain;
    plain.m_strPath = m_path.string();
    ASSERT_TRUE(plain.Load());
    EXPECT_FALSE(plain.LockSealed());
    EXPECT_FALSE(plain.IsLockedSealed());
    EXPECT_EQ(WriteToBytes(plain.m_data), WriteToBytes(data));

    OpenSealed(data);
    ASSERT_TRUE(m_file.LockSealed());
    EXPECT_FALSE(m_file.Load()); // the sealed file again, waiting for its key
    EXPECT_FALSE(m_file.IsLockedSealed());
    EXPECT_TRUE(m_file.IsKeyNeeded());
    EXPECT_EQ(m_file.OpenSealed(kKey), EOpen::Opened);
}

TEST(PasswordDataWipe, ZeroesAndEmptiesLikeANewDataSet) {
    CPasswordData data = LockedTestStore();
    data.Wipe();
    EXPECT_TRUE(data.GetGroups().empty());
    EXPECT_EQ(data.GetItems().size(), 0u);
    EXPECT_EQ(data.GetNewGroupID(), CPasswordData().GetNewGroupID());
    EXPECT_EQ(data.GetNewItemID(), CPasswordData().GetNewItemID());
    EXPECT_EQ(WriteToBytes(data), WriteToBytes(*std::make_unique<CPasswordData>()));
}
