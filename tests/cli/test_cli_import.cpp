/*
 * Tests the import command, which builds a new store from a JSON export or from the CSV of a
 * browser or password manager. The JSON tests save a store, export it, import the result and
 * compare the two files byte for byte, or feed broken text and check the reported position. The
 * CSV tests write a file, pass the master key on standard input, load the new store and decode its
 * protected fields under the same key. Common to both is the rule that a refused import leaves the
 * folder as it was.
 */
#include "clitesthelpers.h"

#include "cli/cliutil.h"
#include "cli/jsonreader.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using nlohmann::json;
using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

// Japanese characters in the key make the tests pass through the conversion from UTF-8 to UTF-16
// on both sides: in the command, which reads the key as bytes, and in MasterKey below.
const char kMasterKey[] = "k3y-マスター";

// strStdin is the whole of standard input: the master key line for CSV, or the JSON text itself
// when IN is "-". The command reads nothing from the real console, so a test cannot hang waiting
// for a key.
SCliResult RunImportWith(const std::vector<std::string>& args, const std::string& strStdin) {
    std::istringstream in(strStdin);
    std::ostringstream out, err;
    const int n = RunImport(args, in, out, err);
    return {n, out.str(), err.str()};
}

// Gives the key that the command should arrive at after reading kMasterKey from its input; the
// tests decode with it. SetMasterKey returns -1 for a key it takes. The checks are EXPECT and not
// ASSERT because ASSERT works only in functions that return void.
CCipherKey MasterKey() {
    CCipherKey key;
    const std::string str = kMasterKey;
    std::u16string str16;
    EXPECT_TRUE(FromUtf8(str, str16));
    EXPECT_EQ(key.SetMasterKey(str16), -1);
    return key;
}

// A store of everything the format carries: nested and empty-named groups, Japanese and
// non-BMP text, code units that are no valid UTF-16, control characters, protected
// values, odd flags, type strings and reserved values, and records out of the tree.
CPasswordData EverythingStore() {
    CPasswordData data;
    // Header values unlike the 100 and -1 of the JSON samples below, so an import that filled in
    // constants would fail the comparison of bytes.
    data.m_nHeaderValue = 7;
    data.m_nReserved = 123456;
    // One day before 1970: the time is signed and must survive as a negative number.
    data.m_tCreated = -86400;
    const CCipherKey key = MasterKey();
    // AddGroup returns the ID of the new group, which serves as the parent of the next one; parent
    // 0 is the top level. Each group here lies inside the one before, and the middle one has an
    // empty name.
    const int nWork = AddGroup(data, u"仕事", 0, u"説明\r\n二行目");
    const int nInner = AddGroup(data, u"", nWork);
    const int nDeep = AddGroup(data, u"深い \U0001F511", nInner, u"tab\there");
    AddItem(data, nDeep, u"bank", [&](CPasswordItem& item) {
        item.m_strDescription = u"line1\nline2 \"quoted\" \\ /";
        item.m_nReserved = -5;
        item.m_strAddress = u"https://example.jp/?q=1&r=2";
        item.m_fields[0].m_strLabel = u"ID";
        item.m_fields[0].m_strValue = u"taro";
        item.m_fields[1].m_strLabel = u"パスワード";
        item.m_fields[1].m_bProtected = 1;
        item.m_fields[1].m_strType = u"(ULNM)";
        // The type is set before this call, because the value is encoded under the type that is
        // stored beside it. Decoding needs the same type and the same key.
        EXPECT_TRUE(EncodeProtectedValue(key, item.m_fields[1].m_strType, u"Pa$$w0rd",
                                         item.m_fields[1].m_strValue));
        item.m_fields[2].m_bProtected = 2; // any nonzero flag is carried as it is
        item.m_fields[2].m_strValue = u"zz";
        item.m_fields[3].m_strType = u"(UUX)";
        // 0xD800 is followed by "b" and 0xDC01 comes after it, so neither half finds a partner.
        // UTF-8 has no form for a lone surrogate, so the JSON must carry these units in another
        // way and still give them back unchanged.
        std::u16string strOdd = u"a";
        strOdd += char16_t(0xD800); // lone halves of surrogate pairs
        strOdd += u"b";
        strOdd += char16_t(0xDC01);
        strOdd += u"\x01\x7f\u0085\u3000"s;
        // A zero unit inside the text. Code that took it for the end of the string would lose it,
        // since the length must come from the string object.
        strOdd += char16_t(0);
        item.m_fields[4].m_strValue = strOdd;
        item.m_fields[4].m_strLabel = strOdd;
    });
    AddItem(data, nWork, u"");
    AddItem(data, 0, u"top 🔑");
    // Out of the tree: a deleted group with its own item and sub-group, an item of no
    // group. Export leaves them out, as the store file does.
    const int nGone = AddGroup(data, u"gone", nWork);
    AddGroup(data, u"under gone", nGone);
    AddItem(data, nGone, u"in gone");
    // Done once the sub-group and the item are in place: both hang from this group and leave the
    // tree with it.
    data.SetParent(nGone, -1);
    AddItem(data, 999, u"of no group");
    AddGroup(data, u"last", 0, u"after the deleted ones");
    return data;
}

// A chain of nCount groups, each inside the one before, with an item in the deepest.
CPasswordData ChainStore(int nCount) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    int nParent = 0;
    for (int i = 0; i < nCount; ++i) {
        nParent = AddGroup(data, u"g", nParent);
    }
    AddItem(data, nParent, u"deepest");
    return data;
}

// The text of a JSON store with one item whose member list is replaced.
std::string StoreWithItem(const std::string& strItem) {
    // strItem is put in as it is, valid or not, so a test can plant an error inside it. The text
    // before it is 71 characters long, which puts the item's opening brace at column 72; the
    // columns expected below count from there.
    return R"({"header":{"value":100,"reserved":-1,"created":0},"groups":[],"items":[)" + strItem +
           "]}";
}

// The raw string needs the delimiter j because the type "()" contains a parenthesis followed by a
// quote, which would end a plain raw string.
const char kField[] = R"j({"label":"","protected":0,"value":"","type":"()"})j";

// A list of nCount equal fields, parted by commas. The format wants exactly five, so Fields(4) and
// Fields(6) make the lists on either side of the limit.
std::string Fields(int nCount) {
    std::string str = "[";
    for (int i = 0; i < nCount; ++i) {
        str += std::string(i == 0 ? "" : ",") + kField;
    }
    return str + "]";
}

// Opens the file read-only, so that looking at a store cannot change what a test compares later.
// The data is returned by value and outlives the local file object. A failed load is recorded with
// its reason, but the caller goes on.
CPasswordData LoadStore(const std::string& strPath) {
    CPasswordFile file(CPasswordFile::EAccess::ReadOnly);
    file.m_strPath = strPath;
    EXPECT_TRUE(file.LoadExisting()) << file.GetLastFailure().Describe();
    return file.m_data;
}

} // namespace

// Export, then import, gives back the store file byte for byte; from a file and from
// standard input.
TEST(CliImportJson, ExportThenImportGivesBackTheSameBytes) {
    CTempDir dir("quillet-cli");
    struct SCase {
        const char* pszName;
        std::string strStore; // the store file to start from
    };
    // The stores are written before the table is built, so each row can simply name a file,
    // whether it was made here or is a fixture.
    ASSERT_TRUE(SaveStore(dir / "empty.dat", CPasswordData()));
    ASSERT_TRUE(SaveStore(dir / "everything.dat", EverythingStore()));
    ASSERT_TRUE(SaveStore(dir / "chain.dat", ChainStore(1000)));
    ASSERT_TRUE(SaveStore(dir / "awkward.dat", AwkwardNamesStore()));
    // The position of a row decides its file names. The store with everything is third, at index
    // 2, and the check after the loop opens i2.dat for that reason; a row put in before it would
    // shift the number.
    const SCase cases[] = {
        {"the 200-byte example", FixturePath("example-200.dat")},
        {"an empty store", dir / "empty.dat"},
        {"everything the format carries", dir / "everything.dat"},
        {"1000 groups, each inside the one before", dir / "chain.dat"},
        {"names that need escaping", dir / "awkward.dat"},
    };
    int n = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string strJson = dir / ("e" + std::to_string(n) + ".json");
        const std::string strOut = dir / ("i" + std::to_string(n) + ".dat");
        // The increment sits in the last of the three names, so the export e, the import i and the
        // import from standard input s of one row share a number.
        const std::string strOutStdin = dir / ("s" + std::to_string(n++) + ".dat");
        ASSERT_EQ(RunCommand(RunExport, {c.strStore, strJson}).m_nStatus, kExitOk);

        // No --format is given, so this also covers JSON as the default; the run from standard
        // input below names it.
        const SCliResult r = RunImportWith({strJson, strOut}, "");
        ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        EXPECT_EQ(r.m_strOut, "");
        EXPECT_EQ(r.m_strErr, "");
        // Compares the raw bytes of the files and not the loaded data, so a difference in order,
        // header or padding would show as well.
        EXPECT_EQ(ReadText(strOut), ReadText(c.strStore));

        const SCliResult rStdin =
            RunImportWith({"--format", "json", "-", strOutStdin}, ReadText(strJson));
        ASSERT_EQ(rStdin.m_nStatus, kExitOk) << rStdin.m_strErr;
        EXPECT_EQ(ReadText(strOutStdin), ReadText(c.strStore));
    }
    // The deleted records were not in the export, and are not in the import.
    const CPasswordData data = LoadStore(dir / "i2.dat");
    for (const CItemView& item : data.GetItems()) {
        EXPECT_NE(item.m_strName, u"in gone");
        EXPECT_NE(item.m_strName, u"of no group");
    }
    // Four groups remain: the three nested ones and "last". "gone" and the group under it are
    // missing.
    EXPECT_EQ(data.GetGroups().size(), 4u);
}

// Members in another order, other white space and escapes give the same store.
TEST(CliImportJson, MemberOrderAndWhiteSpaceDoNotMatter) {
    CTempDir dir("quillet-cli");
    CPasswordData data = AwkwardNamesStore();
    data.m_tCreated = 1700000000;
    AddItem(data, 2, u"full", [](CPasswordItem& item) {
        item.m_strDescription = u"日本語 and \U0001F511\n";
        item.m_fields[1].m_bProtected = 1;
        item.m_fields[1].m_strValue = u"0a1b";
        item.m_fields[1].m_strType = u"(LN)";
    });
    ASSERT_TRUE(SaveStore(dir / "s.dat", data));
    ASSERT_EQ(RunCommand(RunExport, {dir / "s.dat", dir / "e.json"}).m_nStatus, kExitOk);
    // nlohmann sorts members by name ("address" first, "header" after "groups") and
    // writes indented text with \u escapes for everything outside ASCII.
    const std::string strRewritten =
        json::parse(ReadText(dir / "e.json")).dump(3, ' ', true) + "\r\n\t";
    // The line end and tab added after the closing brace must be accepted as white space, whereas
    // other text at that place is an error, as the table of refused texts shows.
    WriteText(dir / "r.json", strRewritten);
    const SCliResult r = RunImportWith({dir / "r.json", dir / "i.dat"}, "");
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    // The order of members in the text must leave no trace: the store file is the same as the one
    // exported, byte for byte.
    EXPECT_EQ(ReadText(dir / "i.dat"), ReadText(dir / "s.dat"));
}

// Characters at the edge of and beyond the basic plane, as \u escapes and as raw UTF-8,
// become their UTF-16 code units: one unit up to U+FFFF, a surrogate pair above it.
TEST(CliImportJson, CharactersBeyondTheBasicPlaneBecomeTheirUtf16Units) {
    const struct {
        const char* pszName;
        std::string strJson;
        std::u16string strUnits;
    } cases[] = {
        {"U+FFFF escaped", R"("\uFFFF")", {char16_t(0xFFFF)}},
        {"U+FFFF raw", "\"\xEF\xBF\xBF\"", {char16_t(0xFFFF)}},
        {"U+10000 escaped", R"("\ud800\uDC00")", {char16_t(0xD800), char16_t(0xDC00)}},
        {"U+10000 raw", "\"\xF0\x90\x80\x80\"", {char16_t(0xD800), char16_t(0xDC00)}},
        {"U+10FFFF escaped", R"("\uDBFF\udfff")", {char16_t(0xDBFF), char16_t(0xDFFF)}},
        {"U+10FFFF raw", "\"\xF4\x8F\xBF\xBF\"", {char16_t(0xDBFF), char16_t(0xDFFF)}},
        {"between other characters",
         "\"a\xF0\x9F\x94\x91\\u00e9\xEF\xBF\xBFz\"",
         {u'a', char16_t(0xD83D), char16_t(0xDD11), char16_t(0xE9), char16_t(0xFFFF), u'z'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The reader is used directly here, without a store around the string, so that a failure
        // points at the decoding and not at the import.
        CJsonReader reader(c.strJson);
        std::u16string str;
        try {
            str = reader.ReadString("a string");
            // Proves that the string was read up to its closing quote and that nothing is left
            // over.
            reader.ExpectEnd();
        } catch (const CJsonError& e) {
            // Turns the exception into a failure that carries the reader's own description. The
            // loop then goes on with the next row, where str starts empty again.
            ADD_FAILURE() << e.Describe();
        }
        EXPECT_EQ(str, c.strUnits);
    }
}

// JSON that is malformed or describes no store is refused with its line and column, and
// no file is made.
TEST(CliImportJson, RefusedWithLineAndColumnAndNothingWritten) {
    CTempDir dir("quillet-cli");
    // 50 characters long, so the text that is cut off after it ends at column 51. The expected
    // columns of the rows that use it count from this length, and a change here moves them.
    const std::string strHeader = R"({"header":{"value":100,"reserved":-1,"created":0},)";
    // The first 55 characters of an item. After the 71 characters of StoreWithItem the next member
    // starts at column 127, and the bracket of a "fields" list at 136.
    const std::string strItem = R"({"name":"i","description":"","reserved":0,"address":"",)";
    std::string strTooManyGroups = strHeader + R"("items":[],"groups":[)";
    // 1001 groups, one more than a store may hold. Each is valid by itself, so the number of them
    // is the only thing to refuse.
    for (int i = 0; i < 1001; ++i) {
        strTooManyGroups += std::string(i == 0 ? "" : ",") +
                            R"({"name":"g","description":"","groups":[],"items":[]})";
    }
    strTooManyGroups += "]}";
    struct SCase {
        const char* pszName;
        std::string strText;
        // A part of the message is enough. Where a position is given, lines and columns count from
        // 1, and columns count characters: the three Japanese characters of one row take nine
        // bytes but three columns, which gives column 89 and not 95.
        std::string strError; // after "quillet-cli import: IN: "
    } cases[] = {
        {"empty", "", "line 1, column 1: expected a store"},
        {"an array", "[]", "line 1, column 1: expected a store"},
        {"cut off", strHeader, "line 1, column 51: the text ends here; expected a member name"},
        {"trailing comma on its own line",
         "{\n  \"header\": {\"value\": 100, \"reserved\": -1, \"created\": 0},\n"
         "  \"groups\": [],\n  \"items\": [],\n}",
         "line 5, column 1: unexpected '}'; expected a member name in quotes"},
        {"string not closed", "{\"header", "line 1, column 2: the string that starts here"},
        {"unknown escape", R"({"he\x":1})", "line 1, column 6: unknown escape"},
        {"short \\u escape", R"({"\u12":1})", "line 1, column 7: \\u must be followed"},
        {"raw tab in a string", "{\"a\tb\":1}",
         "line 1, column 4: a control character in a string"},
        {"invalid UTF-8", "{\"\xff\":1}", "line 1, column 3: the text is not valid UTF-8"},
        {"overlong UTF-8", "{\"\xc0\xaf\":1}", "line 1, column 3: the text is not valid UTF-8"},
        {"text after the store", strHeader + R"("groups":[],"items":[]} x)",
         "line 1, column 75: unexpected 'x'; expected the end of the text"},
        {"leading zero", R"({"header":{"value":01,)",
         "line 1, column 21: unexpected '1'; expected ',' or '}'"},
        {"fraction", strHeader + R"("groups":[],"items":[]})" + "", ""}, // replaced below
        {"reserved out of range", R"({"header":{"value":100,"reserved":2147483648,"created":0}})",
         "line 1, column 35: \"reserved\" must be an integer from -2147483648 to 2147483647"},
        {"created past 64 bits",
         R"({"header":{"value":100,"reserved":-1,"created":9223372036854775808}})",
         "line 1, column 48: \"created\" must be an integer"},
        {"value twice", R"({"header":{"value":100,"value":100}})",
         "line 1, column 24: \"value\" appears twice in the header"},
        {"header lacks created", R"({"header":{"value":100,"reserved":-1}})",
         "line 1, column 11: the header lacks \"created\""},
        {"store lacks items", strHeader + R"("groups":[]})",
         "line 1, column 1: the store lacks \"items\""},
        {"unknown member", StoreWithItem(strItem + R"("id":1001,"fields":)" + Fields(5) + "}"),
         "line 1, column 127: unknown member \"id\" in an item"},
        {"name is a number",
         StoreWithItem(R"({"name":5,"description":"","reserved":0,"address":"","fields":)" +
                       Fields(5) + "}"),
         "line 1, column 80: \"name\" must be a string"},
        {"four fields", StoreWithItem(strItem + R"("fields":)" + Fields(4) + "}"),
         "line 1, column 136: an item has five fields; this list has 4"},
        {"six fields", StoreWithItem(strItem + R"("fields":)" + Fields(6) + "}"),
         "an item has five fields; this is a sixth"},
        {"field lacks type",
         StoreWithItem(strItem + R"("fields":[{"label":"","protected":0,"value":""},)" + kField +
                       "," + kField + "," + kField + "," + kField + "]}"),
         "line 1, column 137: a field lacks \"type\""},
        {"protected is true",
         StoreWithItem(strItem + R"("fields":[{"label":"","protected":true,"value":"",)" +
                       R"j("type":"()"},)j" + kField + "," + kField + "," + kField + "," + kField +
                       "]}"),
         "line 1, column 161: \"protected\" must be an integer"},
        {"columns count characters",
         strHeader + "\"groups\":[{\"name\":\"日本語\",\"description\":x",
         "line 1, column 89: unexpected 'x'; expected a value"},
        {"more than 1000 groups", strTooManyGroups,
         "more than 1000 groups: a store holds at most 1000 groups"},
    };
    // A fraction where a flag belongs.
    cases[12].strText = StoreWithItem(
        strItem + R"j("fields":[{"label":"","protected":1.5,"value":"","type":"()"},)j" + kField +
        "," + kField + "," + kField + "," + kField + "]}");
    // Index 12 is the row named "fraction", so a row added or removed before it calls for another
    // index here. Column 161 is the item's start at 72, plus 55 for its first members, 10 for the
    // opening of the list, 12 for the label and 12 for the name "protected" with its colon.
    cases[12].strError = "line 1, column 161: \"protected\" must be an integer";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The same file is overwritten for each row, so the folder holds one known entry whatever
        // the row was.
        WriteText(dir / "in.json", c.strText);
        const SCliResult r = RunImportWith({dir / "in.json", dir / "out.dat"}, "");
        EXPECT_EQ(r.m_nStatus, kExitFailure);
        const std::string strStart = "quillet-cli import: " + (dir / "in.json") + ": ";
        EXPECT_EQ(r.m_strErr.rfind(strStart, 0), 0u) << r.m_strErr;
        // The search starts behind the path, so that nothing in the folder's name can pass for the
        // message.
        EXPECT_NE(r.m_strErr.find(c.strError, strStart.size()), std::string::npos) << r.m_strErr;
        // One line per refusal: the reader stops at the first error.
        EXPECT_EQ(std::count(r.m_strErr.begin(), r.m_strErr.end(), '\n'), 1) << r.m_strErr;
        // Compares the whole folder and not just out.dat, so a temporary file left behind would be
        // noticed too.
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"in.json"});
    }
}

// STORE is made new or not at all: an existing file, a link (even one that leads
// nowhere) and a folder that is not there are refused, and nothing is left behind.
TEST(CliImport, NeverWritesOverAnExistingStore) {
    CTempDir dir("quillet-cli");
    ASSERT_EQ(RunCommand(RunExport, {FixturePath("example-200.dat"), dir / "e.json"}).m_nStatus,
              kExitOk);
    WriteText(dir / "p.csv", "name,url,username,password\nA,u,v,w\n");
    WriteText(dir / "old.dat", "precious");
    // A link to a file that does not exist. A check that follows links would report the name as
    // free, and writing would then create the target.
    fs::create_symlink(dir / "nowhere.dat", dir / "link.dat");
    struct SCase {
        const char* pszName;
        std::vector<std::string> args;
        std::string strErr;
    } cases[] = {
        {"existing file", {dir / "e.json", dir / "old.dat"}, "already exists"},
        {"existing file, csv",
         {"--format", "csv", dir / "p.csv", dir / "old.dat"},
         "already exists"},
        {"dangling link", {dir / "e.json", dir / "link.dat"}, "already exists"},
        {"existing folder", {dir / "e.json", dir.Path().string()}, "already exists"},
        {"missing folder", {dir / "e.json", dir / "no/new.dat"}, "cannot create"},
    };
    // Taken after the files and the link are in place; each refused run must leave just these
    // names.
    const std::vector<std::string> before = FolderEntries(dir.Path());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A valid key is supplied in each row, so a refusal cannot come from a missing key.
        const SCliResult r = RunImportWith(c.args, std::string(kMasterKey) + "\n");
        EXPECT_EQ(r.m_nStatus, kExitFailure);
        EXPECT_NE(r.m_strErr.find(c.strErr), std::string::npos) << r.m_strErr;
        // The existing store is noticed before the key is asked for: nobody should have to type a
        // key for an import that cannot succeed.
        EXPECT_EQ(r.m_strErr.find("Master key"), std::string::npos);
        EXPECT_EQ(FolderEntries(dir.Path()), before);
    }
    EXPECT_EQ(ReadText(dir / "old.dat"), "precious");
    // The link is still a link and its target was not made, so it was neither replaced nor
    // followed.
    EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
    EXPECT_FALSE(fs::exists(dir / "nowhere.dat"));
}

// None of the paths a, b and c exists, yet the status is the one for wrong usage and not the one
// for failure. That shows that the arguments are judged before any file is opened.
TEST(CliImport, WrongUsageIsStatus2AndReadsNothing) {
    CTempDir dir("quillet-cli");
    struct SCase {
        const char* pszName;
        std::vector<std::string> args;
        std::string strErr;
    } cases[] = {
        {"csv from standard input", {"--format", "csv", "-", dir / "s.dat"}, "IN cannot be '-'"},
        {"unprotected with json",
         {"--allow-unprotected", dir / "a.json", dir / "s.dat"},
         "--allow-unprotected is for --format csv"},
        {"unknown format", {"--format", "xml", dir / "a", dir / "s.dat"}, "unknown format 'xml'"},
        {"unknown option", {"-x", dir / "a", dir / "s.dat"}, "unknown option '-x'"},
        {"one path", {dir / "a"}, "usage: quillet-cli import"},
        {"three paths", {dir / "a", dir / "b", dir / "c"}, "usage: quillet-cli import"},
        {"store on standard output", {dir / "a", "-"}, "STORE must name a file"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SCliResult r = RunImportWith(c.args, "key\n");
        EXPECT_EQ(r.m_nStatus, kExitUsage);
        EXPECT_NE(r.m_strErr.find(c.strErr), std::string::npos) << r.m_strErr;
        // The usage line is printed with each of these errors, also when a more exact message
        // comes first.
        EXPECT_NE(r.m_strErr.find("usage: quillet-cli import"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
}

namespace {

// What one CSV line should become. strPassword is the readable text, which the test compares after
// decoding, while strType is the list of classes the import must have picked for it. bProtected
// comes last with a default, so only the row with an unprotected password names it.
struct SExpectedItem {
    std::u16string strName;
    std::u16string strUrl;
    std::u16string strUser;
    std::u16string strPassword;
    std::u16string strNote;
    std::u16string strType; // of the password field
    bool bProtected = true;
};

struct SCsvCase {
    const char* pszName;
    // The first line is the header and decides how the rest is read. Names in it match without
    // regard to case or to blanks around them, as "USERNAME" and " Name " show, and the order of
    // columns is free. Columns that the format does not use are ignored.
    std::string strCsv;
    bool bAllowUnprotected;
    int nStatus;
    // An item without a name takes its URL as the name; without a URL either, it gets a numbered
    // one, such as Item1002 for the second line of a file. A blank line gives no item.
    std::vector<SExpectedItem> items; // when the store is made
    // Given in the order of the report, and each needs to be only the start of its line. The
    // number of entries also matters: it is the count expected in the closing line about refused
    // lines.
    std::vector<std::string> errors;  // lines of the report, after "quillet-cli import: IN: "
    // Empty stands for a file that fits no encoding; its report starts with the error itself.
    std::string strRead = "UTF-8";    // the encoding said first; empty: none taken
    std::vector<std::string> unprotected = {}; // listed after the store is made
};

// Five columns, which the rows with too few or too many fields rely on: their errors say "where
// the header names 5".
const char kHeader[] = "name,url,username,password,note\n";

} // namespace

// A browser's CSV becomes one group of items whose passwords decode back under the key.
TEST(CliImportCsv, BrowserPasswordFiles) {
    // The type for passwords that fit no smaller choice: "Z9 x" has a space and "a\tb" a tab, and
    // both lie below U+0021, where class C begins.
    const std::u16string F = u"(F)";
    // The expected type is the smallest set of classes that covers the password. "Pa55word" needs
    // upper case, lower case and digits, so (ULN); "w-2" needs (LNE), as the hyphen is in E;
    // "p@ss" needs (LM), as the at sign is not. An accented letter up to U+00FF leads to (C). An
    // empty password gets (), and a character above U+00FF is in no class, so the line is refused
    // unless --allow-unprotected is given.
    const SCsvCase cases[] = {
        {"a browser's export",
         std::string(kHeader) + "Gmail,https://mail.google.com/,taro@example.jp,Pa55word,\n",
         false,
         kExitOk,
         {{u"Gmail", u"https://mail.google.com/", u"taro@example.jp", u"Pa55word", u"", u"(ULN)"}},
         {}},
        {"any column order, other columns ignored, no note",
         "url,password,httpRealm,USERNAME, Name \nhttps://a.jp,abc,realm,hanako,A\n",
         false,
         kExitOk,
         {{u"A", u"https://a.jp", u"hanako", u"abc", u"", u"(L)"}},
         {}},
        {"quotes, commas and doubled quotes",
         std::string(kHeader) + R"("Bank, main","https://b.jp/?a=1&b=2","ta""ro","p,""q""","")" +
             "\n",
         false,
         kExitOk,
         {{u"Bank, main", u"https://b.jp/?a=1&b=2", u"ta\"ro", u"p,\"q\"", u"", u"(LM)"}},
         {}},
        {"line breaks inside quotes, CRLF line ends",
         "name,url,username,password,note\r\nA,u,v,w,\"line1\r\nline2\nline3\"\r\nB,u2,v2,w-2,\r\n",
         false,
         kExitOk,
         {{u"A", u"u", u"v", u"w", u"line1\r\nline2\nline3", u"(L)"},
          {u"B", u"u2", u"v2", u"w-2", u"", u"(LNE)"}},
         {}},
        {"byte order mark and lone CR line ends",
         "\xEF\xBB\xBFname,url,username,password\rA,u,v,p\r",
         false,
         kExitOk,
         {{u"A", u"u", u"v", u"p", u"", u"(L)"}},
         {},
         "UTF-8 with a byte order mark"},
        {"empty fields",
         std::string(kHeader) + ",https://x.jp,,,\n,,,,\n\n",
         false,
         kExitOk,
         {{u"https://x.jp", u"https://x.jp", u"", u"", u"", u"()"},
          {u"Item1002", u"", u"", u"", u"", u"()"}},
         {}},
        {"smallest classes",
         std::string(kHeader) +
             "a,,,Z9 x,\nb,,,\xC3\xA9t\xC3\xA9,\nc,,,\"x\"\"y\",\nd,,,\"a\tb\",\n",
         false,
         kExitOk,
         {{u"a", u"", u"", u"Z9 x", u"", F},
          {u"b", u"", u"", u"\u00e9t\u00e9", u"", u"(C)"},
          {u"c", u"", u"", u"x\"y", u"", u"(LM)"},
          {u"d", u"", u"", u"a\tb", u"", F}},
         {}},
        {"Japanese names, notes and user names",
         std::string(kHeader) + "銀行,https://銀行.jp,山田,p@ss,メモ 🔑\n",
         false,
         kExitOk,
         {{u"銀行", u"https://銀行.jp", u"山田", u"p@ss", u"メモ 🔑", u"(LM)"}},
         {}},
        {"header only", kHeader, false, kExitOk, {}, {}},
        {"characters outside every class, each line reported",
         std::string(kHeader) +
             "a,u,v,パス,\nb,u,v,ok,\"note\nover two lines\"\nc,u,v,x\xF0\x9F\x94\x91,\n"
             "d,u,v,\xC3\xA9\xC3\xA9\xF0\x9F\x94\x91パ\xF0\x9F\x94\x91,\n",
         false,
         kExitFailure,
         {},
         {"line 2: character 1 of the password is in no character class",
          "line 5: character 2 of the password is in no character class",
          "line 6: character 3 of the password is in no character class"}},
        {"characters outside every class, allowed unprotected",
         std::string(kHeader) + "a,u,v,パス,\nb,u,v,ok,\n",
         true,
         kExitOk,
         {{u"a", u"u", u"v", u"パス", u"", u"()", false}, {u"b", u"u", u"v", u"ok", u"", u"(L)"}},
         {},
         "UTF-8",
         {"Chrome Passwords/a: パスワード"}},
        {"a line with too few fields",
         std::string(kHeader) + "A,u,v\nB,u,v,w,x,y\n",
         false,
         kExitFailure,
         {},
         {"line 2: 3 fields where the header names 5",
          "line 3: 6 fields where the header names 5"}},
        {"neither UTF-8 nor code page 932",
         std::string(kHeader) + "A\x82\xA0,u,v,w,\n\xff\n",
         false,
         kExitFailure,
         {},
         {"line 2: not valid UTF-8, nor is the file code page 932 (Shift_JIS): on line 3, the "
          "byte 0xFF is no character of code page 932 (Shift_JIS); save it as UTF-8, or name "
          "its encoding with --encoding"},
         ""},
        {"a header of no format",
         "link,user,pass\nA,u,v,w\n",
         false,
         kExitFailure,
         {},
         {"line 1: the header names no column that import knows; import takes a browser's "
          "(name, url, username, password, optionally note), Firefox's (url, username, "
          "password, httpRealm, formActionOrigin, guid), KeePassXC's (Group, Title, Username, "
          "Password, URL, Notes, optionally TOTP) or Bitwarden's (folder, type, name, notes, "
          "login_uri, login_username, login_password, optionally fields and login_totp) CSV"}},
        {"missing column",
         "name,url,password,note\nA,u,w,\n",
         false,
         kExitFailure,
         {},
         {"line 1: the header lacks the column(s) username of a browser's CSV; import takes a "
          "browser's (name,"}},
        {"nearest format named",
         "title,link,user,pass\nA,u,v,w\n",
         false,
         kExitFailure,
         {},
         {"line 1: the header lacks the column(s) URL, Username, Password, Notes, Group of "
          "KeePassXC's CSV; import takes a browser's"}},
        {"Firefox's columns but one",
         "url,username,password,httpRealm,formActionOrigin,timeCreated\n",
         false,
         kExitFailure,
         {},
         {"line 1: the header lacks the column(s) guid of Firefox's CSV"}},
        {"a Bitwarden type other than login, note, card and identity",
         "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
         "login_password,login_totp\n,,sshKey,Server,,,0,,,,\n,,login,ok,,,0,,,,\n"
         ",,\"\x1b[31m\",x,,,0,,,,\n",
         false,
         kExitFailure,
         {},
         {"line 2: the type \"sshKey\" is none of login, note, card and identity",
          "line 4: the type \"?[31m\" is none of login, note, card and identity"}},
        {"a TOTP secret outside every class",
         "Group,Title,Username,Password,URL,Notes,TOTP\nRoot,A,u,ok,,,\xE3\x81\x82\n",
         false,
         kExitFailure,
         {},
         {"line 2: character 1 of the TOTP secret is in no character class (only U+0000 to "
          "U+00FF can be protected); --allow-unprotected imports it unprotected"}},
        {"a column of the format named twice",
         "Group,Title,Username,Password,URL,Notes,notes\n",
         false,
         kExitFailure,
         {},
         {"line 1: the column \"Notes\" is named twice"}},
        {"a column named twice",
         "name,url,username,password,Name\n",
         false,
         kExitFailure,
         {},
         {"line 1: the column \"name\" is named twice"}},
        {"empty file", "", false, kExitFailure, {}, {"the file is empty"}},
        {"a quote inside a field",
         std::string(kHeader) + "A\"b,u,v,w,\n",
         false,
         kExitFailure,
         {},
         {"line 2, column 2: a quote inside a field that does not start with one"}},
        {"a quoted field not closed",
         std::string(kHeader) + "A,\"u,v,w,\nB,u,v,w,\n",
         false,
         kExitFailure,
         {},
         {"line 2, column 3: the quoted field that starts here is not closed"}},
        {"text after a closing quote",
         "\"name\"x,url,username,password\n",
         false,
         kExitFailure,
         {},
         {"line 1, column 7: after a closing quote only a comma or a line end may follow"}},
    };
    const CCipherKey key = MasterKey();
    for (const SCsvCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A new folder for each row, so s.dat never exists beforehand; import would refuse to
        // write over it.
        CTempDir dir("quillet-cli");
        WriteText(dir / "Chrome Passwords.csv", c.strCsv);
        // The option is joined to its value with "=" here, while other tests pass them as two
        // arguments, so both forms are covered.
        std::vector<std::string> args = {"--format=csv", dir / "Chrome Passwords.csv",
                                         dir / "s.dat"};
        if (c.bAllowUnprotected) {
            args.insert(args.begin(), "--allow-unprotected");
        }
        const SCliResult r = RunImportWith(args, std::string(kMasterKey) + "\n");
        // Ends the whole test on a mismatch, because the checks below depend on whether a store
        // was made.
        ASSERT_EQ(r.m_nStatus, c.nStatus) << r.m_strErr;
        if (c.nStatus != kExitOk) {
            std::istringstream lines(r.m_strErr);
            std::string strLine;
            const std::string strStart =
                "quillet-cli import: " + (dir / "Chrome Passwords.csv") + ": ";
            // The encoding is reported before the errors, since a wrong guess of it may be their
            // cause.
            if (!c.strRead.empty()) {
                ASSERT_TRUE(std::getline(lines, strLine));
                EXPECT_EQ(strLine, strStart + "read as " + c.strRead);
            }
            for (const std::string& strError : c.errors) {
                ASSERT_TRUE(std::getline(lines, strLine));
                // Text quoted from the file is cleaned for the terminal: the escape character in
                // the type "\x1b[31m" appears as "?" in the report.
                EXPECT_EQ(strLine.rfind(strStart + strError, 0), 0u) << strLine;
            }
            // Errors in single lines are followed by a count, but an error in the header or in the
            // quoting ends the report without one. Nothing may come after the count.
            if (std::getline(lines, strLine)) { // the count of refused lines, if any
                EXPECT_EQ(strLine, "quillet-cli import: " + std::to_string(c.errors.size()) +
                                       (c.errors.size() == 1 ? " line" : " lines") +
                                       " refused; nothing was written");
                EXPECT_FALSE(std::getline(lines, strLine)) << strLine;
            }
            EXPECT_FALSE(fs::exists(dir / "s.dat"));
            EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Chrome Passwords.csv"});
            continue;
        }
        // The whole error output is compared, so a successful import that said anything more than
        // its encoding and the unprotected values would fail.
        std::string strErr = "quillet-cli import: " + (dir / "Chrome Passwords.csv") +
                             ": read as " + c.strRead + "\n";
        for (const std::string& strValue : c.unprotected) {
            strErr += "quillet-cli import: " + (dir / "s.dat") +
                      ": stored unprotected: " + strValue + "\n";
        }
        EXPECT_EQ(r.m_strErr, strErr);
        const CPasswordData data = LoadStore(dir / "s.dat");
        // The group is made even if the file has a header and no further lines; the item count is
        // then 0.
        ASSERT_EQ(data.GetGroups().size(), 1u);
        EXPECT_EQ(data.GetGroups()[0].m_strName, u"Chrome Passwords");
        EXPECT_EQ(data.GetGroups()[0].m_nParentID, 0);
        ASSERT_EQ(data.GetItems().size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const SExpectedItem& e = c.items[i];
            const CPasswordItem item = data.GetItems()[i].ToItem();
            EXPECT_EQ(item.m_nGroupID, 1);
            EXPECT_EQ(item.m_strName, e.strName);
            EXPECT_EQ(item.m_strAddress, e.strUrl);
            // Line breaks inside a quoted note stay as they are in the file: "\r\n" and "\n" may
            // stand side by side in one note.
            EXPECT_EQ(item.m_strDescription, e.strNote);
            // The first field holds the user name in plain form: label ID, flag 0 and type (). It
            // is there even when the user name is empty.
            EXPECT_EQ(item.m_fields[0], (CPasswordField{u"ID", 0, e.strUser, u"()"}));
            const CPasswordField& password = item.m_fields[1];
            EXPECT_EQ(password.m_strLabel, u"パスワード");
            EXPECT_EQ(password.m_strType, e.strType);
            EXPECT_EQ(password.m_bProtected, e.bProtected ? 1 : 0);
            if (e.bProtected) {
                // Encoding doubles the length: "Pa55word" has 8 characters and is stored as 16.
                // This also shows that the value is not the readable password.
                EXPECT_EQ(password.m_strValue.size(), 2 * e.strPassword.size());
                // Decoding uses the type stored in the item, not the expected one, as a reader of
                // the store would.
                EXPECT_EQ(DecodeProtectedValue(key, password.m_strType, password.m_strValue),
                          e.strPassword);
            } else {
                EXPECT_EQ(password.m_strValue, e.strPassword);
            }
            // The remaining three of the five fields must be untouched, equal to a default field.
            for (std::size_t f = 2; f < item.m_fields.size(); ++f) {
                EXPECT_EQ(item.m_fields[f], CPasswordField()) << "field " << f + 1;
            }
        }
    }
}

namespace {

// An item as a password manager's CSV gives it, with the path of its group from the top.
struct SManagerItem {
    std::u16string strGroup; // "file group/sub/sub"
    std::u16string strName;
    std::u16string strUrl;
    std::u16string strUser;
    std::u16string strPassword;
    std::u16string strTotp;
    std::u16string strNote;
    // Decides whether the ID and password fields are expected. It follows the content and not the
    // type column: the Bitwarden note that has a user name counts as a login here.
    bool bLogin = true; // false: an item without ID and password
};

// Climbs from the group to the top and puts each name in front of the path: "Mail", then
// "Web/Mail", then "keepassxc/Web/Mail". Group 0 gives an empty path. The count in the loop
// condition ends the climb even if the parents of a damaged store form a ring.
std::u16string GroupPathOf(const CPasswordData& data, std::int32_t nGroup) {
    std::u16string strPath;
    for (int n = 0; nGroup != 0 && n <= CPasswordData::kMaxGroupID; ++n) {
        const CPasswordGroup group = data.FindGroup(nGroup);
        strPath = group.m_strName + (strPath.empty() ? u"" : u"/") + strPath;
        nGroup = group.m_nParentID;
    }
    return strPath;
}

// Decodes with the field's own stored type, so a type that does not match the encoded value makes
// the comparison fail.
void ExpectProtected(const CPasswordField& field, const std::u16string& strLabel,
                     const std::u16string& strValue, const CCipherKey& key) {
    EXPECT_EQ(field.m_strLabel, strLabel);
    EXPECT_EQ(field.m_bProtected, 1);
    EXPECT_EQ(DecodeProtectedValue(key, field.m_strType, field.m_strValue), strValue);
}

} // namespace

// The CSV of each browser and password manager, as each writes it: the header decides the
// format, and groups, names, addresses, secrets and notes land where they belong.
TEST(CliImportCsv, FormatsOfBrowsersAndPasswordManagers) {
    const struct {
        const char* pszFile;
        std::string strCsv;
        // A parent comes before its children even when no line names it first: "A/x" on the first
        // line creates A and then x, and the later line for A finds the group already there.
        std::vector<std::u16string> groups; // every group's path, in store order
        std::vector<SManagerItem> items;
    } cases[] = {
        {"chrome.csv",
         "name,url,username,password,note\n"
         "mail.example.jp,https://mail.example.jp/login,taro,Pa55word,my note\n",
         {u"chrome"},
         {{u"chrome", u"mail.example.jp", u"https://mail.example.jp/login", u"taro", u"Pa55word",
           u"", u"my note"}}},
        {"firefox.csv",
         "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
         "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\r\n"
         "\"https://accounts.example.com\",\"taro@example.jp\",\"Pa55word\",,"
         "\"https://accounts.example.com\",\"{0b7e2f34-1c5e-4a55-9d3a-2f1b1d5c9e01}\","
         "\"1700000000000\",\"1700000500000\",\"1700000000000\"\r\n"
         "\"https://user@mail.example.jp:8443\",\"hanako\",\"p@ss\",,\"https://mail.example.jp\","
         "\"{1}\",\"1\",\"2\",\"3\"\r\n"
         "\"http://192.168.1.1\",\"admin\",\"admin\",\"Router\",,\"{2}\",\"1\",\"2\",\"3\"\r\n"
         "\"http://[::1]:8080\",\"dev\",\"\",,\"\",\"{3}\",\"1\",\"2\",\"3\"\r\n"
         "\"chrome://FirefoxAccounts\",\"sync\",\"k\",\"Firefox Accounts credentials\",,\"{4}\","
         "\"1\",\"2\",\"3\"\r\n",
         {u"firefox"},
         {{u"firefox", u"accounts.example.com", u"https://accounts.example.com", u"taro@example.jp",
           u"Pa55word", u"", u""},
          {u"firefox", u"mail.example.jp", u"https://user@mail.example.jp:8443", u"hanako", u"p@ss",
           u"", u""},
          {u"firefox", u"192.168.1.1", u"http://192.168.1.1", u"admin", u"admin", u"", u""},
          {u"firefox", u"[::1]", u"http://[::1]:8080", u"dev", u"", u"", u""},
          {u"firefox", u"FirefoxAccounts", u"chrome://FirefoxAccounts", u"sync", u"k", u"", u""}}},
        {"keepassxc.csv",
         "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
         "\"Last Modified\",\"Created\"\n"
         "\"Root\",\"Bank\",\"taro\",\"s3cret\",\"https://bank.example.jp\",\"line1\nline2\",\"\","
         "\"0\",\"2024-01-01T00:00:00Z\",\"2024-01-01T00:00:00Z\"\n"
         "\"Root/Web/Mail\",\"Gmail\",\"taro@gmail.com\",\"Pa55\",\"https://mail.google.com\",\"\","
         "\"otpauth://totp/Gmail:taro?secret=JBFHX9CSUMMI2IFV&period=30&digits=6\",\"1\",\"x\","
         "\"y\"\n"
         "\"Root/Web\",\"\",\"hanako\",\"x\",\"https://shop.example\",\"\",\"\",\"0\",\"x\",\"y\"\n"
         "\"Root/仕事\",\"社内\",\"山田\",\"pw\",\"\",\"\",\"\",\"0\",\"x\",\"y\"\n",
         {u"keepassxc", u"keepassxc/Web", u"keepassxc/Web/Mail", u"keepassxc/仕事"},
         {{u"keepassxc", u"Bank", u"https://bank.example.jp", u"taro", u"s3cret", u"",
           u"line1\nline2"},
          {u"keepassxc/Web/Mail", u"Gmail", u"https://mail.google.com", u"taro@gmail.com", u"Pa55",
           u"otpauth://totp/Gmail:taro?secret=JBFHX9CSUMMI2IFV&period=30&digits=6", u""},
          {u"keepassxc/Web", u"https://shop.example", u"https://shop.example", u"hanako", u"x", u"",
           u""},
          {u"keepassxc/仕事", u"社内", u"", u"山田", u"pw", u"", u""}}},
        {"keepassxc-tops.csv",
         "Group,Title,Username,Password,URL,Notes\nA/x,one,,,,\nB,two,,,,\nA,three,,,,\n",
         {u"keepassxc-tops", u"keepassxc-tops/A", u"keepassxc-tops/A/x", u"keepassxc-tops/B"},
         {{u"keepassxc-tops/A/x", u"one", u"", u"", u"", u"", u""},
          {u"keepassxc-tops/B", u"two", u"", u"", u"", u"", u""},
          {u"keepassxc-tops/A", u"three", u"", u"", u"", u"", u""}}},
        {"bitwarden.csv",
         "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
         "login_totp\n"
         "Work/Mail,1,login,Mail,,,0,https://mail.example.jp,taro,pw-1,JBFHX9CSUMMI2IFV\n"
         ",,login,Top,a note,PIN: 1234,0,https://top.example,u,pw2,\n"
         "Personal,,note,Wifi code,The code is 42,,0,,,,\n"
         "Personal,,note,Note with a login,,,0,,kept,,\n",
         {u"bitwarden", u"bitwarden/Work", u"bitwarden/Work/Mail", u"bitwarden/Personal"},
         {{u"bitwarden/Work/Mail", u"Mail", u"https://mail.example.jp", u"taro", u"pw-1",
           u"JBFHX9CSUMMI2IFV", u""},
          {u"bitwarden", u"Top", u"https://top.example", u"u", u"pw2", u"", u"a note\n\nPIN: 1234"},
          {u"bitwarden/Personal", u"Wifi code", u"", u"", u"", u"", u"The code is 42", false},
          {u"bitwarden/Personal", u"Note with a login", u"", u"kept", u"", u"", u""}}},
    };
    const CCipherKey key = MasterKey();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszFile);
        CTempDir dir("quillet-cli");
        WriteText(dir / c.pszFile, c.strCsv);
        const SCliResult r = RunImportWith({"--format", "csv", dir / c.pszFile, dir / "s.dat"},
                                           std::string(kMasterKey) + "\n");
        ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        // The format was recognised from the header and no line gave cause for a message, so the
        // encoding is all that is said.
        EXPECT_EQ(r.m_strErr, "quillet-cli import: " + (dir / c.pszFile) + ": read as UTF-8\n");
        const CPasswordData data = LoadStore(dir / "s.dat");
        std::vector<std::u16string> groups;
        for (const CPasswordGroup& group : data.GetGroups()) {
            groups.push_back(GroupPathOf(data, group.m_nID));
        }
        // Compares the list as a whole, so a group made twice or in another order fails just like
        // a missing one.
        EXPECT_EQ(groups, c.groups);
        ASSERT_EQ(data.GetItems().size(), c.items.size());
        for (const SManagerItem& e : c.items) {
            SCOPED_TRACE(ToUtf8(e.strName));
            // Names are unique within a case; a loaded store lists items level by level.
            CPasswordItem item;
            // If no item has the name, item stays a default one and the comparison of names below
            // fails, since the expected names are not empty.
            for (const CItemView& view : data.GetItems()) {
                if (view.m_strName == e.strName) {
                    item = view.ToItem();
                }
            }
            EXPECT_EQ(GroupPathOf(data, item.m_nGroupID), e.strGroup);
            EXPECT_EQ(item.m_strName, e.strName);
            EXPECT_EQ(item.m_strAddress, e.strUrl);
            EXPECT_EQ(item.m_strDescription, e.strNote);
            // The index of the first field that should be unused: 0 for a plain note, 2 after ID
            // and password, 3 if a TOTP secret follows them.
            std::size_t nFirstEmpty = 0;
            if (e.bLogin) {
                EXPECT_EQ(item.m_fields[0], (CPasswordField{u"ID", 0, e.strUser, u"()"}));
                ExpectProtected(item.m_fields[1], u"パスワード", e.strPassword, key);
                nFirstEmpty = 2;
                if (!e.strTotp.empty()) {
                    // The TOTP secret is protected like the password, whether it is a bare secret
                    // or a whole otpauth address.
                    ExpectProtected(item.m_fields[2], u"TOTP", e.strTotp, key);
                    nFirstEmpty = 3;
                }
            }
            for (std::size_t f = nFirstEmpty; f < item.m_fields.size(); ++f) {
                EXPECT_EQ(item.m_fields[f], CPasswordField()) << "field " << f + 1;
            }
        }
    }
}

// A store holds at most 1000 groups: the import's own and 999 of the file's fit.
TEST(CliImportCsv, GroupsBeyondTheStoresLimitAreRefused) {
    // With the import's own group these make 1000, which just fits, and 1001, which does not.
    for (int nGroups : {999, 1000}) {
        SCOPED_TRACE(nGroups);
        CTempDir dir("quillet-cli");
        std::string strCsv = "folder,type,name,notes,login_uri,login_username,login_password\n";
        for (int i = 0; i < nGroups; ++i) {
            // A different folder on each line, so the number of lines equals the number of groups;
            // the other columns may stay empty.
            strCsv += "f" + std::to_string(i) + ",login,n,,,,\n";
        }
        WriteText(dir / "b.csv", strCsv);
        const SCliResult r =
            RunImportWith({"--format", "csv", dir / "b.csv", dir / "s.dat"}, "key\n");
        if (nGroups == 999) {
            ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
            EXPECT_EQ(LoadStore(dir / "s.dat").GetGroups().size(), 1000u);
        } else {
            EXPECT_EQ(r.m_nStatus, kExitFailure);
            // The message gives the total with the import's own group, 1001, and not the 1000
            // folders that the file holds.
            EXPECT_EQ(r.m_strErr, "quillet-cli import: " + (dir / "b.csv") + ": read as UTF-8\n" +
                                      "quillet-cli import: " + (dir / "b.csv") +
                                      ": the file's groups and the import's own group are 1001; "
                                      "a store holds at most 1000 groups\n");
            EXPECT_FALSE(fs::exists(dir / "s.dat"));
        }
    }
}

// Under another key a password deciphers to other characters: the key read is the one
// that protects the values.
TEST(CliImportCsv, PasswordsAreProtectedUnderTheKeyRead) {
    CTempDir dir("quillet-cli");
    WriteText(dir / "p.csv", std::string(kHeader) + "A,u,v,secretpassword,\n");
    ASSERT_EQ(RunImportWith({"--format", "csv", dir / "p.csv", dir / "s.dat"}, "other\n").m_nStatus,
              kExitOk);
    const CPasswordField field = LoadStore(dir / "s.dat").GetItems()[0].ToItem().m_fields[1];
    // A wrong key raises no error here; decoding just gives other text. The test therefore needs
    // the second half, which decodes under the right key.
    EXPECT_NE(DecodeProtectedValue(MasterKey(), field.m_strType, field.m_strValue),
              u"secretpassword");
    CCipherKey other;
    ASSERT_EQ(other.SetMasterKey(u"other"), -1);
    EXPECT_EQ(DecodeProtectedValue(other, field.m_strType, field.m_strValue), u"secretpassword");
}

// Just the last extension is removed: "backup.2024.csv" becomes "backup.2024", and a name without
// a dot is kept whole. The Japanese name checks that the file name is converted to UTF-16
// properly.
TEST(CliImportCsv, GroupIsNamedAfterTheFile) {
    const struct {
        const char* pszFile;
        std::u16string strGroup;
    } cases[] = {
        {"passwords.csv", u"passwords"},     {"Chrome Passwords.csv", u"Chrome Passwords"},
        {"backup.2024.csv", u"backup.2024"}, {"パスワード.csv", u"パスワード"},
        {"no-extension", u"no-extension"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszFile);
        CTempDir dir("quillet-cli");
        WriteText(dir / c.pszFile, std::string(kHeader) + "A,u,v,w,\n");
        const SCliResult r =
            RunImportWith({"--format", "csv", dir / c.pszFile, dir / "s.dat"}, "key\n");
        ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        EXPECT_EQ(LoadStore(dir / "s.dat").GetGroups()[0].m_strName, c.strGroup);
    }
}

// Without a usable master key nothing is written.
TEST(CliImportCsv, MasterKeyProblemsWriteNothing) {
    // The CSV is valid in each row, so the key is the sole cause of the refusal. Positions in the
    // key count from 1: in "a b" the space is at 2.
    const struct {
        const char* pszName;
        std::string strStdin;
        std::string strErr;
    } cases[] = {
        {"no key", "", "quillet-cli import: no master key on standard input\n"},
        {"a space in the key", "a b\n",
         "quillet-cli import: the master key has a character that is not allowed at position 2"},
        {"not UTF-8", "a\xff\n", "quillet-cli import: the master key is not valid UTF-8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDir dir("quillet-cli");
        WriteText(dir / "p.csv", std::string(kHeader) + "A,u,v,w,\n");
        const SCliResult r =
            RunImportWith({"--format", "csv", dir / "p.csv", dir / "s.dat"}, c.strStdin);
        EXPECT_EQ(r.m_nStatus, kExitFailure);
        const std::string strRead = "quillet-cli import: " + (dir / "p.csv") + ": read as UTF-8\n";
        // The line about the encoding comes first, which shows that the file is read before the
        // key. Only the start is compared, because the message about a refused character goes on
        // after the position.
        EXPECT_EQ(r.m_strErr.rfind(strRead + c.strErr, 0), 0u) << r.m_strErr;
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"p.csv"});
    }
}

// The program itself: the key comes from its standard input, and show deciphers what
// import protected.
TEST(CliImportCsv, ProgramReadsTheKeyFromStandardInput) {
    CTempDir dir("quillet-cli");
    WriteText(dir / "p.csv", std::string(kHeader) + "Mail,https://m.jp,taro,\"p,w\"\"d\",note\n");
    WriteText(dir / "key", std::string(kMasterKey) + "\n");
    const std::string strCli = QUILLET_CLI_PATH;
    // The paths are in single quotes for the shell, and the key file takes the place of the
    // console. A status of 0 means that both the shell and the program succeeded.
    const std::string strImport = strCli + " import --format csv '" + (dir / "p.csv") + "' '" +
                                  (dir / "s.dat") + "' < '" + (dir / "key") + "'";
    ASSERT_EQ(std::system(strImport.c_str()), 0);
    // The group is called p after p.csv, hence the path p/Mail. With -s the password is printed in
    // readable form, so the key must be given here too.
    const std::string strShow = strCli + " show -s '" + (dir / "s.dat") + "' p/Mail < '" +
                                (dir / "key") + "' > '" + (dir / "out") + "'";
    ASSERT_EQ(std::system(strShow.c_str()), 0);
    // The password passed through CSV quoting, protection and decoding: p,"w""d" style quoting in
    // the file ends as p,w"d here. The three unused fields are still listed, under labels with
    // their numbers.
    EXPECT_EQ(ReadText(dir / "out"), "name: Mail\naddress: https://m.jp\ndescription: note\n"
                                     "ID: taro\nパスワード: p,w\"d\nデータ3: \nデータ4: \n"
                                     "データ5: \n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "s.dat").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: the owner may read and write,
    // and nobody else may do anything with the new store.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}
