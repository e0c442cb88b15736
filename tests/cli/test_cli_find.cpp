#include "cli/cliutil.h"
#include "cli/commands.h"
#include "clitesthelpers.h"
#include "find/itemfinder.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passwordfile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

SCliResult Find(const std::vector<std::string>& args, const std::string& strStdin = {}) {
    std::istringstream in(strStdin);
    std::ostringstream out, err;
    const int nStatus = RunCliCommand(kFindCommand, args, in, out, err);
    return {nStatus, out.str(), err.str()};
}

std::vector<std::string> Lines(const std::string& str) {
    std::vector<std::string> lines;
    std::istringstream ss(str);
    for (std::string strLine; std::getline(ss, strLine);) {
        lines.push_back(strLine);
    }
    return lines;
}

class CCliFindTest : public ::testing::Test {
protected:
    std::string Store(const CPasswordData& data) {
        const std::string strPath = (m_dir.Path() / "store.dat").string();
        EXPECT_TRUE(SaveStore(strPath, data));
        return strPath;
    }

    CTempDir m_dir{"quillet-cli-find"};
};

// The store with names that need escaping: find prints paths as ls spells them, in the
// order of the core's search of the same store.
TEST_F(CCliFindTest, PathsAreEscapedAndInTheCoresOrder) {
    const std::string strStore = Store(AwkwardNamesStore());
    CPasswordFile file;
    file.m_strPath = strStore;
    ASSERT_TRUE(file.LoadExisting());
    // Each item's path, by the description that names it.
    const std::map<std::u16string, std::string> paths = {
        {u"inbox 1", "Web/Mail/Inbox"}, {u"gmail 1", "Web/Gmail"},
        {u"backslash", "a\\/b/x\\\\y"}, {u"slash", "a\\/b/c\\/d"},
        {u"inbox 2", "Web/Mail/Inbox"}, {u"gmail 2", "Web/Gmail"},
        {u"gmail 3", "Web/Gmail"},      {u"only a slash", "back\\\\/\\/"},
        {u"top gmail", "Gmail"},
    };
    for (const char* pszQuery : {"gmail", "slash", "mail", "B", "web inbox", "back\\"}) {
        SCOPED_TRACE(pszQuery);
        std::u16string strQuery;
        ASSERT_TRUE(FromUtf8(pszQuery, strQuery));
        std::vector<std::string> expected;
        for (std::int32_t nID : FindItems(file.m_data, strQuery)) {
            expected.push_back(paths.at(file.m_data.FindItem(nID).m_strDescription));
        }
        ASSERT_FALSE(expected.empty());
        const SCliResult r = Find({pszQuery, strStore});
        EXPECT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        EXPECT_EQ(Lines(r.m_strOut), expected);
        EXPECT_EQ(r.m_strErr, "");
    }
    // Equally good matches go in the tree's order: each level's names sorted, "Gmail"
    // before "Web"; a match in the name before one only in the group path.
    EXPECT_EQ(Lines(Find({"gmail", strStore}).m_strOut),
              (std::vector<std::string>{"Gmail", "Web/Gmail", "Web/Gmail", "Web/Gmail"}));
    EXPECT_EQ(Lines(Find({"web", strStore}).m_strOut).front(), "Web/Gmail");
}

// Ties in the order the window lists them, the tree's: names compared as the tree sorts
// them (ア before い, "a" before "B"), not by their code units.
TEST_F(CCliFindTest, TiesInTheWindowsOrder) {
    CPasswordData data;
    const int nGroup = AddGroup(data, u"G");
    for (const char16_t* pszName : {u"い memo", u"B memo", u"ア memo", u"a memo"}) {
        AddItem(data, nGroup, pszName);
    }
    const SCliResult r = Find({"memo", Store(data)});
    EXPECT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    EXPECT_EQ(Lines(r.m_strOut),
              (std::vector<std::string>{"G/a memo", "G/B memo", "G/ア memo", "G/い memo"}));
}

TEST_F(CCliFindTest, ExitStatus) {
    CPasswordData data;
    AddItem(data, AddGroup(data, u"銀行"), u"ネットバンク");
    const std::string strStore = Store(data);
    const std::string strMissing = (m_dir.Path() / "missing.dat").string();
    const struct {
        const char* pszName;
        std::vector<std::string> args;
        int nStatus;
        const char* pszOut;
    } cases[] = {
        // Half-width katakana with a voiced mark, and hiragana, find the katakana name.
        {"match", {"ﾊﾞﾝｸ", strStore}, 0, "銀行/ネットバンク\n"},
        {"hiragana", {"ねっと 銀行", strStore}, 0, "銀行/ネットバンク\n"},
        {"no match", {"郵便", strStore}, 1, ""},
        {"no words", {" \u3000", strStore}, 1, ""},
        {"missing store", {"bank", strMissing}, 2, ""},
        {"no query", {}, 2, ""},
        {"-s without --json", {"-s", "bank", strStore}, 2, ""},
        {"query not UTF-8", {"\xff", strStore}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SCliResult r = Find(c.args);
        EXPECT_EQ(r.m_nStatus, c.nStatus) << r.m_strErr;
        EXPECT_EQ(r.m_strOut, c.pszOut);
        EXPECT_EQ(r.m_strErr.empty(), c.nStatus != 2) << r.m_strErr;
    }
    // --json: an empty array without matches.
    const SCliResult r = Find({"--json", "郵便", strStore});
    EXPECT_EQ(r.m_nStatus, 1);
    EXPECT_EQ(json::parse(r.m_strOut), json::array());
}

// --json gives each item's fields as show gives them; a protected value only with -s and
// the key, and never as a match.
TEST_F(CCliFindTest, JsonFieldsAndProtectedValues) {
    const std::u16string strKey = u"Key-1";
    CCipherKey key;
    ASSERT_EQ(key.SetMasterKey(strKey), -1);
    std::u16string strStored;
    ASSERT_TRUE(EncodeProtectedValue(key, u"(ULN)", u"Hidden7", strStored));
    CPasswordData data;
    AddItem(data, AddGroup(data, u"Web"), u"Mail \"box\"", [&](CPasswordItem& item) {
        item.m_strAddress = u"https://mail.example";
        item.m_strDescription = u"line 1\r\nline 2";
        item.m_fields[0].m_strLabel = u"user";
        item.m_fields[0].m_strValue = u"alice";
        item.m_fields[0].m_strType = u"()";
        item.m_fields[1].m_strLabel = u"pw";
        item.m_fields[1].m_bProtected = 1;
        item.m_fields[1].m_strValue = strStored;
        item.m_fields[1].m_strType = u"(ULN)";
    });
    const std::string strStore = Store(data);

    EXPECT_EQ(Find({"Hidden7", strStore}).m_nStatus, 1);

    SCliResult r = Find({"--json", "alice", strStore});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strErr;
    json items = json::parse(r.m_strOut);
    ASSERT_EQ(items.size(), 1u);
    const json& item = items[0];
    EXPECT_EQ(item["path"], "Web/Mail \"box\"");
    EXPECT_EQ(item["name"], "Mail \"box\"");
    EXPECT_EQ(item["address"], "https://mail.example");
    EXPECT_EQ(item["description"], "line 1\r\nline 2");
    ASSERT_EQ(item["fields"].size(), 5u);
    EXPECT_EQ(item["fields"][0],
              (json{{"label", "user"}, {"protected", false}, {"value", "alice"}}));
    EXPECT_EQ(item["fields"][1], (json{{"label", "pw"}, {"protected", true}, {"value", nullptr}}));
    // An empty label reads as show writes it.
    EXPECT_EQ(item["fields"][2]["label"], "データ3");
    EXPECT_EQ(r.m_strOut.find("Hidden7"), std::string::npos);

    r = Find({"--json", "-s", "alice", strStore}, "Key-1\n");
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strErr;
    EXPECT_EQ(json::parse(r.m_strOut)[0]["fields"][1]["value"], "Hidden7");

    // -s with no key to read is an error, and nothing is printed.
    r = Find({"--json", "-s", "alice", strStore}, "");
    EXPECT_EQ(r.m_nStatus, 2);
    EXPECT_EQ(r.m_strOut, "");
}

} // namespace
