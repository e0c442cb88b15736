// quillet-cli on sealed stores: the reading commands open them with the master key from
// standard input, and seal, unseal and passwd change real store files.
#include "../support/storebuilders.h"
#include "../support/tempdir.h"
#include "cli/commands.h"
#include "clitesthelpers.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "seal/sealkey.h"
#include "seal/sealparams.h"
#include "store/passwordfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::u16string kKey16 = u"Right-Key1";
const std::string kKey = "Right-Key1";
const std::string kNewKey = "Brand-New-Key2";

std::u16string Stored(const std::u16string& strKey, const std::u16string& strType,
                      const std::u16string& strClear) {
    std::u16string strStored;
    EXPECT_TRUE(EncodeProtectedValue(KeyOf(strKey), strType, strClear, strStored));
    return strStored;
}

// Web/Mail: its user name plain, its password protected under strKey.
CPasswordData StoreUnder(const std::u16string& strKey) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    AddItem(data, AddGroup(data, u"Web"), u"Mail", [&](CPasswordItem& item) {
        item.m_fields[0].m_strLabel = u"ID";
        item.m_fields[0].m_strValue = u"alice";
        item.m_fields[1].m_strLabel = u"pw";
        item.m_fields[1].m_bProtected = 1;
        item.m_fields[1].m_strType = u"(ULN)";
        item.m_fields[1].m_strValue = Stored(strKey, u"(ULN)", u"Secret42");
    });
    return data;
}

// The store sealed under strKey with the cheapest limits a reader takes, so that the tests
// that only read it spend no time deriving.
bool SaveSealed(const std::string& strPath, const CPasswordData& data,
                const std::u16string& strKey) {
    CPasswordFile file;
    file.m_strPath = strPath;
    file.m_data = data;
    return file.EnableSealing(strKey, CSealParams::WithNewSalt(1, CSealParams::kMinMemLimit)) &&
           file.Save();
}

bool IsSealedFile(const std::string& strPath) {
    return ReadText(strPath).rfind("QUILSEAL", 0) == 0;
}

// The file opened with the key: its data when it is a sealed store that opens with it.
bool OpenSealed(const std::string& strPath, const std::u16string& strKey, CPasswordFile& file) {
    file.m_strPath = strPath;
    return !file.LoadExisting() && file.IsKeyNeeded() &&
           file.OpenSealed(strKey) == CPasswordFile::EOpen::Opened;
}

class CliSealed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SaveStore(m_strPlain, StoreUnder(kKey16)));
        ASSERT_TRUE(SaveSealed(m_strSealed, StoreUnder(kKey16), kKey16));
        ASSERT_TRUE(IsSealedFile(m_strSealed));
    }

    CTempDir m_dir{"quillet-cli-seal"};
    std::string m_strPlain = m_dir / "plain.dat";
    std::string m_strSealed = m_dir / "sealed.dat";
};

TEST_F(CliSealed, ReadingCommandsOpenItWithOneKeyLine) {
    struct SCase {
        const char* m_szName;
        const SCliCommand& m_command;
        std::vector<std::string> m_args;
        std::string m_strOut; // as the same command gives it on the plain store
    } cases[] = {
        {"ls -R", kLsCommand, {"-R", m_strSealed}, "Web/\n  Mail\n"},
        {"show", kShowCommand, {m_strSealed, "Web/Mail"}, ""},
        // The one key line opens the store and deciphers the value: nothing more is read.
        {"show -s", kShowCommand, {"-s", m_strSealed, "Web/Mail"}, ""},
        {"export to standard output", kExportCommand, {m_strSealed, "-"}, ""},
        {"find", kFindCommand, {"mail", m_strSealed}, "Web/Mail\n"},
        {"find --json -s", kFindCommand, {"--json", "-s", "mail", m_strSealed}, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const SCliResult r = RunCli(c.m_command, c.m_args, kKey + "\n");
        ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        std::vector<std::string> plainArgs = c.m_args;
        for (std::string& strArg : plainArgs) {
            if (strArg == m_strSealed) {
                strArg = m_strPlain;
            }
        }
        const SCliResult plain = RunCli(c.m_command, plainArgs, kKey + "\n");
        EXPECT_EQ(r.m_strOut, plain.m_strOut);
        if (!c.m_strOut.empty()) {
            EXPECT_EQ(r.m_strOut, c.m_strOut);
        }
    }
    EXPECT_NE(RunCli(kShowCommand, {"-s", m_strSealed, "Web/Mail"}, kKey + "\n")
                  .m_strOut.find("pw: Secret42\n"),
              std::string::npos);
    EXPECT_NE(RunCli(kFindCommand, {"--json", "-s", "mail", m_strSealed}, kKey + "\n")
                  .m_strOut.find("\"Secret42\""),
              std::string::npos);
}

TEST_F(CliSealed, WrongOrMissingKeyIsAFailureWithNothingShown) {
    struct SCase {
        const char* m_szName;
        std::string m_strStdin;
        const char* m_szError;
    } keys[] = {
        {"wrong key", "Wrong-Key1\n", "wrong master key"},
        {"no key", "", "no master key on standard input"},
    };
    const std::string strOut = m_dir / "out.json";
    for (const SCase& k : keys) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"ls", m_strSealed},
              std::vector<std::string>{"show", m_strSealed, "Web/Mail"},
              std::vector<std::string>{"export", m_strSealed, strOut},
              std::vector<std::string>{"export", "--format", "dat", m_strSealed, strOut},
              std::vector<std::string>{"unseal", m_strSealed},
              std::vector<std::string>{"passwd", m_strSealed}}) {
            SCOPED_TRACE(std::string(k.m_szName) + ": " + args[0]);
            const std::string strBefore = ReadText(m_strSealed);
            const SCliResult r =
                RunCli(*FindCliCommand(args[0]),
                       std::vector<std::string>(args.begin() + 1, args.end()), k.m_strStdin);
            EXPECT_EQ(r.m_nStatus, kExitFailure);
            EXPECT_NE(r.m_strErr.find(k.m_szError), std::string::npos) << r.m_strErr;
            EXPECT_EQ(r.m_strOut, "");
            EXPECT_FALSE(fs::exists(strOut));
            EXPECT_EQ(ReadText(m_strSealed), strBefore);
            EXPECT_FALSE(fs::exists(m_strSealed + ".bak"));
        }
    }
}

TEST_F(CliSealed, DatExportStaysSealedUnderTheSameKey) {
    const std::string strOut = m_dir / "copy.dat";
    const SCliResult r =
        RunCli(kExportCommand, {"--format", "dat", m_strSealed, strOut}, kKey + "\n");
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    ASSERT_TRUE(IsSealedFile(strOut));
    CPasswordFile copy;
    ASSERT_TRUE(OpenSealed(strOut, kKey16, copy));
    // The same store: its plain export is the plain store's.
    ASSERT_EQ(RunCli(kUnsealCommand, {strOut}, kKey + "\n").m_nStatus, kExitOk);
    EXPECT_EQ(ReadText(strOut), ReadText(m_strPlain));
}

TEST_F(CliSealed, UnsealGivesBackThePlainStoreAndKeepsTheSealedOneAsBackup) {
    const std::string strSealedBytes = ReadText(m_strSealed);
    const SCliResult r = RunCli(kUnsealCommand, {m_strSealed}, kKey + "\n");
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    EXPECT_NE(r.m_strErr.find("warning"), std::string::npos);
    EXPECT_NE(r.m_strErr.find("anyone who gets the file"), std::string::npos);
    EXPECT_EQ(ReadText(m_strSealed), ReadText(m_strPlain));
    EXPECT_EQ(ReadText(m_strSealed + ".bak"), strSealedBytes);

    // A plain store has nothing to unseal.
    const SCliResult again = RunCli(kUnsealCommand, {m_strSealed}, kKey + "\n");
    EXPECT_EQ(again.m_nStatus, kExitFailure);
    EXPECT_NE(again.m_strErr.find("not sealed"), std::string::npos) << again.m_strErr;
}

TEST_F(CliSealed, SealRefusesWhatWouldLockTheStoreWrongly) {
    // The fields' key is checked: one that does not decipher them would seal the store
    // under a key that shows its values as other characters.
    CPasswordData data = StoreUnder(kKey16);
    AddItem(data, 1, u"Stray", [](CPasswordItem& item) {
        item.m_fields[2].m_bProtected = 1;
        item.m_fields[2].m_strType = u"(N)";
        item.m_fields[2].m_strValue = Stored(u"Other-Key9", u"(N)", u"20240917");
    });
    const std::string strMixed = m_dir / "mixed.dat";
    ASSERT_TRUE(SaveStore(strMixed, data));
    struct SCase {
        const char* m_szName;
        std::string m_strStore;
        std::string m_strStdin;
        const char* m_szError;
    } cases[] = {
        {"short key", m_strPlain, kKey + "\nShort1\nShort1\n", "at least 8 characters"},
        {"another key than the values'", strMixed, kKey + "\n" + kNewKey + "\n" + kNewKey + "\n",
         "'Web / Stray'"},
        {"a wrong current key", m_strPlain, "Wrong-Key5\n" + kNewKey + "\n" + kNewKey + "\n",
         "'Web / Mail'"},
        {"new keys that differ", m_strPlain, kKey + "\n" + kNewKey + "\nBrand-New-Key3\n",
         "the two master keys differ"},
        {"the new key only once", m_strPlain, kKey + "\n" + kNewKey + "\n", "seal"},
        // The key that sealed would be the one every plain copy of the store gives away.
        {"the current key again", m_strPlain, kKey + "\n" + kKey + "\n" + kKey + "\n",
         "must differ from the current one"},
        {"sealed already", m_strSealed, kKey + "\n", "sealed already"},
        {"no store", m_dir / "none.dat", kKey + "\n", "none.dat"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string strBefore = ReadText(c.m_strStore);
        const SCliResult r = RunCli(kSealCommand, {c.m_strStore}, c.m_strStdin);
        EXPECT_EQ(r.m_nStatus, kExitFailure);
        EXPECT_NE(r.m_strErr.find(c.m_szError), std::string::npos) << r.m_strErr;
        EXPECT_EQ(ReadText(c.m_strStore), strBefore);
        EXPECT_FALSE(fs::exists(c.m_strStore + ".bak"));
    }
}

// The commands below derive keys with the limits a store is written with (256 MiB): a
// few seconds each on a busy machine.
// Sealing changes the key: the values are re-enciphered under the new one, the old key
// opens neither the store nor its backup, and no plain copy is kept.
TEST_F(CliSealed, SealChangesTheKeyAndKeepsNoPlainCopy) {
    const SCliResult r =
        RunCli(kSealCommand, {m_strPlain}, kKey + "\n" + kNewKey + "\n" + kNewKey + "\n");
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    ASSERT_TRUE(IsSealedFile(m_strPlain));
    ASSERT_TRUE(IsSealedFile(m_strPlain + ".bak"));
    for (const std::string& strPath : {m_strPlain, m_strPlain + ".bak"}) {
        SCOPED_TRACE(strPath);
        CPasswordFile old;
        EXPECT_FALSE(OpenSealed(strPath, kKey16, old));
        CPasswordFile sealed;
        ASSERT_TRUE(OpenSealed(strPath, u"Brand-New-Key2", sealed));
        EXPECT_EQ(sealed.GetSealKey()->GetParams().m_nMemLimit, CSealParams::kWriteMemLimit);
        EXPECT_EQ(sealed.GetSealKey()->GetParams().m_nOpsLimit, CSealParams::kWriteOpsLimit);
        EXPECT_EQ(sealed.m_data.FindItem(1001).m_fields[1].m_strValue,
                  Stored(u"Brand-New-Key2", u"(ULN)", u"Secret42"));
    }
    // Unsealed, it is the store as written under the new key.
    ASSERT_EQ(RunCli(kUnsealCommand, {m_strPlain}, kNewKey + "\n").m_nStatus, kExitOk);
    ASSERT_TRUE(SaveStore(m_dir / "expected.dat", StoreUnder(u"Brand-New-Key2")));
    EXPECT_EQ(ReadText(m_strPlain), ReadText(m_dir / "expected.dat"));
}

TEST_F(CliSealed, PasswdSealsUnderTheNewKeyWithANewSalt) {
    const std::string strSealedBytes = ReadText(m_strSealed);
    CPasswordFile before;
    ASSERT_TRUE(OpenSealed(m_strSealed, kKey16, before));
    const SCliResult r = RunCli(kPasswdCommand, {m_strSealed}, kKey + "\n" + kNewKey + "\n");
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    // No file kept opens with the old key: the backup is the new store, sealed.
    EXPECT_NE(ReadText(m_strSealed + ".bak"), strSealedBytes);
    CPasswordFile oldBackup, newBackup;
    EXPECT_FALSE(OpenSealed(m_strSealed + ".bak", kKey16, oldBackup));
    EXPECT_TRUE(OpenSealed(m_strSealed + ".bak", u"Brand-New-Key2", newBackup));

    CPasswordFile after;
    ASSERT_TRUE(OpenSealed(m_strSealed, u"Brand-New-Key2", after));
    EXPECT_NE(after.GetSealKey()->GetParams().m_salt, before.GetSealKey()->GetParams().m_salt);
    // The protected value reads the same under the new key, and is the only thing changed.
    EXPECT_EQ(after.m_data.FindItem(1001).m_fields[1].m_strValue,
              Stored(u"Brand-New-Key2", u"(ULN)", u"Secret42"));
    CPasswordData expected = StoreUnder(u"Brand-New-Key2");
    CPasswordFile plain;
    plain.m_strPath = m_dir / "expected.dat";
    plain.m_data = expected;
    ASSERT_TRUE(plain.Save());
    ASSERT_EQ(RunCli(kUnsealCommand, {m_strSealed}, kNewKey + "\n").m_nStatus, kExitOk);
    EXPECT_EQ(ReadText(m_strSealed), ReadText(m_dir / "expected.dat"));
}

TEST_F(CliSealed, PasswdOnAPlainStoreReenciphersOrRefusesWhole) {
    const SCliResult r = RunCli(kPasswdCommand, {m_strPlain}, kKey + "\n" + kNewKey + "\n");
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    EXPECT_FALSE(IsSealedFile(m_strPlain));
    ASSERT_TRUE(SaveStore(m_dir / "expected.dat", StoreUnder(u"Brand-New-Key2")));
    EXPECT_EQ(ReadText(m_strPlain), ReadText(m_dir / "expected.dat"));
    EXPECT_EQ(ReadText(m_strPlain + ".bak"), ReadText(m_dir / "expected.dat")); // no old key

    // The old key again: its value does not decipher whole under it, so nothing changes.
    const std::string strBefore = ReadText(m_strPlain);
    const std::string strBackup = ReadText(m_strPlain + ".bak");
    const SCliResult refused = RunCli(kPasswdCommand, {m_strPlain}, kKey + "\nThird-Key3\n");
    EXPECT_EQ(refused.m_nStatus, kExitFailure);
    EXPECT_NE(refused.m_strErr.find("'Web / Mail'"), std::string::npos) << refused.m_strErr;
    EXPECT_EQ(ReadText(m_strPlain), strBefore);
    EXPECT_EQ(ReadText(m_strPlain + ".bak"), strBackup);
}

TEST_F(CliSealed, ImportWithSealMakesASealedStore) {
    const std::string strJson = m_dir / "in.json";
    ASSERT_EQ(RunCli(kExportCommand, {m_strPlain, strJson}, "").m_nStatus, kExitOk);
    const std::string strNew = m_dir / "new.dat";

    const SCliResult usage = RunCli(kImportCommand, {"--seal", "-", strNew}, kKey + "\n");
    EXPECT_EQ(usage.m_nStatus, kExitUsage);
    const SCliResult shortKey = RunCli(kImportCommand, {"--seal", strJson, strNew}, "Short1\n");
    EXPECT_EQ(shortKey.m_nStatus, kExitFailure);
    EXPECT_FALSE(fs::exists(strNew));

    const SCliResult r = RunCli(kImportCommand, {"--seal", strJson, strNew}, kKey + "\n");
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    ASSERT_TRUE(IsSealedFile(strNew));
    CPasswordFile file;
    ASSERT_TRUE(OpenSealed(strNew, kKey16, file));
    file.DisableSealing();
    file.m_strPath = m_dir / "again.dat";
    ASSERT_TRUE(file.SaveNew());
    EXPECT_EQ(ReadText(m_dir / "again.dat"), ReadText(m_strPlain));
}

} // namespace

namespace {

// On a terminal a new key is asked twice, and two that differ change nothing.
TEST_F(CliSealed, OnATerminalTwoDifferentNewKeysAreRefused) {
    const std::string strBefore = ReadText(m_strPlain);
    CPtyRun run({"seal", m_strPlain}, true, true, true);
    ASSERT_TRUE(run.IsStarted());
    ASSERT_TRUE(run.WaitFor([&] {
        return run.GetOutput().find("Current master key: ") != std::string::npos && !run.IsEchoOn();
    })) << run.GetOutput();
    ASSERT_EQ(write(run.GetMaster(), "Right-Key1\n", 11), 11);
    ASSERT_TRUE(run.WaitFor([&] {
        return run.GetOutput().find("New master key: ") != std::string::npos && !run.IsEchoOn();
    })) << run.GetOutput();
    ASSERT_EQ(write(run.GetMaster(), "Right-Key3\n", 11), 11);
    // Echo goes off (and what was typed before is flushed) after the prompt is written: the
    // key is typed once it is off, as for the first prompt.
    ASSERT_TRUE(run.WaitFor([&] {
        return run.GetOutput().find("Again: ") != std::string::npos && !run.IsEchoOn();
    })) << run.GetOutput();
    ASSERT_EQ(write(run.GetMaster(), "Right-Key2\n", 11), 11);
    const int nStatus = run.Wait();
    ASSERT_TRUE(WIFEXITED(nStatus)) << nStatus;
    EXPECT_EQ(WEXITSTATUS(nStatus), kExitFailure);
    EXPECT_NE(run.GetOutput().find("the two master keys differ"), std::string::npos)
        << run.GetOutput();
    EXPECT_EQ(run.GetOutput().find("Right-Key"), std::string::npos); // never echoed
    EXPECT_EQ(ReadText(m_strPlain), strBefore);
    EXPECT_FALSE(fs::exists(m_strPlain + ".bak"));
}

} // namespace
