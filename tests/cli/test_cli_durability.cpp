// A command that replaced or made its file, and then could not sync the folder, tells what
// is true: the file is written (exit status 0, the command's other messages as after any
// success), but it may not be on disk yet. Never "cannot write": the change is done.
#include "../support/faultyfilecalls.h"
#include "../support/storebuilders.h"
#include "../support/tempdir.h"
#include "cli/commands.h"
#include "clitesthelpers.h"
#include "seal/sealparams.h"
#include "store/passwordfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using EOp = CFaultyFileCalls::EOp;
using EOn = CFaultyFileCalls::EOn;

// The same key in two forms, UTF-16 for EnableSealing and bytes for the command's input. Keep both
// texts equal: the unseal case seals with one and types the other.
const std::u16string kKey16 = u"Durable-Key1";
const std::string kKey = "Durable-Key1";

CPasswordData SmallStore() {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    AddItem(data, AddGroup(data, u"Web"), u"Mail");
    return data;
}

// One command to run against the failing folder sync. The test body also compares pCommand by
// address to decide whether "out" must exist beforehand.
struct SDurabilityCase {
    const char* pszName;
    const SCliCommand* pCommand;
    // The arguments, given the folder of the test; the file the command writes is "out".
    std::function<std::vector<std::string>(const fs::path&)> args;
    // What the command reads as standard input. Only the unseal case needs a key, ended by a
    // newline; the others get an empty stream.
    std::string strStdin;
};

} // namespace

TEST(CliDurability, FolderThatCannotBeSyncedAfterTheWriteIsToldAsWrittenNotFailed) {
    const SDurabilityCase cases[] = {
        {"unseal", &kUnsealCommand,
         [](const fs::path& dir) { return std::vector<std::string>{(dir / "out").string()}; },
         kKey + "\n"},
        {"import", &kImportCommand,
         [](const fs::path& dir) {
             return std::vector<std::string>{(dir / "in.json").string(), (dir / "out").string()};
         },
         ""},
        {"export json", &kExportCommand,
         [](const fs::path& dir) {
             return std::vector<std::string>{(dir / "store.dat").string(), (dir / "out").string()};
         },
         ""},
        {"export dat", &kExportCommand,
         [](const fs::path& dir) {
             return std::vector<std::string>{"--format", "dat", (dir / "store.dat").string(),
                                             (dir / "out").string()};
         },
         ""},
    };
    for (const SDurabilityCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A new folder for each case, so that an "out" left by an earlier command cannot satisfy
        // the existence check at the end.
        CTempDir dir("quillet-cli");
        ASSERT_TRUE(SaveStore(dir / "store.dat", SmallStore()));
        {
            // The import case needs a JSON file, and a real export makes it. This runs before the
            // fault is set, so a failure here is a setup error and stops the test.
            std::istringstream in;
            std::ostringstream out, err;
            ASSERT_EQ(
                RunCliCommand(kExportCommand, {dir / "store.dat", dir / "in.json"}, in, out, err),
                kExitOk)
                << err.str();
        }
        // Unseal takes a single path and rewrites that file, so "out" has to be a sealed store
        // already. For import and export "out" does not exist until the command makes it.
        if (c.pCommand == &kUnsealCommand) {
            CPasswordFile sealed;
            sealed.m_strPath = dir / "out";
            sealed.m_data = SmallStore();
            ASSERT_TRUE(sealed.EnableSealing(
                kKey16, CSealParams::WithNewSalt(1, CSealParams::kMinMemLimit)));
            ASSERT_TRUE(sealed.Save());
        }
        std::istringstream in(c.strStdin);
        std::ostringstream out, err;
        int nStatus;
        {
            // The fault object lives just around the command, so the saves above and the checks
            // below run without it.
            CFaultyFileCalls faults;
            faults.AddFault({EOp::Fsync, EIO, 0, EOn::Folder});
            nStatus = RunCliCommand(*c.pCommand, c.args(dir.Path()), in, out, err);
        }
        EXPECT_EQ(nStatus, kExitOk) << err.str();
        const std::string strErr = err.str();
        EXPECT_NE(strErr.find((dir / "out") + ": written, but perhaps not yet on disk"),
                  std::string::npos)
            << strErr;
        // The system's own reason must reach the user, not merely the general warning.
        EXPECT_NE(strErr.find(std::strerror(EIO)), std::string::npos) << strErr;
        EXPECT_EQ(strErr.find("cannot write"), std::string::npos) << strErr;
        // The newline belongs to the search text: it matches only a message that stops there
        // without giving a reason.
        EXPECT_EQ(strErr.find("cannot flush the folder\n"), std::string::npos) << strErr;
        EXPECT_TRUE(fs::exists(dir / "out"));
    }
}
