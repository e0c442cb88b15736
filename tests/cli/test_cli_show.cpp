/*
 * Tests the show command: which items a path finds, how their fields are printed, when protected
 * values are deciphered or masked, and how bad input is reported. Show calls RunShow in this
 * process with string streams in place of the standard ones; cases that depend on a real standard
 * input, a prompt or a signal run the built program through a shell or a pseudo-terminal. The
 * fixture saves a new store, whose protected values are enciphered under "TWFu", before the test
 * body runs, and keeps its bytes for comparison. The path tests use AwkwardNamesStore instead, and
 * the flag test builds a store of its own.
 */
#include "cli/commands.h"
#include "clitesthelpers.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passwordfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SRun {
    int m_nStatus;
    std::string m_strOut;
    std::string m_strErr;
};

// The key line, if a test needs one, is passed in strStdin with its newline. An empty string
// stands for input that ends at once, which is enough for runs without -s.
SRun Show(const std::vector<std::string>& args, const std::string& strStdin) {
    std::istringstream in(strStdin);
    std::ostringstream out, err;
    int nStatus = RunShow(args, in, out, err);
    return {nStatus, out.str(), err.str()};
}

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps line ends as they are, so that two reads of a store can be compared byte
    // for byte. A file that cannot be opened gives an empty string, not a failure.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The defaults make a plain, unprotected field. For a protected one the caller passes the value
// already enciphered, since nothing is enciphered here.
CPasswordField Field(const std::u16string& strLabel, const std::u16string& strValue,
                     const std::u16string& strType = u"()", int bProtected = 0) {
    CPasswordField field;
    field.m_strLabel = strLabel;
    field.m_strValue = strValue;
    field.m_strType = strType;
    field.m_bProtected = bProtected;
    return field;
}

// A value protected the way the detail panel writes it back: alphabet positions of the
// field's classes, enciphered under the key.
std::u16string Protect(const std::u16string& strValue, const std::u16string& strType,
                       const std::u16string& strKey) {
    CCipherKey key;
    // The expected result for an acceptable key is -1. EXPECT is used because the ASSERT macros
    // return without a value and so do not compile in a function that returns a string.
    EXPECT_EQ(key.SetMasterKey(strKey), -1);
    std::u16string strStored;
    EXPECT_TRUE(EncodeProtectedValue(key, strType, strValue, strStored));
    return strStored;
}

// A store with Web/Mail/Gmail (protected fields), a second Gmail behind it, a top-level
// item and an item with a multi-line description and control characters.
class ShowTest : public testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes the framework skip the test body, so no test runs against
        // a store that was only half built.
        ASSERT_TRUE(m_temp.IsValid());
        m_strStore = (m_dir / "default.dat").string();

        CPasswordFile file;
        file.m_strPath = m_strStore;
        CPasswordData& data = file.m_data;
        CPasswordGroup web;
        web.m_nID = data.GetNewGroupID();
        web.m_strName = u"Web";
        ASSERT_TRUE(data.AddGroup(web));
        CPasswordGroup mail;
        mail.m_nID = data.GetNewGroupID();
        // The parent is named by ID, so web gets its ID and is added before the group below it.
        mail.m_nParentID = web.m_nID;
        mail.m_strName = u"Mail";
        ASSERT_TRUE(data.AddGroup(mail));

        CPasswordItem gmail;
        gmail.m_nID = data.GetNewItemID();
        gmail.m_nGroupID = mail.m_nID;
        gmail.m_strName = u"Gmail";
        gmail.m_strAddress = u"https://mail.example.com/";
        gmail.m_strDescription = u"personal";
        gmail.m_fields[0] = Field(u"ID", u"alice@example.com");
        // "Ab1" in the U, L, N alphabet is at 10, 37, 1; under "TWFu" the key bytes of
        // positions 0 to 2 are 199, 177, 213, which gives d1 d6 d6.
        gmail.m_fields[1] = Field(u"", u"d1d6d6", u"(ULN)", 1);
        // The two Protect calls here go through the same code that the program deciphers with,
        // while the value above is written out as hex digits. That one ties the stored form down
        // independently: 199 + 10 = 209 = d1, and 177 + 37 = 214 = d6.
        gmail.m_fields[2] = Field(u"PIN", Protect(u"4711", u"(N)", u"TWFu"), u"(N)", 1);
        // Neither label nor value: the tests expect a line for it all the same, blank after the
        // colon even when protected values are masked.
        gmail.m_fields[3] = Field(u"", u"");
        gmail.m_fields[4] = Field(u"秘密", Protect(u"x-y.z", u"(LE)", u"TWFu"), u"(LE)", 1);
        data.AddItem(gmail);

        // A copy in the same group with the same name, so one path matches both items. Only the ID
        // and the description differ, and the description is what tells them apart in the output.
        CPasswordItem second = gmail;
        second.m_nID = data.GetNewItemID();
        second.m_strDescription = u"second of the same name";
        data.AddItem(second);

        CPasswordItem top;
        top.m_nID = data.GetNewItemID();
        // Group 0 is the top level, so this item's path is its name alone.
        top.m_nGroupID = 0;
        top.m_strName = u"Top \u30a2\u30a4\u30c6\u30e0";
        // Holds both kinds of line end and an escape character, which would start a colour
        // sequence if it reached a terminal unchanged.
        top.m_strDescription = u"line one\r\nline two\nline\u001b[31m three";
        data.AddItem(top);

        ASSERT_TRUE(file.Save());
        // Taken after Save, so that a test can show that a run left the file as it was.
        m_strStoreBytes = ReadFile(m_strStore);
    }

    // Must stay declared before m_dir: members are initialized in declaration order, and m_dir
    // takes its value from m_temp.Path().
    CTempDir m_temp{"quillet-show"};
    const fs::path m_dir = m_temp.Path();
    std::string m_strStore;
    std::string m_strStoreBytes;
};

} // namespace

TEST_F(ShowTest, RevealsProtectedValuesWithShowProtected) {
    SRun run = Show({"-s", m_strStore, "Web/Mail/Gmail"}, "TWFu\n");
    ASSERT_EQ(run.m_nStatus, kExitOk) << run.m_strErr;
    // Both items of that name, in store order, with an empty line between them.
    const auto gmail = [](const std::string& strDescription) {
        // A field without a label is called データ and its place counted from one, so m_fields[1] is
        // データ2 and m_fields[3] is データ4.
        return "name: Gmail\n"
               "address: https://mail.example.com/\n"
               "description: " +
               strDescription +
               "\n"
               "ID: alice@example.com\n"
               "データ2: Ab1\n"
               "PIN: 4711\n"
               "データ4: \n"
               "秘密: x-y.z\n";
    };
    EXPECT_EQ(run.m_strOut, gmail("personal") + "\n" + gmail("second of the same name"));
    EXPECT_EQ(run.m_strErr, "");
    // Reading never changes the store.
    EXPECT_EQ(ReadFile(m_strStore), m_strStoreBytes);
}

TEST_F(ShowTest, HidesProtectedValuesWithoutShowProtected) {
    SRun run = Show({m_strStore, "Web/Mail/Gmail"}, "TWFu\n");
    ASSERT_EQ(run.m_nStatus, kExitOk) << run.m_strErr;
    EXPECT_NE(run.m_strOut.find("ID: alice@example.com\n"), std::string::npos);
    // データ4 stays blank between masked lines: its flag is 0, so the mask follows the flag and is
    // not put on every field.
    EXPECT_NE(run.m_strOut.find("データ2: PROTECTED\nPIN: PROTECTED\nデータ4: \n秘密: PROTECTED\n"),
              std::string::npos)
        << run.m_strOut;
    EXPECT_EQ(run.m_strOut.find("Ab1"), std::string::npos);
}

// A wrong key that the values do not fit is refused, as the window warns of it; told to go
// on, show deciphers with it: other characters of each field's alphabet.
TEST_F(ShowTest, WrongKeyShowsOtherCharactersOfTheFieldsAlphabet) {
    // The key differs from the right one in its last character only. The empty output shows that
    // the check comes before any printing, so even the unprotected lines are held back.
    const SRun refused = Show({"--show-protected", m_strStore, "Web/Mail/Gmail"}, "TWFv\n");
    EXPECT_EQ(refused.m_nStatus, kExitFailure);
    EXPECT_EQ(refused.m_strOut, "");
    EXPECT_NE(refused.m_strErr.find("protected values do not decipher correctly"),
              std::string::npos)
        << refused.m_strErr;
    SRun run =
        Show({"--show-protected", "--ignore-key-check", m_strStore, "Web/Mail/Gmail"}, "TWFv\n");
    ASSERT_EQ(run.m_nStatus, kExitOk) << run.m_strErr;
    std::istringstream lines(run.m_strOut);
    std::string strLine;
    std::vector<std::string> values;
    while (std::getline(lines, strLine) && !strLine.empty()) { // the first item
        // Keeps what follows the first ": ", so the index in values is the line's place within the
        // item: 0 to 2 are name, address and description, and 3 to 7 are the five fields.
        values.push_back(strLine.substr(strLine.find(": ") + 2));
    }
    // Three lines of item texts and five fields. It has to stop the test on a mismatch, because
    // the checks below index values up to 7.
    ASSERT_EQ(values.size(), 8u);
    struct {
        std::size_t m_nLine;
        std::size_t m_nLength;
        const char* m_szAlphabet;
    } checks[] = {
        {4, 3, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
        {5, 4, "0123456789"},
        {7, 5, "-.abcdefghijklmnopqrstuvwxyz_"},
    };
    for (const auto& c : checks) {
        const std::string& strValue = values[c.m_nLine];
        // The length does not depend on the key: two hex digits are stored for a character, so
        // "d1d6d6" gives three characters under a wrong key too.
        EXPECT_EQ(strValue.size(), c.m_nLength) << strValue;
        EXPECT_EQ(strValue.find_first_not_of(c.m_szAlphabet), std::string::npos) << strValue;
    }
    EXPECT_NE(values[4], "Ab1");
    EXPECT_NE(values[5], "4711");
}

// The descriptions of the items shown, in order; an empty line must separate items.
static std::vector<std::string> ShownDescriptions(const std::string& strOut) {
    std::vector<std::string> descriptions;
    std::istringstream lines(strOut);
    std::string strLine;
    // Starts true because the first item has no empty line before it; after that, only an empty
    // line sets it again.
    bool bExpectName = true;
    while (std::getline(lines, strLine)) {
        if (strLine.empty()) {
            bExpectName = true;
            continue;
        }
        // rfind with position 0 can match only at the start of the line, so this tests for a
        // prefix. Further lines of a description are printed with an indent and so are not taken
        // for a new item.
        if (strLine.rfind("name: ", 0) == 0) {
            EXPECT_TRUE(bExpectName) << "items not separated by an empty line:\n" << strOut;
            bExpectName = false;
        }
        if (strLine.rfind("description: ", 0) == 0) {
            // 13 is the length of "description: ".
            descriptions.push_back(strLine.substr(13));
        }
    }
    return descriptions;
}

TEST(ShowPaths, EscapedNamesAndEveryMatchInStoreOrder) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", AwkwardNamesStore()));
    struct SCase {
        const char* pszPath;
        std::vector<std::string> descriptions;
    };
    // The compiler takes one level of backslashes away: "a\\/b/x\\\\y" reaches show as a\/b/x\\y,
    // which means item x\y in group a/b. The last case finds the top-level Gmail alone, since a
    // path starts at the top and does not search deeper groups.
    const SCase cases[] = {
        {"Web/Gmail", {"gmail 1", "gmail 2", "gmail 3"}},
        {"Web/Mail/Inbox", {"inbox 1", "inbox 2"}},
        {"a\\/b/x\\\\y", {"backslash"}},
        {"a\\/b/c\\/d", {"slash"}},
        {"back\\\\/\\/", {"only a slash"}},
        {"Gmail", {"top gmail"}},
    };
    for (const SCase& c : cases) {
        SRun run = Show({dir / "s.dat", c.pszPath}, "");
        EXPECT_EQ(run.m_nStatus, kExitOk) << c.pszPath << ": " << run.m_strErr;
        EXPECT_EQ(ShownDescriptions(run.m_strOut), c.descriptions) << c.pszPath;
        EXPECT_EQ(run.m_strErr, "") << c.pszPath;
    }
}

TEST(ShowPaths, UnmatchedOrBadlyEscapedPathsAreFailures) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", AwkwardNamesStore()));
    struct SCase {
        const char* pszPath;
        const char* pszMessage;
    };
    // An unescaped slash always separates, so the first path asks for a group a, not a/b. The
    // message repeats the path in its escaped form up to the group that was not found, as in
    // a\/b/c for a\/b/c/d. The last two have a backslash before an ordinary letter and one at the
    // very end.
    const SCase cases[] = {
        {"a/b/x\\\\y", "no group 'a'"},
        {"a\\/b/nope", "no item 'a\\/b/nope'"},
        {"a\\/b/c/d", "no group 'a\\/b/c'"},
        {"Web/Mail", "'Web/Mail' is a group, not an item"},
        {"a\\/b/x\\y", "'\\' must be followed by '\\' or '/'"},
        {"Web\\", "'\\' must be followed by '\\' or '/'"},
    };
    for (const SCase& c : cases) {
        SRun run = Show({dir / "s.dat", c.pszPath}, "");
        EXPECT_EQ(run.m_nStatus, kExitFailure) << c.pszPath;
        EXPECT_EQ(run.m_strOut, "") << c.pszPath;
        EXPECT_NE(run.m_strErr.find(c.pszMessage), std::string::npos)
            << c.pszPath << ": " << run.m_strErr;
    }
}

TEST_F(ShowTest, ShowsTopLevelItemWithSafeMultiLineDescription) {
    SRun run = Show({m_strStore, "Top アイテム"}, "any-key\n");
    ASSERT_EQ(run.m_nStatus, kExitOk) << run.m_strErr;
    // CR LF and a lone LF both become a newline with an indent of two spaces, so a description
    // cannot imitate a field line. The escape character becomes '?', which leaves "[31m" as
    // harmless text.
    EXPECT_EQ(run.m_strOut, "name: Top アイテム\n"
                            "address: \n"
                            "description: line one\n"
                            "  line two\n"
                            "  line?[31m three\n"
                            "データ1: \nデータ2: \nデータ3: \nデータ4: \nデータ5: \n");
}

TEST_F(ShowTest, RefusesKeyWithDisallowedCharacterNamingItsPosition) {
    // Positions count characters from one, not bytes or UTF-16 units. In the last key the backtick
    // is the eighth byte and the fourth UTF-16 unit, but the third character. The space after the
    // number keeps "position 3 " from matching 30 or more.
    struct {
        const char* pszName;
        std::string m_strKey;
        const char* m_szPosition;
    } cases[] = {
        {"space", "ab cd\n", "position 3 "},
        {"brace first", "{x\n", "position 1 "},
        {"after multi-byte characters", "\xe3\x81\x82\xf0\x9f\x98\x80`\n",
         "position 3 "}, // あ, an emoji, then `
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        SRun run = Show({"-s", m_strStore, "Web/Mail/Gmail"}, c.m_strKey);
        EXPECT_EQ(run.m_nStatus, kExitFailure);
        EXPECT_EQ(run.m_strOut, "");
        EXPECT_NE(run.m_strErr.find(c.m_szPosition), std::string::npos) << run.m_strErr;
    }
}

TEST_F(ShowTest, MissingKeyOrBadUtf8KeyIsAFailure) {
    // The first input has no line at all, which differs from the empty line accepted below; the
    // second is a line that is not valid UTF-8.
    for (const char* szInput : {"", "\xff\xfe\n"}) {
        SRun run = Show({"-s", m_strStore, "Web/Mail/Gmail"}, szInput);
        EXPECT_EQ(run.m_nStatus, kExitFailure);
        EXPECT_EQ(run.m_strOut, "");
        EXPECT_FALSE(run.m_strErr.empty());
    }
    // An empty line is the empty master key, which is allowed (not the store's key here: its
    // values say so, and the option goes on all the same).
    EXPECT_EQ(Show({"-s", "--ignore-key-check", m_strStore, "Web/Mail/Gmail"}, "\n").m_nStatus,
              kExitOk);
}

TEST_F(ShowTest, UnknownPathsAreFailuresThatNameThePath) {
    // Groups are looked up before the item, so the message names the first part that fails. A
    // leading slash makes an empty group name in front, and an empty path asks for an item with an
    // empty name.
    struct {
        const char* m_szPath;
        const char* m_szMessage;
    } cases[] = {
        {"Web/Mail/Yahoo", "no item 'Web/Mail/Yahoo'"},
        {"Web/Post/Gmail", "no group 'Web/Post'"},
        {"Web/Mail", "'Web/Mail' is a group, not an item"},
        {"Gmail", "no item 'Gmail'"},
        {"/Web/Mail/Gmail", "no group ''"},
        {"", "no item ''"},
    };
    for (const auto& c : cases) {
        SRun run = Show({m_strStore, c.m_szPath}, "TWFu\n");
        EXPECT_EQ(run.m_nStatus, kExitFailure) << c.m_szPath;
        EXPECT_EQ(run.m_strOut, "");
        EXPECT_NE(run.m_strErr.find(c.m_szMessage), std::string::npos) << run.m_strErr;
    }
}

TEST_F(ShowTest, MissingStoreIsAFailureAndIsNotCreated) {
    fs::path missing = m_dir / "none.dat";
    SRun run = Show({missing.string(), "Web/Mail/Gmail"}, "TWFu\n");
    EXPECT_EQ(run.m_nStatus, kExitFailure);
    EXPECT_NE(run.m_strErr.find(missing.string()), std::string::npos);
    // Opening a missing store must not leave an empty file behind at a mistyped path.
    EXPECT_FALSE(fs::exists(missing));
}

TEST(Show, WrongUsageIsStatusTwo) {
    // Too few or too many arguments and an unknown option; "-s" does not count towards the two
    // that are needed. The usage status is expected although the test creates none of these files,
    // so the arguments are judged before a store is opened.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {}, {"store.dat"}, {"-s", "store.dat"}, {"a", "b", "c"}, {"-x", "a", "b"}}) {
        SRun run = Show(args, "");
        EXPECT_EQ(run.m_nStatus, kExitUsage);
        EXPECT_NE(run.m_strErr.find("usage: quillet-cli show"), std::string::npos);
    }
    SRun help = Show({"--help"}, "");
    EXPECT_EQ(help.m_nStatus, kExitOk);
    EXPECT_NE(help.m_strOut.find("PROTECTED"), std::string::npos);
}

TEST_F(ShowTest, CommandLineToolReadsKeyFromPipedStdinWithoutPrompt) {
    fs::path keyFile = m_dir / "key.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(keyFile) << "TWFu\n";
    fs::path outFile = m_dir / "out.txt";
    fs::path errFile = m_dir / "err.txt";
    std::string strCmd = std::string("'") + QUILLET_CLI_PATH + "' show -s '" + m_strStore +
                         "' Web/Mail/Gmail < '" + keyFile.string() + "' > '" + outFile.string() +
                         "' 2> '" + errFile.string() + "'";
    // system returns a wait status, not the exit code, so WIFEXITED has to hold before WEXITSTATUS
    // means anything.
    int nRaw = std::system(strCmd.c_str());
    ASSERT_TRUE(WIFEXITED(nRaw));
    EXPECT_EQ(WEXITSTATUS(nRaw), 0) << ReadFile(errFile);
    EXPECT_NE(ReadFile(outFile).find("データ2: Ab1\nPIN: 4711\n"), std::string::npos);
    // Prompt text would show up here or break the reading of the output, so an empty file means
    // that none was written to standard error.
    EXPECT_EQ(ReadFile(errFile), "");
}

// Without -s no master key is read: the command works with standard input closed or
// empty, and leaves it unread.
TEST_F(ShowTest, WithoutShowProtectedReadsNoMasterKey) {
    std::istringstream in("TWFu\n");
    std::ostringstream out, err;
    ASSERT_EQ(RunShow({m_strStore, "Web/Mail/Gmail"}, in, out, err), kExitOk) << err.str();
    // Nothing was taken from the stream: reading the key line would have moved the position to 5.
    EXPECT_EQ(in.tellg(), 0);

    struct SCase {
        const char* pszOption;
        int nStatus;
        const char* pszInOut; // expected in the output
        const char* pszInErr; // expected in standard error
    };
    // An empty expected text is found in any string, so a blank entry leaves that stream
    // unchecked.
    const SCase cases[] = {
        {"", 0, "データ2: PROTECTED\n", ""},
        {"-s", 1, "", "no master key"},
    };
    for (const SCase& c : cases) {
        const fs::path outFile = m_dir / "out.txt";
        const fs::path errFile = m_dir / "err.txt";
        // "<&-" makes the shell start the program with standard input closed, which is not the
        // same as an empty input. An empty option only adds a space to the command.
        const std::string strCmd = std::string("'") + QUILLET_CLI_PATH + "' show " + c.pszOption +
                                   " '" + m_strStore + "' Web/Mail/Gmail <&- > '" +
                                   outFile.string() + "' 2> '" + errFile.string() + "'";
        const int nRaw = std::system(strCmd.c_str());
        ASSERT_TRUE(WIFEXITED(nRaw));
        EXPECT_EQ(WEXITSTATUS(nRaw), c.nStatus) << c.pszOption << ReadFile(errFile);
        EXPECT_NE(ReadFile(outFile).find(c.pszInOut), std::string::npos) << c.pszOption;
        EXPECT_NE(ReadFile(errFile).find(c.pszInErr), std::string::npos) << c.pszOption;
    }
}

// Ctrl-C or a kill at the master key prompt of an interactive run leaves the terminal
// with its echo on.
TEST_F(ShowTest, SignalAtTheKeyPromptRestoresEcho) {
    struct SCase {
        const char* pszName;
        int nSignal;
        bool bTyped; // Ctrl-C typed on the terminal rather than sent by kill
    };
    const SCase cases[] = {{"Ctrl-C", SIGINT, true}, {"SIGTERM", SIGTERM, false}};
    for (const SCase& c : cases) {
        CPtyRun run({"show", "-s", m_strStore, "Web/Mail/Gmail"}, true, true, true);
        ASSERT_TRUE(run.IsStarted());
        // Waits for both the prompt and the echo being off. A signal sent earlier could end the
        // program before it had changed the terminal, and the echo check below would then prove
        // nothing.
        ASSERT_TRUE(run.WaitFor([&] {
            return run.GetOutput().find("Master key: ") != std::string::npos && !run.IsEchoOn();
        })) << c.pszName
            << ": " << run.GetOutput();
        if (c.bTyped) {
            // Byte 3 is Ctrl-C: the terminal itself turns it into SIGINT for the foreground
            // process group, whereas the other case signals the process directly.
            ASSERT_EQ(write(run.GetMaster(), "\x03", 1), 1);
        } else {
            ASSERT_EQ(kill(run.GetPid(), c.nSignal), 0);
        }
        const int nStatus = run.Wait();
        // The program must end by the signal itself, not exit with a code of its own, so that
        // whoever started it can see what ended it.
        ASSERT_TRUE(WIFSIGNALED(nStatus)) << c.pszName << ": " << nStatus;
        EXPECT_EQ(WTERMSIG(nStatus), c.nSignal) << c.pszName;
        // Read after the process has ended, so the echo must have been restored before it died.
        EXPECT_TRUE(run.IsEchoOn()) << c.pszName;
        EXPECT_EQ(run.GetOutput().find("Ab1"), std::string::npos);
    }
}

// The store's protection flag is a whole number: any nonzero value marks a protected field,
// as the detail panel reads it, not only 1.
TEST(CliShowFlag, AnyNonzeroProtectionFlagIsProtected) {
    CTempDir dir("quillet-show-flag");
    const std::string strStore = dir / "default.dat";
    CPasswordFile file;
    file.m_strPath = strStore;
    CPasswordItem item;
    item.m_nID = file.m_data.GetNewItemID();
    item.m_strName = u"Flags";
    // Values that narrower tests would miss: 2 fails a comparison with 1, -1 fails a test for
    // greater than zero, and 256 becomes 0 when cut to one byte.
    const int flags[] = {1, 2, -1, 0x7fffffff, 256};
    for (int i = 0; i < 5; ++i) {
        item.m_fields[i] = Field(u"F" + std::u16string(1, static_cast<char16_t>(u'0' + i)),
                                 Protect(u"Ab1", u"(ULN)", u"TWFu"), u"(ULN)", flags[i]);
    }
    // The group is left at its default, and the bare path "Flags" below finds the item at the top
    // level.
    file.m_data.AddItem(item);
    ASSERT_TRUE(file.Save());

    const SRun hidden = Show({strStore, "Flags"}, "");
    ASSERT_EQ(hidden.m_nStatus, kExitOk) << hidden.m_strErr;
    EXPECT_EQ(hidden.m_strOut, "name: Flags\naddress: \ndescription: \n"
                               "F0: PROTECTED\nF1: PROTECTED\nF2: PROTECTED\nF3: PROTECTED\n"
                               "F4: PROTECTED\n");
    const SRun shown = Show({"-s", strStore, "Flags"}, "TWFu\n");
    ASSERT_EQ(shown.m_nStatus, kExitOk) << shown.m_strErr;
    EXPECT_EQ(shown.m_strOut, "name: Flags\naddress: \ndescription: \n"
                              "F0: Ab1\nF1: Ab1\nF2: Ab1\nF3: Ab1\nF4: Ab1\n");
}
