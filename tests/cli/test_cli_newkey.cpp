// A new master key: the fewest characters it may have (eight for a key that seals a store,
// one for a plain store's), counted as characters, and on a terminal the second typing,
// which must be the same key whole, not a part of it.
#include "../support/storebuilders.h"
#include "../support/tempdir.h"
#include "cli/commands.h"
#include "cli/masterkeyinput.h"
#include "clitesthelpers.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "seal/sealparams.h"
#include "store/passwordfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One item whose password is protected under strKey.
CPasswordData StoreUnder(const std::u16string& strKey) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    AddItem(data, AddGroup(data, u"Web"), u"Mail", [&](CPasswordItem& item) {
        item.m_fields[0].m_strLabel = u"pw";
        item.m_fields[0].m_bProtected = 1;
        item.m_fields[0].m_strType = u"(ULN)";
        EXPECT_TRUE(EncodeProtectedValue(KeyOf(strKey), u"(ULN)", u"Secret42",
                                         item.m_fields[0].m_strValue));
    });
    return data;
}

bool IsSealedFile(const std::string& strPath) {
    return ReadText(strPath).rfind("QUILSEAL", 0) == 0;
}

// The key read from a line that is not a terminal (no second typing).
TEST(CliNewKey, FewestCharactersAreCountedAsCharacters) {
    const struct {
        const char* pszWhat;
        std::string strLine;
        std::size_t nMin;
        bool bTaken;
    } cases[] = {
        {"seven for a sealed store", "Abcdef7\n", kMinSealKeyChars, false},
        {"eight for a sealed store", "Abcdefg8\n", kMinSealKeyChars, true},
        {"nine for a sealed store", "Abcdefgh9\n", kMinSealKeyChars, true},
        // U+1F511 is one character in two UTF-16 units.
        {"seven characters in eight units", "Abcdef\xF0\x9F\x94\x91\n", kMinSealKeyChars, false},
        {"eight characters in nine units", "Abcdefg\xF0\x9F\x94\x91\n", kMinSealKeyChars, true},
        {"one for a plain store", "A\n", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::istringstream in(c.strLine);
        std::ostringstream err;
        CCipherKey key;
        EXPECT_EQ(ReadNewMasterKey(in, err, key, "seal", "Master key: ", c.nMin), c.bTaken)
            << err.str();
        if (c.bTaken) {
            EXPECT_EQ(err.str(), "");
            EXPECT_FALSE(key.GetMasterKey().empty());
        } else {
            EXPECT_EQ(err.str(), "quillet-cli seal: the new master key must have at least " +
                                     std::to_string(c.nMin) + " characters\n");
            EXPECT_TRUE(key.GetMasterKey().empty()) << "a refused key is not kept";
        }
    }
}

class CliNewKeyStore : public ::testing::Test {
protected:
    CTempDir m_dir{"quillet-cli-newkey"};
};

// A new key of exactly the fewest characters seals (this derives with the written limits:
// a few seconds on a busy machine). Sealing reads the current key, then the new one twice.
TEST_F(CliNewKeyStore, SealTakesAKeyOfEightCharacters) {
    const std::string strStore = m_dir / "store.dat";
    ASSERT_TRUE(SaveStore(strStore, StoreUnder(u"Current-key")));
    const SCliResult r = RunCli(kSealCommand, {strStore}, "Current-key\nAbcdefg8\nAbcdefg8\n");
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    EXPECT_TRUE(IsSealedFile(strStore));
    CPasswordFile file;
    file.m_strPath = strStore;
    ASSERT_FALSE(file.LoadExisting());
    ASSERT_TRUE(file.IsKeyNeeded());
    EXPECT_EQ(file.OpenSealed(u"Abcdefg8"), CPasswordFile::EOpen::Opened);
}

// passwd asks of the new key what the store needs: a sealed store the eight characters of
// a key that seals, a plain store one. A refused key changes nothing.
TEST_F(CliNewKeyStore, PasswdRefusesASevenCharacterKeyForASealedStoreOnly) {
    const std::string strSealed = m_dir / "sealed.dat";
    {
        CPasswordFile file;
        file.m_strPath = strSealed;
        file.m_data = StoreUnder(u"Right-Key1");
        ASSERT_TRUE(file.EnableSealing(u"Right-Key1",
                                       CSealParams::WithNewSalt(1, CSealParams::kMinMemLimit)));
        ASSERT_TRUE(file.Save());
    }
    ASSERT_TRUE(IsSealedFile(strSealed));
    const std::string strBefore = ReadText(strSealed);
    const SCliResult refused = RunCli(kPasswdCommand, {strSealed}, "Right-Key1\nShort17\n");
    EXPECT_EQ(refused.m_nStatus, kExitFailure);
    EXPECT_NE(refused.m_strErr.find("at least 8 characters"), std::string::npos)
        << refused.m_strErr;
    EXPECT_EQ(ReadText(strSealed), strBefore);
    EXPECT_FALSE(fs::exists(strSealed + ".bak"));

    const std::string strPlain = m_dir / "plain.dat";
    ASSERT_TRUE(SaveStore(strPlain, StoreUnder(u"Right-Key1")));
    const SCliResult taken = RunCli(kPasswdCommand, {strPlain}, "Right-Key1\nShort17\n");
    ASSERT_EQ(taken.m_nStatus, kExitOk) << taken.m_strErr;
    EXPECT_FALSE(IsSealedFile(strPlain));
    ASSERT_TRUE(SaveStore(m_dir / "expected.dat", StoreUnder(u"Short17")));
    EXPECT_EQ(ReadText(strPlain), ReadText(m_dir / "expected.dat"));
}

// On a terminal the new key is typed twice; a second typing that is only the start of the
// first (or the first only the start of it) is another key, and nothing is made.
TEST_F(CliNewKeyStore, OnATerminalASecondTypingThatIsAPartOfTheFirstIsRefused) {
    const std::string strPlain = m_dir / "plain.dat";
    ASSERT_TRUE(SaveStore(strPlain, StoreUnder(u"Right-Key1")));
    const std::string strJson = m_dir / "in.json";
    ASSERT_EQ(RunCli(kExportCommand, {strPlain, strJson}, "").m_nStatus, kExitOk);
    const struct {
        const char* pszWhat;
        std::string strFirst;
        std::string strAgain;
    } cases[] = {
        {"the second a start of the first", "Right-Key1", "Right-Key"},
        {"the second one character", "Right-Key1", "R"},
        {"the first a start of the second", "Right-Key1", "Right-Key12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::string strNew = m_dir / "new.dat";
        CPtyRun run({"import", "--seal", strJson, strNew}, true, true, true);
        ASSERT_TRUE(run.IsStarted());
        ASSERT_TRUE(run.WaitFor([&] {
            return run.GetOutput().find("Master key: ") != std::string::npos && !run.IsEchoOn();
        })) << run.GetOutput();
        const std::string strFirst = c.strFirst + "\n";
        ASSERT_EQ(write(run.GetMaster(), strFirst.data(), strFirst.size()),
                  static_cast<ssize_t>(strFirst.size()));
        ASSERT_TRUE(run.WaitFor([&] {
            return run.GetOutput().find("Again: ") != std::string::npos && !run.IsEchoOn();
        })) << run.GetOutput();
        const std::string strAgain = c.strAgain + "\n";
        ASSERT_EQ(write(run.GetMaster(), strAgain.data(), strAgain.size()),
                  static_cast<ssize_t>(strAgain.size()));
        const int nStatus = run.Wait();
        ASSERT_TRUE(WIFEXITED(nStatus)) << nStatus;
        EXPECT_EQ(WEXITSTATUS(nStatus), kExitFailure);
        EXPECT_NE(run.GetOutput().find("the two master keys differ"), std::string::npos)
            << run.GetOutput();
        EXPECT_FALSE(fs::exists(strNew));
    }
}

} // namespace
