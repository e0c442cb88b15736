// quillet-cli under a file-size limit (ulimit -f): a write past it fails with an error
// instead of the signal ending the program, and no new file is left beside the output.
#include "storetesthelpers.h"

#include "../support/childprocess.h"
#include "store/passwordfile.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace fs = std::filesystem;

TEST(CliFileSizeLimit, ExportPastTheLimitFailsAndLeavesNoNewFile) {
    CTempDir dir;
    const fs::path store = dir.Path() / "default.dat";
    {
        CPasswordFile file;
        file.m_strPath = store.string();
        file.m_data.AddItem(MakeItem(1001, 0, std::u16string(100000, u'x')));
        ASSERT_TRUE(file.Save());
    }
    for (const char* pszFormat : {"dat", "json"}) {
        SCOPED_TRACE(pszFormat);
        const fs::path out = dir.Path() / (std::string("out.") + pszFormat);
        const SChildResult result = RunInChild(
            [&] {
                // The program must ignore the signal itself: start it with the default action.
                std::signal(SIGXFSZ, SIG_DFL);
                const rlimit limit{8192, 8192};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    return 120;
                }
                ::execl(QUILLET_CLI_PATH, "quillet-cli", "export", "--format", pszFormat,
                        store.c_str(), out.c_str(), static_cast<char*>(nullptr));
                return 121;
            },
            false);
        EXPECT_TRUE(result.m_bExited) << "killed by signal " << result.m_nCode;
        EXPECT_EQ(result.m_nCode, 1);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"default.dat"});
    }
}
