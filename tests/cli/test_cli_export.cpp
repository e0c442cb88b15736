#include "clitesthelpers.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>

using nlohmann::json;

namespace {

CPasswordData SampleStore() {
    CPasswordData data;
    data.m_nHeaderValue = 100;
    data.m_nReserved = -1;
    data.m_tCreated = 1700000000;
    data.AddGroup(Group(1, 0, u"仕事"));
    data.AddGroup(Group(2, 1, u"inner"));
    CPasswordItem item = Item(1001, 2, u"bank");
    item.m_strDescription = u"line1\nline2 \"quoted\" \\";
    item.m_nReserved = 7;
    item.m_strAddress = u"https://example.jp/";
    item.m_fields[0].m_strLabel = u"ID";
    item.m_fields[0].m_strValue = u"taro";
    item.m_fields[0].m_strType = u"(ULN)";
    item.m_fields[1].m_bProtected = 1;
    item.m_fields[1].m_strValue = u"Xq3!enc";
    data.AddItem(item);
    data.AddItem(Item(1002, 0, u"top"));
    data.AddItem(Item(1003, 1, u"in 仕事"));
    return data;
}

unsigned ModeOf(const std::string& strPath) {
    struct stat st {};
    ::stat(strPath.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(CliExport, JsonFollowsTheSchemaInStoreOrder) {
    CCliTempDir dir;
    ASSERT_TRUE(SaveStore(dir / "s.dat", SampleStore()));
    const SCliResult r = RunCommand(RunExport, {dir / "s.dat", dir / "out.json"});
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    EXPECT_EQ(r.m_strOut, "");
    const json j = json::parse(ReadText(dir / "out.json"));

    EXPECT_EQ(j["header"], json({{"value", 100}, {"reserved", -1}, {"created", 1700000000}}));
    ASSERT_EQ(j["groups"].size(), 1u);
    const json& work = j["groups"][0];
    EXPECT_EQ(work["name"], "仕事");
    EXPECT_EQ(work["description"], "");
    ASSERT_EQ(work["items"].size(), 1u);
    EXPECT_EQ(work["items"][0]["name"], "in 仕事");
    ASSERT_EQ(work["groups"].size(), 1u);
    const json& bank = work["groups"][0]["items"][0];
    EXPECT_EQ(bank["name"], "bank");
    EXPECT_EQ(bank["description"], "line1\nline2 \"quoted\" \\");
    EXPECT_EQ(bank["reserved"], 7);
    EXPECT_EQ(bank["address"], "https://example.jp/");
    ASSERT_EQ(bank["fields"].size(), 5u);
    EXPECT_EQ(bank["fields"][0],
              json({{"label", "ID"}, {"protected", 0}, {"value", "taro"}, {"type", "(ULN)"}}));
    EXPECT_EQ(bank["fields"][1],
              json({{"label", ""}, {"protected", 1}, {"value", "Xq3!enc"}, {"type", "()"}}));
    EXPECT_FALSE(bank.contains("id"));
    // Only items of group 0 at the top.
    ASSERT_EQ(j["items"].size(), 1u);
    EXPECT_EQ(j["items"][0]["name"], "top");
    EXPECT_EQ(ModeOf(dir / "out.json"), 0600u);
}

TEST(CliExport, CodeUnitsOutsideValidUtf16AreEscaped) {
    CCliTempDir dir;
    CPasswordData data;
    std::u16string name = u"a";
    name += char16_t(0xD800); // lone high surrogate
    name += u"b";
    name += char16_t(0xDC01);  // lone low surrogate
    name += u"\U0001F511\x01"; // a valid pair, then a control character
    data.AddItem(Item(1001, 0, name));
    ASSERT_TRUE(SaveStore(dir / "s.dat", data));
    ASSERT_EQ(RunCommand(RunExport, {"--format", "json", dir / "s.dat", dir / "o.json"}).m_nStatus,
              kExitOk);
    const std::string text = ReadText(dir / "o.json");
    EXPECT_NE(text.find("\"name\":\"a\\ud800b\\udc01\U0001F511\\u0001\""), std::string::npos)
        << text;
}

TEST(CliExport, DatExportRoundTripsByteForByte) {
    CCliTempDir dir;
    for (const char* pszFormat : {"--format=dat", "dat"}) {
        std::vector<std::string> args = {FixturePath("example-200.dat"), dir / "o.dat"};
        if (std::string(pszFormat) == "dat") {
            args.insert(args.begin(), {"--format", "dat"});
        } else {
            args.insert(args.begin(), pszFormat);
        }
        const SCliResult r = RunCommand(RunExport, args);
        ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        EXPECT_EQ(ReadText(dir / "o.dat"), ReadText(FixturePath("example-200.dat")));
        EXPECT_EQ(ModeOf(dir / "o.dat"), 0600u);
    }
}

TEST(CliExport, FailureNamesTheFileAndCreatesNoOutput) {
    CCliTempDir dir;
    const std::string strExample = ReadText(FixturePath("example-200.dat"));
    WriteText(dir / "cut.dat", strExample.substr(0, 0x60));
    struct SCase {
        const char* pszName;
        std::vector<std::string> args;
        std::string strOut;
        std::string strErrStart;
    };
    const SCase cases[] = {
        {"damaged store",
         {dir / "cut.dat", dir / "a.json"},
         dir / "a.json",
         "quillet-cli: " + (dir / "cut.dat") + ": damaged store: data ends early at byte 96"},
        {"damaged store as dat",
         {"--format", "dat", dir / "cut.dat", dir / "a.dat"},
         dir / "a.dat",
         "quillet-cli: " + (dir / "cut.dat") + ": damaged store"},
        {"missing store",
         {dir / "none.dat", dir / "b.json"},
         dir / "b.json",
         "quillet-cli: " + (dir / "none.dat") + ": cannot open"},
        {"output folder missing",
         {FixturePath("example-200.dat"), dir / "no/c.json"},
         dir / "no/c.json",
         "quillet-cli: " + (dir / "no/c.json") + ": cannot create"},
        {"output folder missing, dat",
         {"--format", "dat", FixturePath("example-200.dat"), dir / "no/c.dat"},
         dir / "no/c.dat",
         "quillet-cli: " + (dir / "no/c.dat") + ": cannot create"},
    };
    for (const SCase& c : cases) {
        const SCliResult r = RunCommand(RunExport, c.args);
        EXPECT_EQ(r.m_nStatus, kExitFailure) << c.pszName;
        EXPECT_EQ(r.m_strErr.rfind(c.strErrStart, 0), 0u) << c.pszName << ": " << r.m_strErr;
        EXPECT_EQ(std::count(r.m_strErr.begin(), r.m_strErr.end(), '\n'), 1) << c.pszName;
        EXPECT_FALSE(std::filesystem::exists(c.strOut)) << c.pszName;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "none.dat"));
}

TEST(CliExport, WrongUsageExitsTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},           {"only-one"},    {"a", "b", "c"}, {"--format", "xml", "a", "b"},
        {"--format"}, {"-q", "a", "b"}};
    for (const auto& args : cases) {
        const SCliResult r = RunCommand(RunExport, args);
        EXPECT_EQ(r.m_nStatus, kExitUsage);
        EXPECT_NE(r.m_strErr.find("usage: quillet-cli export"), std::string::npos);
    }
}

// The executable's own dispatch: --help, no command, an unknown command.
TEST(CliMain, HelpAndWrongUsage) {
    CCliTempDir dir;
    struct SCase {
        std::string strArgs;
        int nStatus;
        const char* pszStream; // where the usage must appear
    };
    const SCase cases[] = {{"--help", 0, "out"}, {"", 2, "err"}, {"frobnicate", 2, "err"}};
    for (const SCase& c : cases) {
        const std::string strCmd = std::string(QUILLET_CLI_PATH) + " " + c.strArgs + " >" +
                                   (dir / "out") + " 2>" + (dir / "err");
        const int nRaw = std::system(strCmd.c_str());
        ASSERT_TRUE(WIFEXITED(nRaw));
        EXPECT_EQ(WEXITSTATUS(nRaw), c.nStatus) << c.strArgs;
        const std::string text = ReadText(dir / c.pszStream);
        EXPECT_NE(text.find("usage: quillet-cli"), std::string::npos) << c.strArgs;
        EXPECT_NE(text.find("export [--format json|dat] STORE OUT"), std::string::npos)
            << c.strArgs;
    }
}
