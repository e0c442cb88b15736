// The session journal: its name, its write and read (plain and sealed), what a damaged or
// foreign journal reads as, and the copies it leaves when it is not restored.
#include "store/sessionjournal.h"

#include "seal/sealkey.h"
#include "sealedtesthelpers.h"
#include "store/storearchive.h"
#include "support/faultyfilecalls.h"
#include "support/filemode.h"
#include "support/storebuilders.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes a copy because Serialize runs on a non-const object, so tests can pass const data sets and
// keep them unchanged. The tests compare data sets by these bytes: two sets count as equal when
// they serialize alike.
std::vector<std::uint8_t> StoreBytes(CPasswordData data) {
    std::vector<std::uint8_t> bytes;
    CStoreArchive ar(bytes);
    data.Serialize(ar);
    // Closed before the return, since the archive's destructor runs only after the result has been
    // taken from the vector.
    ar.Close();
    return bytes;
}

// A file that cannot be opened gives an empty vector, not an error: an iterator on a failed stream
// equals the end iterator at once.
std::vector<std::uint8_t> FileBytes(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates and rewrites the file in place. An empty vector leaves an empty file, which is how the
// "empty" damage case is made.
void PutFileBytes(const std::string& strPath, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The sealed journal test searches the file for this item name and for the host in this address,
// so a change to either here must be made there too. The callback writes to m_fields[0], so the
// item must already have a field when AddItem calls it.
CPasswordData SmallStore() {
    CPasswordData data;
    const int nGroup = AddGroup(data, u"銀行");
    AddItem(data, nGroup, u"口座", [](CPasswordItem& item) {
        item.m_strAddress = u"https://bank.example/";
        item.m_fields[0].m_strValue = u"k3J9";
    });
    return data;
}

// Members are initialised in the order declared, and each path is built from the ones above it, so
// the order must stay. The fixture creates neither the store nor the journal folder: a test that
// needs the store saves it first, and the folder is left to the journal's write.
class SessionJournal : public ::testing::Test {
protected:
    CTempDir m_dir{"quillet-journal"};
    std::string m_strStore = m_dir / "default.dat";
    std::string m_strFolder = m_dir / "data";
    // Computed before any store file exists. The naming test compares it with names computed after
    // the save, so the name must not depend on whether the store is there.
    std::string m_strJournal = CSessionJournal::PathFor(m_strStore, m_strFolder);

    // Takes the base from the store file as it is at the moment of the call; with no store saved,
    // that is a base whose m_bExists is false. A null key writes a plain journal.
    bool Write(const CPasswordData& data, const CSealKey* pKey = nullptr) {
        CSessionJournal::CWrite write(m_strJournal, CSessionJournal::SBase::OfFile(m_strStore),
                                      m_strStore, data, pKey);
        return write.Run();
    }
};

TEST_F(SessionJournal, IsNamedFromTheStoresResolvedPathOutsideItsFolder) {
    ASSERT_TRUE(SaveStore(m_strStore, CPasswordData()));
    const std::string strLink = m_dir / "link.dat";
    ASSERT_EQ(::symlink(m_strStore.c_str(), strLink.c_str()), 0);
    const std::string strDotted = m_dir.Path().string() + "/./default.dat";
    // One journal for one store, whatever path named it; another store has its own.
    EXPECT_EQ(CSessionJournal::PathFor(strLink, m_strFolder), m_strJournal);
    EXPECT_EQ(CSessionJournal::PathFor(strDotted, m_strFolder), m_strJournal);
    // The same file name in another folder: the journal's name must depend on the whole path, or
    // two stores called default.dat would share one journal.
    EXPECT_NE(CSessionJournal::PathFor(m_dir / "other/default.dat", m_strFolder), m_strJournal);
    EXPECT_EQ(std::filesystem::path(m_strJournal).parent_path(), m_strFolder);
    // Searching backwards from position 0 can match only at index 0, so this is a test for a
    // prefix.
    EXPECT_EQ(
        std::filesystem::path(m_strJournal).filename().string().rfind("default.dat.journal-", 0),
        0U);
}

TEST_F(SessionJournal, WritesPrivatelyAndReadsBackTheDataSetAndItsBase) {
    ASSERT_TRUE(SaveStore(m_strStore, CPasswordData()));
    const CPasswordData data = SmallStore();
    ASSERT_TRUE(Write(data));
    EXPECT_EQ(ModeOf(m_strJournal), 0600U);

    CSessionJournal::SContent content;
    ASSERT_EQ(CSessionJournal::Read(m_strJournal, nullptr, content), CSessionJournal::ERead::Ok);
    EXPECT_FALSE(content.m_bSealed);
    EXPECT_EQ(content.m_strStorePath, m_strStore);
    // Holds because nothing touches the store between the write and this check.
    EXPECT_EQ(content.m_base, CSessionJournal::SBase::OfFile(m_strStore));
    EXPECT_TRUE(content.m_base.m_bExists);
    EXPECT_EQ(StoreBytes(content.m_data), StoreBytes(data));
    // The store part is the store file itself.
    EXPECT_EQ(content.m_storeBytes, StoreBytes(data));
}

TEST_F(SessionJournal, AWriteReplacesTheLastOneWhole) {
    CPasswordData data = SmallStore();
    ASSERT_TRUE(Write(data));
    AddItem(data, 0, u"二つ目");
    ASSERT_TRUE(Write(data));
    CSessionJournal::SContent content;
    ASSERT_EQ(CSessionJournal::Read(m_strJournal, nullptr, content), CSessionJournal::ERead::Ok);
    EXPECT_EQ(StoreBytes(content.m_data), StoreBytes(data));
    // No new file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_strFolder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SessionJournal, ASealedJournalHoldsNoClearTextAndOpensOnlyUnderItsKey) {
    const auto key = CSealKey::Derive(u"walk-key-2024", CheapSealParams());
    // The same master key derived with another salt is a different key, so the read below must
    // refuse it although the words match.
    const auto other = CSealKey::Derive(u"walk-key-2024", CheapSealParams()); // another salt
    ASSERT_TRUE(key && other);
    const CPasswordData data = SmallStore();
    ASSERT_TRUE(Write(data, key.get()));

    const std::vector<std::uint8_t> file = FileBytes(m_strJournal);
    const std::u16string strName = u"口座";
    // The name is looked for as its raw UTF-16 bytes: two code units, so four bytes.
    const auto* pName = reinterpret_cast<const std::uint8_t*>(strName.data());
    EXPECT_EQ(std::search(file.begin(), file.end(), pName, pName + strName.size() * 2), file.end());
    const std::string strAddress = "bank.example";
    EXPECT_EQ(std::search(file.begin(), file.end(), strAddress.begin(), strAddress.end()),
              file.end());

    CSessionJournal::SContent content;
    // Without a key the reader can still tell that the journal is sealed, and reports that apart
    // from a wrong key and from damage.
    EXPECT_EQ(CSessionJournal::Read(m_strJournal, nullptr, content),
              CSessionJournal::ERead::NeedsKey);
    EXPECT_EQ(CSessionJournal::Read(m_strJournal, other.get(), content),
              CSessionJournal::ERead::WrongKey);
    ASSERT_EQ(CSessionJournal::Read(m_strJournal, key.get(), content), CSessionJournal::ERead::Ok);
    EXPECT_TRUE(content.m_bSealed);
    EXPECT_EQ(StoreBytes(content.m_data), StoreBytes(data));
    // The store part is a sealed store file under the key.
    EXPECT_EQ(UnsealBytes(content.m_storeBytes, u"walk-key-2024"), StoreBytes(data));
}

TEST_F(SessionJournal, ADamagedJournalReadsAsDamagedNeverAsAStore) {
    ASSERT_TRUE(Write(SmallStore()));
    const std::vector<std::uint8_t> good = FileBytes(m_strJournal);
    struct SCase {
        const char* m_pszName;
        std::function<void(std::vector<std::uint8_t>&)> m_damage;
    };
    // The fixed offsets (20, 30 and 40 from the end) are tied to the journal's layout. Each case
    // expects the same result, so if the layout moves, a case may strike another part and still
    // pass: check them against the case names.
    const SCase cases[] = {
        {"empty", [](std::vector<std::uint8_t>& b) { b.clear(); }},
        {"cut in its header", [](std::vector<std::uint8_t>& b) { b.resize(20); }},
        {"cut before its hash", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 1); }},
        {"a store byte flipped", [](std::vector<std::uint8_t>& b) { b[b.size() - 40] ^= 1; }},
        {"a base byte flipped", [](std::vector<std::uint8_t>& b) { b[30] ^= 1; }},
        {"another magic", [](std::vector<std::uint8_t>& b) { b[0] = 'X'; }},
        {"the hash flipped", [](std::vector<std::uint8_t>& b) { b.back() ^= 0x80; }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // A fresh copy for each case, so that damage does not add up.
        std::vector<std::uint8_t> bytes = good;
        c.m_damage(bytes);
        PutFileBytes(m_strJournal, bytes);
        CSessionJournal::SContent content;
        EXPECT_EQ(CSessionJournal::Read(m_strJournal, nullptr, content),
                  CSessionJournal::ERead::Damaged);
        EXPECT_FALSE(content.m_strDetail.empty());
    }
    // A journal that is not there is no damage; an empty file, the first case above, is.
    CSessionJournal::SContent content;
    EXPECT_EQ(CSessionJournal::Read(m_dir / "none", nullptr, content),
              CSessionJournal::ERead::Missing);
}

TEST_F(SessionJournal, TellsAStoreChangedSinceItsBase) {
    ASSERT_TRUE(SaveStore(m_strStore, CPasswordData()));
    ASSERT_TRUE(Write(SmallStore()));
    CSessionJournal::SContent content;
    ASSERT_EQ(CSessionJournal::Read(m_strJournal, nullptr, content), CSessionJournal::ERead::Ok);
    EXPECT_EQ(content.m_base, CSessionJournal::SBase::OfFile(m_strStore));
    // Another writer's save replaces the file (a new inode, another size or time).
    ASSERT_TRUE(SaveStore(m_strStore, SmallStore()));
    // The base read from the journal still describes the empty store, while the file now holds a
    // group and an item.
    EXPECT_NE(content.m_base, CSessionJournal::SBase::OfFile(m_strStore));
    EXPECT_FALSE(CSessionJournal::SBase::OfFile(m_dir / "none").m_bExists);
}

TEST_F(SessionJournal, SetsAsideAndCopiesOutWithoutReplacingAnything) {
    const auto key = CSealKey::Derive(u"walk-key-2024", CheapSealParams());
    ASSERT_TRUE(key);
    ASSERT_TRUE(Write(SmallStore(), key.get()));
    CSessionJournal::SContent content;
    ASSERT_EQ(CSessionJournal::Read(m_strJournal, key.get(), content), CSessionJournal::ERead::Ok);

    std::string strError;
    // The time is passed in and is the same for both copies, so the second call meets the first
    // copy's name and must pick another.
    const std::string strCopy =
        CSessionJournal::WriteRecoveryCopy(content, m_strFolder, m_strStore, 1704067200, strError);
    ASSERT_FALSE(strCopy.empty()) << strError;
    EXPECT_EQ(std::filesystem::path(strCopy).filename().string().rfind("default.dat.recovery-", 0),
              0U);
    EXPECT_EQ(ModeOf(strCopy), 0600U);
    // A sealed journal's copy is the sealed store as it stands.
    EXPECT_EQ(FileBytes(strCopy), content.m_storeBytes);
    const std::string strSecond =
        CSessionJournal::WriteRecoveryCopy(content, m_strFolder, m_strStore, 1704067200, strError);
    EXPECT_NE(strSecond, strCopy);
    // Needed beside the check above, since an empty path, the sign of failure, would also differ
    // from the first.
    EXPECT_FALSE(strSecond.empty());

    const std::vector<std::uint8_t> bytes = FileBytes(m_strJournal);
    // Setting aside moves the journal: its old path is free afterwards and the bytes are unchanged
    // under the new name.
    const std::string strAside = CSessionJournal::SetAside(m_strJournal, "damaged", 1704067200);
    ASSERT_FALSE(strAside.empty());
    EXPECT_FALSE(std::filesystem::exists(m_strJournal));
    EXPECT_EQ(FileBytes(strAside), bytes);
    // A new journal at the freed path, set aside with the same reason and time, must not replace
    // the first one.
    ASSERT_TRUE(Write(SmallStore(), key.get()));
    const std::string strAsideAgain =
        CSessionJournal::SetAside(m_strJournal, "damaged", 1704067200);
    EXPECT_NE(strAsideAgain, strAside);
    EXPECT_EQ(FileBytes(strAside), bytes);

    EXPECT_TRUE(CSessionJournal::Remove(strAsideAgain));
    // Removing a journal that is already gone counts as success.
    EXPECT_TRUE(CSessionJournal::Remove(strAsideAgain));
    EXPECT_FALSE(std::filesystem::exists(strAsideAgain));
}

TEST_F(SessionJournal, AFailedWriteLeavesTheLastJournal) {
    ASSERT_TRUE(Write(SmallStore()));
    const std::vector<std::uint8_t> before = FileBytes(m_strJournal);
    CPasswordData data = SmallStore();
    // The new data must differ from the last journal's, or a replacement that went through would
    // not show in the bytes.
    AddItem(data, 0, u"新しい");
    // A constant known at compile time, so the lambda below can use it without a capture.
    const std::size_t nSome = 30;
    for (
        const auto& arm : std::vector<std::function<void(CFaultyFileCalls&)>>{
            [](CFaultyFileCalls& calls) { calls.FailWritesAfter(nSome, ENOSPC); },
            [](CFaultyFileCalls& calls) {
                // Fails the sync of the file itself, after its bytes are written: the write must
                // not go on to replace the last journal.
                calls.AddFault({CFaultyFileCalls::EOp::Fsync, EIO, 1, CFaultyFileCalls::EOn::File});
            },
            [](CFaultyFileCalls& calls) {
                // Here the new file is complete and only the replacing fails, so the write has to
                // clear that file away itself.
                calls.AddFault({CFaultyFileCalls::EOp::Rename, EIO});
            },
        }) {
        // Made anew on each pass so that one fault is armed at a time. It is not handed to the
        // write, so it must be armed first and stay alive until Run returns.
        CFaultyFileCalls calls;
        arm(calls);
        CSessionJournal::CWrite write(m_strJournal, {}, m_strStore, data, nullptr);
        EXPECT_FALSE(write.Run());
        EXPECT_FALSE(write.GetError().empty());
        // The last journal whole, and no new file beside it.
        EXPECT_EQ(FileBytes(m_strJournal), before);
        // One entry is the last journal alone; a leftover new file would make it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_strFolder),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

} // namespace
