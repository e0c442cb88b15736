// ls without STORE reads the store that Quillet itself would use: a copy of quillet-cli
// runs from fake build-folder and installed trees.
#include "clitesthelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// Both trees hold a copy of the same program, so a difference in the store it reads comes from the
// folder it runs in and the environment that Run gives it. Googletest builds a new fixture for
// each test, so stores saved by one test are not seen by the next.
class CliLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.IsValid());
        fs::create_directories(m_dir.Path() / "usr/bin");
        fs::create_directories(m_dir.Path() / "usr/share/quillet");
        fs::create_directories(m_dir.Path() / "build/bin");
        fs::create_directories(m_dir.Path() / "home");
        // This overload throws when the copy fails, so a missing program stops the test here and
        // not later as an odd exit status.
        fs::copy_file(QUILLET_CLI_PATH, m_dir.Path() / "usr/bin/quillet-cli");
        fs::copy_file(QUILLET_CLI_PATH, m_dir.Path() / "build/bin/quillet-cli");
    }

    // Runs "<tree>/bin/quillet-cli ARGS" with a home of its own and the given
    // XDG_DATA_HOME assignment ("" for none).
    SCliResult Run(const std::string& strTree, const std::string& strArgs,
                   const std::string& strDataHome) const {
        // env first drops an XDG_DATA_HOME inherited from the caller's environment, then applies
        // the assignments, so strDataHome still takes effect. It and strArgs reach the shell
        // unquoted: "ls -R" splits into two words, and quoting a path is left to the caller.
        const std::string strCmd = "env -u XDG_DATA_HOME HOME='" + (m_dir / "home") + "' " +
                                   strDataHome + " '" + (m_dir / strTree) + "/bin/quillet-cli' " +
                                   strArgs + " >'" + (m_dir / "out") + "' 2>'" + (m_dir / "err") +
                                   "'";
        const int nRaw = std::system(strCmd.c_str());
        // system gives a wait status, not an exit code; a run that did not exit normally becomes
        // -1, which no exit code equals.
        return {WIFEXITED(nRaw) ? WEXITSTATUS(nRaw) : -1, ReadText(m_dir / "out"),
                ReadText(m_dir / "err")};
    }

    static CPasswordData OneItem(const char16_t* pszName) {
        CPasswordData data;
        data.AddGroup(MakeGroup(1, 0, u"G"));
        data.AddItem(MakeItem(1001, 1, pszName));
        return data;
    }

    CTempDir m_dir{"quillet-cli-layout"};
};

} // namespace

// All three stores exist in every case, so the item's name in the output tells which one was
// chosen. A relative XDG_DATA_HOME counts as unset: "xdg" gives the store under home.
TEST_F(CliLayoutTest, LsWithoutStoreReadsTheStoreOfEachLayout) {
    ASSERT_TRUE(SaveStore(m_dir / "build/bin/default.dat", OneItem(u"beside")));
    fs::create_directories(m_dir.Path() / "home/.local/share/quillet");
    ASSERT_TRUE(SaveStore(m_dir / "home/.local/share/quillet/default.dat", OneItem(u"home")));
    fs::create_directories(m_dir.Path() / "xdg/quillet");
    ASSERT_TRUE(SaveStore(m_dir / "xdg/quillet/default.dat", OneItem(u"xdg")));
    const struct {
        const char* pszName;
        const char* pszTree;
        std::string strDataHome;
        const char* pszExpected;
    } cases[] = {
        {"build folder", "build", "", "G/\n  beside\n"},
        {"build folder, XDG set", "build", "XDG_DATA_HOME='" + (m_dir / "xdg") + "'",
         "G/\n  beside\n"},
        {"installed", "usr", "", "G/\n  home\n"},
        {"installed, XDG set", "usr", "XDG_DATA_HOME='" + (m_dir / "xdg") + "'", "G/\n  xdg\n"},
        {"installed, XDG relative", "usr", "XDG_DATA_HOME=xdg", "G/\n  home\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SCliResult r = Run(c.pszTree, "ls -R", c.strDataHome);
        EXPECT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        EXPECT_EQ(r.m_strOut, c.pszExpected);
        EXPECT_EQ(r.m_strErr, "");
    }
}

// Listing never creates: before the first run of Quillet there is no store to list, and
// no folder is made for one.
TEST_F(CliLayoutTest, LsWithoutStoreBeforeTheFirstRunFailsAndMakesNothing) {
    const SCliResult r = Run("usr", "ls", "");
    EXPECT_EQ(r.m_nStatus, kExitFailure);
    EXPECT_EQ(r.m_strOut, "");
    const std::string strStore = m_dir / "home/.local/share/quillet/default.dat";
    EXPECT_EQ(r.m_strErr.rfind("quillet-cli: " + strStore + ": ", 0), 0u) << r.m_strErr;
    // .local is the topmost folder on the way to the store, so a run that made only some of the
    // folders is caught too.
    EXPECT_FALSE(fs::exists(m_dir.Path() / "home/.local"));
}
