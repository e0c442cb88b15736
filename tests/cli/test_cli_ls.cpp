/*
 * Checks what RunLs prints for stores built in memory. Each listing test fills a CPasswordData,
 * saves it into a temporary folder of its own and only then runs the command on that path, since
 * the command sees nothing but the file. Output is compared whole, so order, indentation, escapes
 * and stray lines all count. The failure tests instead pin the exit status and the fixed part of
 * the message.
 */
#include "clitesthelpers.h"

#include <gtest/gtest.h>

namespace {

// Top: groups "A" (holding "A1" with item "deep", and item "a-item"), "B"; items
// "top1", "top2". Group "gone" is deleted. Store order differs from name order.
CPasswordData SampleTree() {
    // MakeGroup takes an id, the parent's id and a name, and MakeItem an id, its group's id and a
    // name; 0 stands for the top level.
    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u"B"));
    data.AddGroup(MakeGroup(2, 0, u"A"));
    data.AddGroup(MakeGroup(3, 2, u"A1"));
    data.AddGroup(MakeGroup(4, 0, u"gone"));
    data.AddItem(MakeItem(1001, 0, u"top2"));
    data.AddItem(MakeItem(1002, 2, u"a-item"));
    data.AddItem(MakeItem(1003, 3, u"deep"));
    data.AddItem(MakeItem(1004, 0, u"top1"));
    data.AddItem(MakeItem(1005, 4, u"in gone"));
    data.SetParent(4, -1);
    // Parent -1 takes the group out of the tree. Its item still points to group 4, so a listing
    // that showed "in gone" would have missed that the group is deleted.
    return data;
}

} // namespace

TEST(CliLs, ListsTheTopLevelInStoreOrderWithGroupsMarked) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", SampleTree()));
    const SCliResult r = RunCommand(RunLs, {dir / "s.dat"});
    EXPECT_EQ(r.m_nStatus, kExitOk);
    // Sorting by name would give A/ before B/ and top1 before top2. Groups come before the items
    // of the same level.
    EXPECT_EQ(r.m_strOut, "B/\nA/\ntop2\ntop1\n");
    EXPECT_EQ(r.m_strErr, "");
}

TEST(CliLs, RecursiveListingIndentsTheWholeTree) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", SampleTree()));
    // The option is accepted on either side of the path.
    for (const auto& args : {std::vector<std::string>{"-R", dir / "s.dat"},
                             std::vector<std::string>{dir / "s.dat", "-R"}}) {
        const SCliResult r = RunCommand(RunLs, args);
        EXPECT_EQ(r.m_nStatus, kExitOk);
        // Each level adds two spaces: "deep" lies in A1 within A, so it gets four.
        EXPECT_EQ(r.m_strOut, "B/\nA/\n  A1/\n    deep\n  a-item\ntop2\ntop1\n");
    }
}

TEST(CliLs, NamesAreUtf8AndControlCharactersCannotReachTheTerminal) {
    CTempDir dir("quillet-cli");
    CPasswordData data;
    data.AddItem(MakeItem(1001, 0, u"日本語 \U0001F511"));
    // ESC ] 0; up to BEL is the sequence that sets a terminal's title. ESC, BEL and the newline
    // each become one '?', and the harmless text between them stays.
    data.AddItem(MakeItem(1002, 0, u"evil\x1b]0;title\x07\nname"));
    data.AddItem(MakeItem(1003, 0, std::u16string(1, char16_t(0xD800)) + u"x"));
    ASSERT_TRUE(SaveStore(dir / "s.dat", data));
    const SCliResult r = RunCommand(RunLs, {dir / "s.dat"});
    EXPECT_EQ(r.m_strOut, "日本語 \U0001F511\nevil?]0;title??name\n\uFFFDx\n");
}

// Text that would break the terminal's line or reorder what follows it is shown as '?',
// like the other controls: the line and paragraph separators and every bidirectional
// control. Characters that only join or shape (ZWJ in an emoji sequence) stay.
TEST(CliLs, SeparatorsAndDirectionControlsCannotReachTheTerminal) {
    const struct {
        const char* pszName;
        std::u16string strName;
        std::string strShown;
    } cases[] = {
        {"right-to-left override", u"invoice\u202Efdp.exe", "invoice?fdp.exe"},
        {"line separator", u"a\u2028b", "a?b"},
        {"paragraph separator", u"a\u2029b", "a?b"},
        {"embeddings and pop", u"\u202A\u202B\u202C\u202Dx", "????x"},
        {"isolates", u"\u2066\u2067\u2068x\u2069", "???x?"},
        {"marks", u"\u200E\u200F\u061Cx", "???x"},
        {"next line (C1)", u"a\u0085b", "a?b"},
        {"joiner in an emoji", u"\U0001F468\u200D\U0001F469", "\U0001F468\u200D\U0001F469"},
        {"neighbours kept", u"\u2027\u202F\u2065\u206A", "\u2027\u202F\u2065\u206A"},
    };
    CTempDir dir("quillet-cli");
    CPasswordData data;
    std::string strExpected;
    std::int32_t nID = 1001;
    // All names go into one store as top-level items; as these are listed in store order, the
    // expected text is built in the same loop.
    for (const auto& c : cases) {
        data.AddItem(MakeItem(nID++, 0, c.strName));
        strExpected += c.strShown + "\n";
    }
    ASSERT_TRUE(SaveStore(dir / "s.dat", data));
    const SCliResult r = RunCommand(RunLs, {dir / "s.dat"});
    EXPECT_EQ(r.m_nStatus, kExitOk);
    EXPECT_EQ(r.m_strOut, strExpected);
}

// '\' and '/' in names are escaped, so that '/' alone ends a group's name and separates
// the names of a path; same-named groups are each listed.
TEST(CliLs, NamesWithSlashOrBackslashAreEscaped) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", AwkwardNamesStore()));
    const SCliResult top = RunCommand(RunLs, {dir / "s.dat"});
    EXPECT_EQ(top.m_nStatus, kExitOk);
    EXPECT_EQ(top.m_strOut, "Web/\na\\/b/\nWeb/\nback\\\\/\nGmail\n");
    // Doubled for C++, "\\/" is printed as \/ and is an item named "/"; a group named "\" would be
    // printed as \\/ instead.
    const SCliResult all = RunCommand(RunLs, {"-R", dir / "s.dat"});
    EXPECT_EQ(all.m_strOut, "Web/\n"
                            "  Mail/\n"
                            "    Inbox\n"
                            "  Gmail\n"
                            "a\\/b/\n"
                            "  x\\\\y\n"
                            "  c\\/d\n"
                            "Web/\n"
                            "  Mail/\n"
                            "    Inbox\n"
                            "  Gmail\n"
                            "  Gmail\n"
                            "back\\\\/\n"
                            "  \\/\n"
                            "Gmail\n");
}

TEST(CliLs, DamagedOrMissingStoreFailsWithOneLine) {
    CTempDir dir("quillet-cli");
    const std::string strExample = ReadText(FixturePath("example-200.dat"));
    // The first 100 bytes of a good store begin validly and then stop, so the error is about the
    // missing rest.
    WriteText(dir / "cut.dat", strExample.substr(0, 100));
    struct SCase {
        const char* pszName;
        std::string strPath;
        std::string strExpected;
    };
    const SCase cases[] = {
        {"damaged store", dir / "cut.dat",
         "quillet-cli: " + (dir / "cut.dat") + ": damaged store: data ends early at byte"},
        {"missing store", dir / "none.dat",
         "quillet-cli: " + (dir / "none.dat") + ": cannot open: No such file"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SCliResult r = RunCommand(RunLs, {c.strPath});
        EXPECT_EQ(r.m_nStatus, kExitFailure);
        EXPECT_EQ(r.m_strOut, "");
        // rfind from position 0 matches only at the start, which leaves the byte number and the
        // rest of the system's message open.
        EXPECT_EQ(r.m_strErr.rfind(c.strExpected, 0), 0u) << r.m_strErr;
        EXPECT_EQ(std::count(r.m_strErr.begin(), r.m_strErr.end(), '\n'), 1) << r.m_strErr;
    }
    // A failed listing must not leave an empty store behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.dat"));
}

TEST(CliLs, WrongUsageExitsTwoWithTheUsage) {
    const struct {
        const char* pszName;
        std::vector<std::string> args;
    } cases[] = {
        {"two stores", {"a", "b"}},
        {"unknown option", {"-x", "a"}},
    };
    // The paths need not exist: the usage status is expected, not the failure a missing store
    // gives, so the arguments must be judged before a store is opened.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SCliResult r = RunCommand(RunLs, c.args);
        EXPECT_EQ(r.m_nStatus, kExitUsage);
        EXPECT_NE(r.m_strErr.find("usage: quillet-cli ls"), std::string::npos);
    }
}
