// A sealed store through the store file: found sealed by its first bytes, opened with its
// master key (a wrong key told apart from damage), saved sealed again under a fresh stream
// header with the same salt, its backup the previous sealed file, and turned on, off and
// re-keyed. A plain store is untouched by all of it.
#include "sealedtesthelpers.h"
#include "storetesthelpers.h"

#include "seal/sealedheader.h"
#include "store/passwordfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using EOpen = CPasswordFile::EOpen;
using EKind = CStoreFailure::EKind;

constexpr std::u16string_view kKey = u"sealing key \u3042";

// A store of several chunks once sealed (about 250 KB).
CPasswordData SeveralChunkStore(const std::u16string& strTag) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    const int nGroup = AddGroup(data, u"Group " + strTag);
    for (int i = 0; i < 400; ++i) {
        AddItem(
            data, nGroup, strTag + u" item " + std::u16string(1, static_cast<char16_t>(0x4E00 + i)),
            [&](CPasswordItem& item) {
                item.m_strAddress = u"https://example.org/" + strTag;
                item.m_strDescription = std::u16string(200, static_cast<char16_t>(u'a' + i % 26));
            });
    }
    return data;
}

bool IsSealedFile(const Bytes& bytes) {
    return CSealedHeader::IsSealed(bytes.data(), bytes.size());
}

// Loads the store at path, which must wait for its key.
void LoadKeyNeeded(CPasswordFile& file, const fs::path& path) {
    file.m_strPath = path.string();
    file.SetNewSealParams([] { return CheapSealParams(); });
    ASSERT_FALSE(file.Load());
    ASSERT_TRUE(file.IsKeyNeeded());
    EXPECT_EQ(file.GetLastFailure().m_eKind, EKind::CannotOpen);
    EXPECT_NE(file.GetLastFailure().Describe().find("sealed"), std::string::npos);
}

class SealedStore : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.Path() / "default.dat";
        m_backup = m_dir.Path() / "default.dat.bak";
    }

    // A sealed store of the given data at m_path (the plain store saved, then sealed).
    void MakeSealed(const CPasswordData& data) {
        CPasswordFile file;
        file.m_strPath = m_path.string();
        file.m_data = data;
        ASSERT_TRUE(file.Save());
        ASSERT_TRUE(file.EnableSealing(kKey, CheapSealParams()));
        ASSERT_TRUE(file.Save());
    }

    CTempDir m_dir;
    fs::path m_path;
    fs::path m_backup;
};

} // namespace

TEST_F(SealedStore, PlainToSealedToPlainGivesBackTheSameStoreBytes) {
    CPasswordData data = SeveralChunkStore(u"round");
    const Bytes plain = WriteToBytes(data);
    ASSERT_GT(plain.size(), 2u * 65536);
    WriteFile(m_path, plain);

    CPasswordFile file;
    file.m_strPath = m_path.string();
    ASSERT_TRUE(file.Load());
    EXPECT_FALSE(file.IsSealed());
    ASSERT_TRUE(file.EnableSealing(kKey, CheapSealParams()));
    ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
    const Bytes sealed = ReadFile(m_path);
    EXPECT_TRUE(IsSealedFile(sealed));
    EXPECT_EQ(sealed.size(), CSealedHeader::SealedSizeOf(plain.size()));
    EXPECT_EQ(UnsealBytes(sealed, kKey), plain);
    // Not the plain store it replaced: a sealed copy of the new store.
    EXPECT_TRUE(IsSealedFile(ReadFile(m_backup)));
    EXPECT_EQ(UnsealBytes(ReadFile(m_backup), kKey), plain);

    CPasswordFile reopened;
    LoadKeyNeeded(reopened, m_path);
    ASSERT_EQ(reopened.OpenSealed(kKey), EOpen::Opened) << reopened.GetLastFailure().Describe();
    EXPECT_TRUE(reopened.IsSealed());
    EXPECT_EQ(WriteToBytes(reopened.m_data), plain);

    reopened.DisableSealing();
    ASSERT_TRUE(reopened.Save());
    EXPECT_EQ(ReadFile(m_path), plain);
    EXPECT_EQ(ReadFile(m_backup), sealed);
    CPasswordFile plainAgain;
    plainAgain.m_strPath = m_path.string();
    EXPECT_TRUE(plainAgain.Load());
    EXPECT_FALSE(plainAgain.IsKeyNeeded());
}

TEST_F(SealedStore, SaveSealsAgainWithTheSameSaltAndAFreshStreamAndKeepsTheSealedBackup) {
    MakeSealed(SeveralChunkStore(u"a"));
    const Bytes first = ReadFile(m_path);
    CPasswordFile file;
    LoadKeyNeeded(file, m_path);
    ASSERT_EQ(file.OpenSealed(kKey), EOpen::Opened);
    AddItem(file.m_data, 0, u"added");
    ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
    const Bytes second = ReadFile(m_path);
    ASSERT_TRUE(IsSealedFile(second));
    // Magic, version, algorithm, limits and salt as before; a new stream header.
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 48, second.begin()));
    EXPECT_FALSE(std::equal(first.begin() + 48, first.begin() + 72, second.begin() + 48));
    EXPECT_EQ(ReadFile(m_backup), first);
    struct stat st {};
    ASSERT_EQ(::stat(m_backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(UnsealBytes(second, kKey), WriteToBytes(file.m_data));
    // The same store saved twice: two different files, both the same store.
    ASSERT_TRUE(file.Save());
    const Bytes third = ReadFile(m_path);
    EXPECT_NE(third, second);
    EXPECT_EQ(UnsealBytes(third, kKey), UnsealBytes(second, kKey));
}

TEST_F(SealedStore, WrongKeyIsAskedAgainAndNothingIsSavedMeanwhile) {
    MakeSealed(SeveralChunkStore(u"w"));
    const Bytes sealed = ReadFile(m_path);
    CPasswordFile file;
    LoadKeyNeeded(file, m_path);
    EXPECT_FALSE(file.Save()); // not opened yet: never written over
    for (const std::u16string_view str : {u"sealing key", u"", u"sealing key \u3043"}) {
        EXPECT_EQ(file.OpenSealed(str), EOpen::WrongKey);
        EXPECT_TRUE(file.IsKeyNeeded());
        EXPECT_FALSE(file.IsSealed());
        EXPECT_FALSE(file.Save());
    }
    EXPECT_EQ(ReadFile(m_path), sealed);
    ASSERT_EQ(file.OpenSealed(kKey), EOpen::Opened);
    EXPECT_FALSE(file.IsKeyNeeded());
    EXPECT_TRUE(file.CheckSealKey(kKey));
    EXPECT_FALSE(file.CheckSealKey(u"sealing key"));
    // Opening twice is not a thing: the store is open.
    EXPECT_EQ(file.OpenSealed(kKey), EOpen::Failed);
}

// Damage past the first chunk is a damaged store at the failing chunk's offset, never
// saved over; read-only opening (the command-line tool) reports the same.
TEST_F(SealedStore, DamagedSealedStoreReportsTheChunkOffsetAndIsNeverSavedOver) {
    MakeSealed(SeveralChunkStore(u"d"));
    const Bytes sealed = ReadFile(m_path);
    const std::size_t nSecond = 72 + 65553;
    const std::size_t nLast = 72 + (sealed.size() - 72 - 1) / 65553 * 65553;
    ASSERT_GT(nLast, nSecond + 65553);
    struct SCase {
        const char* pszName;
        std::function<Bytes(Bytes)> damage;
        EKind eKind;
        std::uint64_t nOffset;
    };
    const SCase cases[] = {
        {"a flipped byte in the second chunk",
         [&](Bytes b) {
             b[nSecond + 1000] ^= 4;
             return b;
         },
         EKind::FormatError, nSecond},
        {"cut after the second chunk",
         [&](Bytes b) {
             b.resize(nSecond + 65553);
             return b;
         },
         EKind::EndOfData, nSecond + 65553},
        // The records' lengths run past the plain size such a file gives: the stream's own
        // failure is what is reported, at its place in the file.
        {"cut a byte into the second chunk's place",
         [&](Bytes b) {
             b.resize(nSecond + 18);
             return b;
         },
         EKind::FormatError, nSecond},
        {"a byte added at the end",
         [&](Bytes b) {
             b.push_back(0);
             return b;
         },
         EKind::FormatError, nLast}, // the last chunk, a byte too long, fails
        {"a version this reader does not know",
         [&](Bytes b) {
             b[8] = 2;
             return b;
         },
         EKind::FormatError, 8},
    };
    for (const SCase& c : cases) {
        for (const auto eAccess :
             {CPasswordFile::EAccess::ReadWrite, CPasswordFile::EAccess::ReadOnly}) {
            SCOPED_TRACE(c.pszName);
            const Bytes damaged = c.damage(sealed);
            WriteFile(m_path, damaged);
            CPasswordFile file(eAccess);
            file.m_strPath = m_path.string();
            ASSERT_FALSE(file.LoadExisting());
            ASSERT_TRUE(file.IsKeyNeeded());
            EXPECT_EQ(file.OpenSealed(kKey), EOpen::Failed);
            EXPECT_EQ(file.GetLastFailure().m_eKind, c.eKind) << file.GetLastFailure().Describe();
            EXPECT_EQ(file.GetLastFailure().m_nOffset, c.nOffset);
            EXPECT_TRUE(file.IsLoadFailed());
            EXPECT_FALSE(file.IsKeyNeeded());
            EXPECT_FALSE(file.Save());
            EXPECT_EQ(ReadFile(m_path), damaged);
        }
    }
}

TEST_F(SealedStore, ChangingTheKeyTakesANewSaltAndOnlyTheNewKeyOpens) {
    MakeSealed(SeveralChunkStore(u"k"));
    const Bytes before = ReadFile(m_path);
    CPasswordFile file;
    LoadKeyNeeded(file, m_path);
    ASSERT_EQ(file.OpenSealed(kKey), EOpen::Opened);
    const CSealParams oldParams = file.GetSealKey()->GetParams();
    ASSERT_TRUE(file.EnableSealing(u"new key", CheapSealParams()));
    EXPECT_NE(file.GetSealKey()->GetParams().m_salt, oldParams.m_salt);
    EXPECT_TRUE(file.CheckSealKey(u"new key"));
    EXPECT_FALSE(file.CheckSealKey(kKey));
    EXPECT_EQ(ReadFile(m_path), before); // takes effect at the next save
    ASSERT_TRUE(file.Save());

    CPasswordFile again;
    LoadKeyNeeded(again, m_path);
    EXPECT_EQ(again.OpenSealed(kKey), EOpen::WrongKey);
    EXPECT_EQ(again.OpenSealed(u"new key"), EOpen::Opened);
    EXPECT_EQ(WriteToBytes(again.m_data), WriteToBytes(file.m_data));
    // Keys that cannot be derived change nothing.
    CSealParams tooBig = CheapSealParams();
    tooBig.m_nMemLimit = CSealParams::kMaxMemLimit * 2;
    EXPECT_FALSE(again.EnableSealing(u"other", tooBig));
    EXPECT_TRUE(again.CheckSealKey(u"new key"));
}

// The written limits (opslimit 3, 256 MiB) from turning sealing on to opening again.
TEST_F(SealedStore, WrittenLimitsEndToEnd) {
    CPasswordFile file;
    file.m_strPath = m_path.string();
    ASSERT_TRUE(file.Load());
    AddItem(file.m_data, 0, u"one");
    ASSERT_TRUE(file.EnableSealing(kKey));
    ASSERT_TRUE(file.Save());
    const Bytes sealed = ReadFile(m_path);
    CSealedHeader header;
    ASSERT_EQ(header.Parse(sealed.data()), CSealedHeader::EParse::Ok);
    EXPECT_EQ(header.m_params.m_nOpsLimit, 3u);
    EXPECT_EQ(header.m_params.m_nMemLimit, 268435456u);
    CPasswordFile reopened(CPasswordFile::EAccess::ReadOnly);
    reopened.m_strPath = m_path.string();
    ASSERT_FALSE(reopened.LoadExisting());
    ASSERT_EQ(reopened.OpenSealed(kKey), EOpen::Opened);
    EXPECT_EQ(WriteToBytes(reopened.m_data), WriteToBytes(file.m_data));
}

// Another writer's version of a sealed store is kept as it is (sealed) before ours replaces it.
TEST_F(SealedStore, ConflictCopyOfASealedStoreIsTheOtherWritersFile) {
    MakeSealed(SeveralChunkStore(u"c"));
    CPasswordFile file;
    LoadKeyNeeded(file, m_path);
    ASSERT_EQ(file.OpenSealed(kKey), EOpen::Opened);
    file.SetClock([] { return std::time_t{1700000000}; });
    // Another Quillet saved meanwhile (renamed over the store).
    {
        CPasswordFile other;
        LoadKeyNeeded(other, m_path);
        ASSERT_EQ(other.OpenSealed(kKey), EOpen::Opened);
        AddItem(other.m_data, 0, u"theirs");
        ASSERT_TRUE(other.Save());
    }
    const Bytes theirs = ReadFile(m_path);
    AddItem(file.m_data, 0, u"ours");
    ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
    ASSERT_FALSE(file.GetConflictCopyPath().empty());
    EXPECT_EQ(ReadFile(file.GetConflictCopyPath()), theirs);
    EXPECT_EQ(UnsealBytes(ReadFile(m_path), kKey), WriteToBytes(file.m_data));
}

// OpenSealed only follows a load that found a sealed store.
TEST_F(SealedStore, PlainStoreNeedsNoKey) {
    CPasswordData data = SeveralChunkStore(u"p");
    WriteFile(m_path, WriteToBytes(data));
    CPasswordFile file;
    file.m_strPath = m_path.string();
    ASSERT_TRUE(file.Load());
    EXPECT_FALSE(file.IsKeyNeeded());
    EXPECT_FALSE(file.IsSealed());
    EXPECT_FALSE(file.CheckSealKey(kKey));
    EXPECT_EQ(file.OpenSealed(kKey), EOpen::Failed);
    EXPECT_TRUE(file.Save()); // the failed call did not mark the store
    EXPECT_EQ(ReadFile(m_path), WriteToBytes(data));
}

// No file Quillet keeps for a sealed store is readable without its key, nor opens with a
// key changed since: the backup of the save after sealing or a change of key is the new
// store sealed, a plain file found in the store's place is kept sealed as the conflict
// copy, and the recovery copy is sealed.
TEST_F(SealedStore, EveryKeptCopyIsSealedUnderTheKeyInForce) {
    MakeSealed(SeveralChunkStore(u"b"));
    {
        SCOPED_TRACE("a change of key");
        CPasswordFile file;
        LoadKeyNeeded(file, m_path);
        ASSERT_EQ(file.OpenSealed(kKey), EOpen::Opened);
        ASSERT_TRUE(file.EnableSealing(u"changed key", CheapSealParams()));
        ASSERT_TRUE(file.Save());
        const Bytes backup = ReadFile(m_backup);
        EXPECT_TRUE(UnsealBytes(backup, kKey).empty()); // the old key opens nothing kept
        EXPECT_EQ(UnsealBytes(backup, u"changed key"), WriteToBytes(file.m_data));
        // The save after that keeps the previous sealed file as it is.
        const Bytes first = ReadFile(m_path);
        AddItem(file.m_data, 0, u"later");
        ASSERT_TRUE(file.Save());
        EXPECT_EQ(ReadFile(m_backup), first);
    }
    {
        SCOPED_TRACE("a plain file put in the sealed store's place");
        CPasswordFile file;
        LoadKeyNeeded(file, m_path);
        ASSERT_EQ(file.OpenSealed(u"changed key"), EOpen::Opened);
        file.SetClock([] { return std::time_t{1700000000}; });
        CPasswordData plantedData = SeveralChunkStore(u"planted");
        const Bytes planted = WriteToBytes(plantedData);
        WriteFile(m_path, planted);
        ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
        ASSERT_FALSE(file.GetConflictCopyPath().empty());
        const Bytes conflict = ReadFile(file.GetConflictCopyPath());
        EXPECT_TRUE(IsSealedFile(conflict));
        EXPECT_EQ(UnsealBytes(conflict, u"changed key"), planted);
        EXPECT_TRUE(IsSealedFile(ReadFile(m_backup)));
        EXPECT_EQ(UnsealBytes(ReadFile(m_backup), u"changed key"), WriteToBytes(file.m_data));
    }
}

// A plain store whose key changed keeps the new store as its backup, not the old values.
TEST_F(SealedStore, PlainStoreAfterAKeyChangeKeepsNoOldKeyBackup) {
    CPasswordData old = SeveralChunkStore(u"old");
    const Bytes before = WriteToBytes(old);
    WriteFile(m_path, before);
    CPasswordFile file;
    file.m_strPath = m_path.string();
    ASSERT_TRUE(file.Load());
    AddItem(file.m_data, 0, u"re-enciphered");
    file.NoteKeyChanged();
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadFile(m_backup), WriteToBytes(file.m_data));
    // Without a change of key the backup is the store it replaced.
    const Bytes second = ReadFile(m_path);
    AddItem(file.m_data, 0, u"more");
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadFile(m_backup), second);
}

// Limits below the ones written are derived again at the open (the master key at hand),
// so that the next save, and its backup, are strong; a store at the written limits, a key
// given already and a read-only open are left as they are.
TEST_F(SealedStore, WeakLimitsAreDerivedAgainAtTheOpen) {
    const CSealParams strong = CSealParams::WithNewSalt(2, 2 * CSealParams::kMinMemLimit);
    const auto strongParams = [&] { return CSealParams::WithNewSalt(2, strong.m_nMemLimit); };
    MakeSealed(SeveralChunkStore(u"weak")); // opslimit 1, 8 KiB
    const Bytes weak = ReadFile(m_path);
    CSealedHeader weakHeader;
    ASSERT_EQ(weakHeader.Parse(weak.data()), CSealedHeader::EParse::Ok);

    CPasswordFile readOnly(CPasswordFile::EAccess::ReadOnly);
    readOnly.m_strPath = m_path.string();
    readOnly.SetNewSealParams(strongParams);
    ASSERT_FALSE(readOnly.LoadExisting());
    ASSERT_EQ(readOnly.OpenSealed(kKey), EOpen::Opened);
    EXPECT_FALSE(readOnly.WasKeyStrengthened());

    CPasswordFile file;
    LoadKeyNeeded(file, m_path);
    file.SetNewSealParams(strongParams);
    ASSERT_EQ(file.OpenSealed(kKey), EOpen::Opened);
    EXPECT_TRUE(file.WasKeyStrengthened());
    EXPECT_EQ(file.GetSealKey()->GetParams().m_nOpsLimit, 2u);
    EXPECT_EQ(file.GetSealKey()->GetParams().m_nMemLimit, strong.m_nMemLimit);
    EXPECT_NE(file.GetSealKey()->GetParams().m_salt, weakHeader.m_params.m_salt);
    EXPECT_TRUE(file.CheckSealKey(kKey));
    ASSERT_TRUE(file.Save());
    for (const fs::path& path : {m_path, m_backup}) {
        SCOPED_TRACE(path.string());
        const Bytes saved = ReadFile(path);
        CSealedHeader header;
        ASSERT_EQ(header.Parse(saved.data()), CSealedHeader::EParse::Ok);
        EXPECT_EQ(header.m_params.m_nOpsLimit, 2u);
        EXPECT_EQ(header.m_params.m_nMemLimit, strong.m_nMemLimit);
        EXPECT_EQ(UnsealBytes(saved, kKey), WriteToBytes(file.m_data));
    }

    CPasswordFile again;
    LoadKeyNeeded(again, m_path);
    again.SetNewSealParams(strongParams);
    ASSERT_EQ(again.OpenSealed(kKey), EOpen::Opened);
    EXPECT_FALSE(again.WasKeyStrengthened()); // said once: the file is strong now
    CPasswordFile byKey;
    LoadKeyNeeded(byKey, m_path);
    byKey.SetNewSealParams(
        [] { return CSealParams::WithNewSalt(3, 4 * CSealParams::kMinMemLimit); });
    ASSERT_EQ(byKey.OpenSealed(CSealKey::Derive(kKey, again.GetSealKey()->GetParams())),
              EOpen::Opened);
    EXPECT_FALSE(byKey.WasKeyStrengthened()); // no master key to derive from
}

// A store of one chunk cannot tell a damaged chunk from a wrong key by itself; a key that
// opens its backup (the same salt and limits) is its key, so the store is damaged.
TEST_F(SealedStore, OneChunkStoreDamagedIsToldApartByItsBackup) {
    CPasswordData data;
    AddItem(data, AddGroup(data, u"G"), u"small");
    MakeSealed(data);
    CPasswordFile saver;
    LoadKeyNeeded(saver, m_path);
    ASSERT_EQ(saver.OpenSealed(kKey), EOpen::Opened);
    ASSERT_TRUE(saver.Save()); // the backup: the previous sealed file, the same salt
    Bytes sealed = ReadFile(m_path);
    ASSERT_LT(sealed.size(), 72u + 65553);
    sealed[sealed.size() / 2] ^= 1;
    WriteFile(m_path, sealed);
    {
        CPasswordFile file;
        LoadKeyNeeded(file, m_path);
        EXPECT_EQ(file.OpenSealed(u"not the key"), EOpen::WrongKey);
        ASSERT_EQ(file.OpenSealed(kKey), EOpen::Failed);
        EXPECT_EQ(file.GetLastFailure().m_eKind, EKind::FormatError);
        EXPECT_EQ(file.GetLastFailure().m_nOffset, 72u);
        EXPECT_TRUE(file.IsLoadFailed());
        EXPECT_EQ(file.FindBackup(), m_backup.string());
        EXPECT_FALSE(file.Save());
    }
    // Without a backup it is a wrong key, as far as anyone can tell.
    fs::remove(m_backup);
    CPasswordFile file;
    LoadKeyNeeded(file, m_path);
    EXPECT_EQ(file.OpenSealed(kKey), EOpen::WrongKey);
}
