// A store with more groups than an editable store may hold (more than 1000) is valid in
// the file format: the command-line tool reads it for listing and export, the editor
// refuses it.
#include "storetesthelpers.h"

#include "cli/commands.h"
#include "store/passwordfile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int kGroups = 1500;

// kGroups groups: all at the top level but the last 300, which sit inside group 1100, and
// one item in the last group.
Bytes ManyGroups() {
    CPasswordData data;
    data.AllowGroupsBeyondLimit();
    data.m_tCreated = 1700000000;
    for (int i = 1; i <= kGroups; ++i) {
        data.AddGroup(
            MakeGroup(i, i > kGroups - 300 ? 1100 : 0, u"g" + std::u16string(1, u'0' + i % 10)));
    }
    data.AddItem(MakeItem(1000000, kGroups, u"deep item"));
    return WriteToBytes(data);
}

// n groups, each inside the one before.
Bytes NestedGroups(int n) {
    Bytes bytes;
    PutHeader(bytes);
    PutInt32(bytes, 1);
    for (int i = 0; i < n; ++i) {
        PutInt32(bytes, 3);
        PutString(bytes, u"n");
        PutString(bytes, u"");
        PutInt32(bytes, 4);
        PutInt32(bytes, 1);
    }
    for (int i = 0; i <= n; ++i) {
        PutInt32(bytes, 2);
    }
    return bytes;
}

int CountGroups(const nlohmann::json& level) {
    int n = 0;
    for (const auto& group : level["groups"]) {
        n += 1 + CountGroups(group);
    }
    return n;
}

class ManyGroupsStore : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(Path(), ManyGroups()); }
    fs::path Path() const { return m_dir.Path() / "default.dat"; }

    CTempDir m_dir;
};

} // namespace

TEST_F(ManyGroupsStore, EditableLoadRefusesItAndNeverSavesOverIt) {
    CPasswordFile file;
    file.m_strPath = Path().string();
    EXPECT_FALSE(file.Load());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::TooManyGroups);
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(ReadFile(Path()), ManyGroups());
}

TEST_F(ManyGroupsStore, ReadOnlyLoadTakesEveryGroupAndNeverSaves) {
    CPasswordFile file(CPasswordFile::EAccess::ReadOnly);
    file.m_strPath = Path().string();
    ASSERT_TRUE(file.Load()) << file.GetLastFailure().Describe();
    ASSERT_EQ(file.m_data.GetGroups().size(), static_cast<std::size_t>(kGroups));
    int nNested = 0;
    for (const CPasswordGroup& group : file.m_data.GetGroups()) {
        nNested += group.m_nParentID != 0 ? 1 : 0;
    }
    EXPECT_EQ(nNested, 300);
    const std::int32_t nItemGroup = file.m_data.GetItems().front().m_nGroupID;
    EXPECT_GT(nItemGroup, CPasswordData::kMaxGroupID);
    EXPECT_NE(file.m_data.FindGroup(nItemGroup).m_nParentID, 0);
    // Writing it elsewhere gives the same bytes.
    EXPECT_EQ(WriteToBytes(file.m_data), ManyGroups());

    EXPECT_FALSE(file.Save());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::ReadOnly);
    EXPECT_EQ(ReadFile(Path()), ManyGroups());
}

TEST_F(ManyGroupsStore, ReadOnlyLoadNeverCreatesAStore) {
    CPasswordFile file(CPasswordFile::EAccess::ReadOnly);
    file.m_strPath = (m_dir.Path() / "missing.dat").string();
    EXPECT_FALSE(file.Load());
    EXPECT_FALSE(fs::exists(file.m_strPath));
}

TEST_F(ManyGroupsStore, CliListsIt) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunLs({"-R", Path().string()}, in, out, err), kExitOk) << err.str();
    std::istringstream lines(out.str());
    int nGroups = 0;
    int nItems = 0;
    std::string strLine;
    while (std::getline(lines, strLine)) {
        (strLine.back() == '/' ? nGroups : nItems) += 1;
    }
    EXPECT_EQ(nGroups, kGroups);
    EXPECT_EQ(nItems, 1);
    EXPECT_NE(out.str().find("\n    deep item\n"), std::string::npos);
    EXPECT_EQ(ReadFile(Path()), ManyGroups());
}

TEST_F(ManyGroupsStore, CliExportsItAsJsonAndAsAStoreFile) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const fs::path json = m_dir.Path() / "out.json";
    ASSERT_EQ(RunExport({Path().string(), json.string()}, in, out, err), kExitOk) << err.str();
    std::ifstream file(json);
    const nlohmann::json doc = nlohmann::json::parse(file);
    EXPECT_EQ(CountGroups(doc), kGroups);

    const fs::path dat = m_dir.Path() / "copy.dat";
    ASSERT_EQ(RunExport({"--format", "dat", Path().string(), dat.string()}, in, out, err), kExitOk)
        << err.str();
    EXPECT_EQ(ReadFile(dat), ManyGroups());
}

// Beyond the group limit the nesting keeps its bound, so no reader can be led too deep.
TEST(ManyGroups, NestingDeeperThanTheGroupLimitIsRefused) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    WriteFile(path, NestedGroups(1000));
    CPasswordFile ok(CPasswordFile::EAccess::ReadOnly);
    ok.m_strPath = path.string();
    EXPECT_TRUE(ok.Load()) << ok.GetLastFailure().Describe();

    const Bytes deep = NestedGroups(1001);
    WriteFile(path, deep);
    CPasswordFile file(CPasswordFile::EAccess::ReadOnly);
    file.m_strPath = path.string();
    EXPECT_FALSE(file.Load());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::TooDeep);
    // The tag of the group one level too deep: header, top level's first value, then
    // 1000 groups of 22 bytes each (tag, name, description, tag 4, its level's first value).
    EXPECT_EQ(file.GetLastFailure().m_nOffset, 16u + 4u + 1000u * 22u);

    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunLs({path.string()}, in, out, err), kExitFailure);
    EXPECT_NE(err.str().find("nested too deep"), std::string::npos) << err.str();
}
