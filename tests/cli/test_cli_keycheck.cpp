// quillet-cli and a wrong master key on a plain store, which records no key: show -s and
// find -s check the key against the protected values before they show any, and passwd
// refuses a current key it cannot check, so that a mistyped key destroys nothing.
#include "cli/commands.h"
#include "clitesthelpers.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passwordfile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::u16string kKey16 = u"walk-key-2024";
const std::string kKey = "walk-key-2024";
const std::string kMistyped = "walk-key-2025";
const std::string kNewKey = "walk-key-2026";

void Protect(CPasswordItem& item, int nRow, const std::u16string& strType,
             const std::u16string& strClear) {
    CPasswordField& field = item.m_fields[nRow];
    field.m_strLabel = u"pw";
    field.m_bProtected = 1;
    field.m_strType = strType;
    EXPECT_TRUE(EncodeProtectedValue(KeyOf(kKey16), strType, strClear, field.m_strValue));
}

// Bank/Login: a password of every code (what an import makes of a password with a space),
// and, when bDigits, Bank/Card with a PIN of digits, which tells a wrong key.
CPasswordData Store(bool bDigits) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    const int nBank = AddGroup(data, u"Bank");
    AddItem(data, nBank, u"Login",
            [](CPasswordItem& item) { Protect(item, 1, u"(F)", u"pass word 1"); });
    if (bDigits) {
        AddItem(data, nBank, u"Card",
                [](CPasswordItem& item) { Protect(item, 1, u"(N)", u"20240917"); });
    }
    return data;
}

// The password of Bank/Login as the store holds it, deciphered with strKey.
std::u16string LoginPassword(const std::string& strStore, const std::u16string& strKey) {
    CPasswordFile file;
    file.m_strPath = strStore;
    EXPECT_TRUE(file.LoadExisting());
    for (const CItemView& view : file.m_data.GetItems()) {
        const CPasswordItem item = view.ToItem();
        if (item.m_strName == u"Login") {
            return DecodeProtectedValue(KeyOf(strKey), item.m_fields[1].m_strType,
                                        item.m_fields[1].m_strValue);
        }
    }
    return u"(no Login)";
}

class CliKeyCheck : public ::testing::Test {
protected:
    void Make(bool bDigits) { ASSERT_TRUE(SaveStore(m_strStore, Store(bDigits))); }

    CTempDir m_dir{"quillet-cli-keycheck"};
    std::string m_strStore = m_dir / "store.dat";
};

// A key the values do not fit is refused before anything is shown, with the count and one
// item named as the window names them; --ignore-key-check shows them all the same; the
// right key and a store whose values cannot tell are shown as before.
TEST_F(CliKeyCheck, ShowAndFindRefuseAKeyTheValuesDoNotFit) {
    struct SCase {
        const char* m_szName;
        const SCliCommand& m_command;
        std::vector<std::string> m_args; // STORE replaced by the store's path
        int m_nRefused;                  // the status of the refusal
    } cases[] = {
        {"show -s", kShowCommand, {"-s", "STORE", "Bank/Card"}, kExitFailure},
        {"find --json -s", kFindCommand, {"--json", "-s", "card", "STORE"}, 2},
    };
    Make(true);
    const std::string strBytes = ReadText(m_strStore);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        std::vector<std::string> args = c.m_args;
        for (std::string& strArg : args) {
            if (strArg == "STORE") {
                strArg = m_strStore;
            }
        }
        const SCliResult right = RunCli(c.m_command, args, kKey + "\n");
        EXPECT_EQ(right.m_nStatus, kExitOk) << right.m_strErr;
        EXPECT_NE(right.m_strOut.find("20240917"), std::string::npos) << right.m_strOut;
        EXPECT_EQ(right.m_strErr, "");

        const SCliResult wrong = RunCli(c.m_command, args, kMistyped + "\n");
        EXPECT_EQ(wrong.m_nStatus, c.m_nRefused);
        EXPECT_EQ(wrong.m_strOut, "");
        EXPECT_NE(wrong.m_strErr.find(": 1 of 2 protected values do not decipher correctly "
                                      "under this master key (for example 'Bank / Card')"),
                  std::string::npos)
            << wrong.m_strErr;
        EXPECT_NE(wrong.m_strErr.find("--ignore-key-check"), std::string::npos);

        args.insert(args.begin(), "--ignore-key-check");
        const SCliResult anyway = RunCli(c.m_command, args, kMistyped + "\n");
        EXPECT_EQ(anyway.m_nStatus, kExitOk) << anyway.m_strErr;
        EXPECT_NE(anyway.m_strOut.find("Card"), std::string::npos);
        EXPECT_EQ(anyway.m_strOut.find("20240917"), std::string::npos);
        // Going on is said, not silent.
        EXPECT_NE(anyway.m_strErr.find("1 of 2 protected values"), std::string::npos);
    }
    EXPECT_EQ(ReadText(m_strStore), strBytes);

    // Values of every code fit any key: nothing to tell, shown as the key gives them.
    Make(false);
    const SCliResult untold =
        RunCli(kShowCommand, {"-s", m_strStore, "Bank/Login"}, kMistyped + "\n");
    EXPECT_EQ(untold.m_nStatus, kExitOk) << untold.m_strErr;
    EXPECT_EQ(untold.m_strErr, "");
}

// passwd on a plain store: a current key the values do not fit changes nothing; with no
// value that can tell a wrong key, passwd refuses unless told to go on by the option that
// names the risk, since a mistyped key would turn every value into garbage for good.
TEST_F(CliKeyCheck, PasswdRefusesACurrentKeyItCannotCheckOrThatDoesNotFit) {
    struct SCase {
        const char* m_szName;
        bool m_bDigits;
        std::vector<std::string> m_options;
        std::string m_strCurrent;
        int m_nStatus;
        const char* m_szErr; // in standard error when refused
    } cases[] = {
        {"values that tell, right key", true, {}, kKey, kExitOk, ""},
        {"values that tell, mistyped key",
         true,
         {},
         kMistyped,
         kExitFailure,
         "1 of 2 protected values do not decipher correctly under this master key (for "
         "example 'Bank / Card')"},
        // The option is for the store that cannot tell, not a way past a key that does not fit.
        {"values that tell, mistyped key, the option",
         true,
         {"--unverified-current-key"},
         kMistyped,
         kExitFailure,
         "1 of 2 protected values"},
        {"values that cannot tell, right key",
         false,
         {},
         kKey,
         kExitFailure,
         "the current master key cannot be checked"},
        {"values that cannot tell, mistyped key",
         false,
         {},
         kMistyped,
         kExitFailure,
         "--unverified-current-key"},
        {"values that cannot tell, the option",
         false,
         {"--unverified-current-key"},
         kKey,
         kExitOk,
         ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        Make(c.m_bDigits);
        std::filesystem::remove(m_strStore + ".bak");
        const std::string strBefore = ReadText(m_strStore);
        std::vector<std::string> args = c.m_options;
        args.push_back(m_strStore);
        const SCliResult r = RunCli(kPasswdCommand, args, c.m_strCurrent + "\n" + kNewKey + "\n");
        EXPECT_EQ(r.m_nStatus, c.m_nStatus) << r.m_strErr;
        if (c.m_nStatus == kExitOk) {
            EXPECT_EQ(LoginPassword(m_strStore, u"walk-key-2026"), u"pass word 1");
            // After a change of key no file kept opens with the old key.
            EXPECT_EQ(ReadText(m_strStore + ".bak"), ReadText(m_strStore));
        } else {
            EXPECT_NE(r.m_strErr.find(c.m_szErr), std::string::npos) << r.m_strErr;
            EXPECT_NE(r.m_strErr.find("Nothing was changed"), std::string::npos) << r.m_strErr;
            EXPECT_EQ(ReadText(m_strStore), strBefore);
            EXPECT_FALSE(std::filesystem::exists(m_strStore + ".bak"));
            EXPECT_EQ(LoginPassword(m_strStore, kKey16), u"pass word 1");
        }
    }
}

} // namespace
