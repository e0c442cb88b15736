/*
 * Checks how an executable's path decides where the program keeps its store, settings and help,
 * and how missing folders get made. Layout tests build a small tree in a temporary folder or use a
 * bare path, hand it to CInstallLayout and compare the places it names; for an installed tree the
 * answers also depend on the XDG variables and HOME, which the fixture sets first. The MakeFolders
 * tests work on real folders and compare modes and returned error numbers, the last of them in a
 * child process because root is not bound by mode bits.
 */
#include "platform/installlayout.h"
#include "platform/userfolders.h"

#include "../support/childprocess.h"
#include "../support/envguard.h"
#include "../support/filemode.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Fake prefix trees under one temporary folder, with the XDG variables pointing into it.
class InstallLayoutTest : public ::testing::Test {
protected:
    // The three folders are only named here, not made, so a test can tell whether the code under
    // test created them. Without a valid temporary folder the assertion ends the setup before any
    // variable points into it.
    void SetUp() override {
        ASSERT_TRUE(m_temp.IsValid());
        m_home.Set(Path("home"));
        m_data.Set(Path("xdg-data"));
        m_config.Set(Path("xdg-config"));
    }

    std::string Path(const std::string& strRelative) const { return m_temp / strRelative; }
    // Makes the folders of a tree: each name ending in '/' a folder, any other a file.
    void MakeTree(std::initializer_list<const char*> entries) const {
        for (const char* pszEntry : entries) {
            // Joining keeps a trailing '/', so the check of the last character still sees it:
            // "usr/bin/" becomes a folder, while "file/share/quillet" gives the folder file/share
            // with a one-byte file in it.
            const fs::path path = m_temp.Path() / pszEntry;
            if (path.string().back() == '/') {
                fs::create_directories(path);
            } else {
                fs::create_directories(path.parent_path());
                std::ofstream(path) << "x";
            }
        }
    }

    // Declared before the guards, so it is destroyed after them: the folder outlasts the objects
    // that handle the variables naming it.
    CTempDir m_temp{"quillet-layout"};
    CEnvGuard m_home{"HOME"};
    CEnvGuard m_data{"XDG_DATA_HOME"};
    CEnvGuard m_config{"XDG_CONFIG_HOME"};
};

} // namespace

// Which trees count as installed: an executable in <prefix>/bin with <prefix>/share/quillet
// a folder. Anything else is a run from a build folder.
TEST_F(InstallLayoutTest, InstalledOnlyInBinBesideTheDataFolder) {
    // No executable is created in these trees: the verdict comes from the path and the folders
    // around it. cabin/ has a real share/quillet folder beside it, so only its name can rule it
    // out.
    MakeTree({"usr/bin/", "usr/share/quillet/help/", "build/bin/", "build/share/", "opt/q/",
              "opt/share/quillet/", "file/bin/", "file/share/quillet", "cabin/", "share/quillet/",
              "link/"});
    fs::create_directory_symlink(Path("usr/share"), Path("link/share"));
    // bin/ is a real folder while share/ beside it is the link, so this prefix is accepted only if
    // the check for share/quillet follows links.
    fs::create_directory(Path("link/bin"));
    const struct {
        const char* pszExe;
        bool bInstalled;
    } cases[] = {
        {"usr/bin/Quillet", true},      {"usr/bin/quillet-cli", true},
        {"link/bin/Quillet", true},     // share/ may be a link, as with a merged /usr
        {"build/bin/Quillet", false},   // a build folder: no share/quillet
        {"opt/q/Quillet", false},       // beside share/quillet's parent, but not in bin/
        {"file/bin/Quillet", false},    // share/quillet is a file
        {"cabin/Quillet", false},       // a folder whose name only ends in "bin"
        {"usr/bin/sub/Quillet", false}, // below bin/
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszExe);
        const CInstallLayout layout = CInstallLayout::OfExecutable(Path(c.pszExe));
        EXPECT_EQ(layout.IsInstalled(), c.bInstalled);
        EXPECT_EQ(layout.GetExecutableFolder(), fs::path(Path(c.pszExe)).parent_path().string());
    }
}

TEST_F(InstallLayoutTest, InstalledFilesLiveInTheXdgFoldersAndTheDataFolder) {
    MakeTree({"usr/bin/", "usr/share/quillet/"});
    const CInstallLayout layout = CInstallLayout::OfExecutable(Path("usr/bin/Quillet"));
    ASSERT_TRUE(layout.IsInstalled());
    EXPECT_EQ(layout.GetStoreFolder(), Path("xdg-data/quillet"));
    EXPECT_EQ(layout.GetStorePath(), Path("xdg-data/quillet/default.dat"));
    EXPECT_EQ(layout.GetSettingsFolder(), Path("xdg-config/quillet"));
    EXPECT_EQ(layout.GetSettingsPath(), Path("xdg-config/quillet/Quillet.ini"));
    // Help belongs to the prefix the executable sits in, not to the user, so the XDG variables
    // have no part in it.
    EXPECT_EQ(layout.GetHelpFolder(), Path("usr/share/quillet/help"));
    // Naming the places makes nothing: the folders come with the first run.
    EXPECT_FALSE(fs::exists(Path("xdg-data")));
    EXPECT_FALSE(fs::exists(Path("xdg-config")));
}

TEST_F(InstallLayoutTest, BuildFolderRunKeepsEverythingBesideTheExecutable) {
    MakeTree({"build/bin/"});
    const CInstallLayout layout = CInstallLayout::OfExecutable(Path("build/bin/Quillet"));
    ASSERT_FALSE(layout.IsInstalled());
    EXPECT_EQ(layout.GetStoreFolder(), Path("build/bin"));
    EXPECT_EQ(layout.GetStorePath(), Path("build/bin/default.dat"));
    EXPECT_EQ(layout.GetSettingsFolder(), "");
    EXPECT_EQ(layout.GetSettingsPath(), ""); // the current folder's, chosen by the caller
    // The tree has no help folder, so the getter names the place without looking whether it
    // exists.
    EXPECT_EQ(layout.GetHelpFolder(), Path("build/bin/help"));
}

TEST_F(InstallLayoutTest, ExecutableInTheRootFolders) {
    // The root's own slash must not be doubled: "/" and "default.dat" join to "/default.dat".
    EXPECT_EQ(CInstallLayout::OfExecutable("/Quillet").GetStorePath(), "/default.dat");
    // An empty path has no folder, and the results must stay empty too: "/default.dat" would point
    // at the root, and a bare "default.dat" at the current folder.
    const CInstallLayout none = CInstallLayout::OfExecutable("");
    EXPECT_FALSE(none.IsInstalled());
    EXPECT_EQ(none.GetStorePath(), "");
    EXPECT_EQ(none.GetHelpFolder(), "");
}

TEST_F(InstallLayoutTest, RunningTestProgramIsABuildFolderRun) {
    // Holds as long as the test program is not itself started from a bin/ folder with
    // share/quillet beside it. The expected path comes from the kernel's link to the running
    // executable.
    const CInstallLayout layout = CInstallLayout::OfThisProcess();
    EXPECT_FALSE(layout.IsInstalled());
    EXPECT_EQ(layout.GetStorePath(),
              (fs::read_symlink("/proc/self/exe").parent_path() / "default.dat").string());
}

// Relative and empty XDG variables are ignored; without $HOME the user's entry in the
// password database names the home folder.
TEST_F(InstallLayoutTest, XdgVariablesAndTheHomeFolder) {
    MakeTree({"usr/bin/", "usr/share/quillet/"});
    // One layout serves all the cases, made before the loop changes the variables, so the getters
    // have to read the environment at each call and not when the layout is made.
    const CInstallLayout layout = CInstallLayout::OfExecutable(Path("usr/bin/Quillet"));
    const struct passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    // Copied at once, because getpwuid may return static storage that a later lookup overwrites,
    // and the cases without a usable HOME are expected to make such a lookup.
    const std::string strDbHome = pw->pw_dir;
    // Paths such as /h and /d are compared as text and need not exist. A trailing slash is
    // absorbed for an XDG variable ("/d/" gives "/d/quillet") but stays for HOME, where "/h/"
    // gives "/h//.config", which names the same folder.
    const struct {
        const char* pszName;
        const char* pszHome; // nullptr: unset
        const char* pszData;
        const char* pszConfig;
        std::string strStore;
        std::string strSettings;
    } cases[] = {
        {"absolute variables", "/h", "/d", "/c", "/d/quillet/default.dat",
         "/c/quillet/Quillet.ini"},
        {"unset variables", "/h", nullptr, nullptr, "/h/.local/share/quillet/default.dat",
         "/h/.config/quillet/Quillet.ini"},
        {"empty variables", "/h", "", "", "/h/.local/share/quillet/default.dat",
         "/h/.config/quillet/Quillet.ini"},
        {"relative variables", "/h", "data", "./c", "/h/.local/share/quillet/default.dat",
         "/h/.config/quillet/Quillet.ini"},
        {"a trailing slash", "/h/", "/d/", nullptr, "/d/quillet/default.dat",
         "/h//.config/quillet/Quillet.ini"},
        {"no HOME", nullptr, nullptr, nullptr, strDbHome + "/.local/share/quillet/default.dat",
         strDbHome + "/.config/quillet/Quillet.ini"},
        {"relative HOME", "home", nullptr, "/c", strDbHome + "/.local/share/quillet/default.dat",
         "/c/quillet/Quillet.ini"},
    };
    // Keeps unset and empty apart: nullptr removes the variable, while "" leaves it set with no
    // text.
    auto set = [](CEnvGuard& guard, const char* pszValue) {
        pszValue ? guard.Set(pszValue) : guard.Unset();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        set(m_home, c.pszHome);
        set(m_data, c.pszData);
        set(m_config, c.pszConfig);
        EXPECT_EQ(layout.GetStorePath(), c.strStore);
        EXPECT_EQ(layout.GetSettingsPath(), c.strSettings);
    }
}

TEST_F(InstallLayoutTest, MakeFoldersMakesMissingFoldersPrivate) {
    MakeTree({"open/"});
    fs::permissions(Path("open"), fs::perms(0755));
    // With this mask a plain mkdir leaves mode 0000, so the 0700 expected below can only come from
    // setting the mode explicitly.
    const mode_t oldMask = ::umask(0777); // even a umask that takes every bit away
    const int nErr = MakeFolders(Path("open/a/b/quillet"));
    ::umask(oldMask);
    // Checked only after the mask is back, since a failed assertion leaves the test at once and
    // the mask belongs to the whole process.
    ASSERT_EQ(nErr, 0);
    EXPECT_EQ(ModeOf(Path("open")), 0755u); // an existing folder keeps its mode
    EXPECT_EQ(ModeOf(Path("open/a")), 0700u);
    EXPECT_EQ(ModeOf(Path("open/a/b")), 0700u);
    EXPECT_EQ(ModeOf(Path("open/a/b/quillet")), 0700u);
    // Again: everything exists, nothing changes.
    fs::permissions(Path("open/a/b/quillet"), fs::perms(0750));
    // The trailing slash must not count as one more, empty folder name.
    EXPECT_EQ(MakeFolders(Path("open/a/b/quillet/")), 0);
    EXPECT_EQ(ModeOf(Path("open/a/b/quillet")), 0750u);
}

TEST_F(InstallLayoutTest, MakeFoldersFollowsLinksAndReportsWhatStandsInTheWay) {
    MakeTree({"target/", "file", "dir/file"});
    fs::create_directory_symlink(Path("target"), Path("link"));
    fs::create_symlink(Path("nowhere"), Path("dangling"));
    // The new folder has to appear in the link's target, which the next check looks at directly.
    EXPECT_EQ(MakeFolders(Path("link/quillet")), 0);
    EXPECT_TRUE(fs::is_directory(Path("target/quillet")));
    EXPECT_EQ(MakeFolders(Path("link")), 0);
    // The error number is the return value itself. A file gives ENOTDIR whether it is the last
    // name of the path or one on the way.
    EXPECT_EQ(MakeFolders(Path("file")), ENOTDIR);
    EXPECT_EQ(MakeFolders(Path("file/quillet")), ENOTDIR);
    EXPECT_EQ(MakeFolders(Path("dir/file/quillet")), ENOTDIR);
    // Only failure is required here; which error a dangling link gives is left open.
    EXPECT_NE(MakeFolders(Path("dangling/quillet")), 0);
    EXPECT_EQ(MakeFolders(""), ENOENT);
}

TEST_F(InstallLayoutTest, MakeFoldersReportsAFolderTheUserMayNotWrite) {
    MakeTree({"locked/"});
    fs::permissions(Path("locked"), fs::perms(0555));
    ASSERT_TRUE(GiveToChild(m_temp.Path().c_str()));
    // Set to 0555 above, the folder can be entered and listed but takes no new entry, even from
    // its owner.
    ASSERT_TRUE(GiveToChild(Path("locked").c_str()));
    const std::string strPath = Path("locked/quillet");
    // The child answers through its exit code: 0 for the expected EACCES, 1 for any other result,
    // success included.
    const SChildResult r = RunInChild([&] { return MakeFolders(strPath) == EACCES ? 0 : 1; }, true);
    ASSERT_TRUE(r.m_bExited);
    // Must come before the check for 0, or a machine that cannot switch users would count as a
    // failure.
    if (r.m_nCode == kChildCannotDropPrivileges) {
        GTEST_SKIP() << "cannot run as an unprivileged user";
    }
    EXPECT_EQ(r.m_nCode, 0);
    EXPECT_FALSE(fs::exists(strPath));
}
