/*
 * Runs the export command on small stores in temporary folders and checks its exit status, its
 * messages, the JSON or store bytes it yields, and what must stay untouched on disk. Most tests
 * call RunExport in this process, through RunCommand or with string streams. Those that depend on
 * a shell redirection, a pipeline or a terminal start the built executable instead. The usual path
 * is to save a store, export it, and read the output or the folder back; where a refusal is
 * expected, the state is recorded before the run and compared afterwards.
 */
#include "../support/faultyfilecalls.h"
#include "../support/filemode.h"
#include "clitesthelpers.h"
#include "seal/sealparams.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

using nlohmann::json;

namespace {

// Places one item at each of three depths: 1001 in group 2, which lies inside group 1, 1003 in
// group 1 itself, and 1002 in group 0, the top level. Many values differ from their defaults so
// that a dropped member shows in the JSON. The tests below rely on "top" being the first top-level
// item.
CPasswordData SampleStore() {
    CPasswordData data;
    data.m_nHeaderValue = 100;
    data.m_nReserved = -1;
    data.m_tCreated = 1700000000;
    data.AddGroup(MakeGroup(1, 0, u"仕事"));
    data.AddGroup(MakeGroup(2, 1, u"inner"));
    CPasswordItem item = MakeItem(1001, 2, u"bank");
    // A newline, quotes and a backslash all need escapes in JSON, so this text comes back equal
    // only if the writer escapes it properly.
    item.m_strDescription = u"line1\nline2 \"quoted\" \\";
    item.m_nReserved = 7;
    item.m_strAddress = u"https://example.jp/";
    item.m_fields[0].m_strLabel = u"ID";
    item.m_fields[0].m_strValue = u"taro";
    item.m_fields[0].m_strType = u"(ULN)";
    item.m_fields[1].m_bProtected = 1;
    // This text is not made with a key. The export is expected to give a protected value just as
    // the store holds it, so any text serves.
    item.m_fields[1].m_strValue = u"Xq3!enc";
    data.AddItem(item);
    data.AddItem(MakeItem(1002, 0, u"top"));
    data.AddItem(MakeItem(1003, 1, u"in 仕事"));
    return data;
}

} // namespace

TEST(CliExport, JsonFollowsTheSchemaInStoreOrder) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", SampleStore()));
    const SCliResult r = RunCommand(RunExport, {dir / "s.dat", dir / "out.json"});
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    EXPECT_EQ(r.m_strOut, "");
    const json j = json::parse(ReadText(dir / "out.json"));

    // Comparing whole objects ignores the order of the keys but fails on a missing or an extra
    // one.
    EXPECT_EQ(j["header"], json({{"value", 100}, {"reserved", -1}, {"created", 1700000000}}));
    // Sizes are asserted before elements are used, because indexing a const json array does not
    // check its bounds.
    ASSERT_EQ(j["groups"].size(), 1u);
    const json& work = j["groups"][0];
    EXPECT_EQ(work["name"], "仕事");
    EXPECT_EQ(work["description"], "");
    ASSERT_EQ(work["items"].size(), 1u);
    EXPECT_EQ(work["items"][0]["name"], "in 仕事");
    ASSERT_EQ(work["groups"].size(), 1u);
    // Group 2 has group 1 as its parent, so it appears nested here and not in the top-level
    // "groups" array.
    const json& bank = work["groups"][0]["items"][0];
    EXPECT_EQ(bank["name"], "bank");
    EXPECT_EQ(bank["description"], "line1\nline2 \"quoted\" \\");
    EXPECT_EQ(bank["reserved"], 7);
    EXPECT_EQ(bank["address"], "https://example.jp/");
    // SampleStore fills only two fields, yet all five are written, empty ones included.
    ASSERT_EQ(bank["fields"].size(), 5u);
    EXPECT_EQ(bank["fields"][0],
              json({{"label", "ID"}, {"protected", 0}, {"value", "taro"}, {"type", "(ULN)"}}));
    // Label and type were left unset for this field, so the empty label and "()" are the defaults
    // of a new item.
    EXPECT_EQ(bank["fields"][1],
              json({{"label", ""}, {"protected", 1}, {"value", "Xq3!enc"}, {"type", "()"}}));
    // The numeric ids stay out of the JSON; nesting alone tells where an item belongs.
    EXPECT_FALSE(bank.contains("id"));
    // Only items of group 0 at the top.
    ASSERT_EQ(j["items"].size(), 1u);
    EXPECT_EQ(j["items"][0]["name"], "top");
    // The export can hold readable values, so only its owner may read or write the file.
    EXPECT_EQ(ModeOf(dir / "out.json"), 0600u);
}

TEST(CliExport, CodeUnitsOutsideValidUtf16AreEscaped) {
    CTempDir dir("quillet-cli");
    CPasswordData data;
    std::u16string name = u"a";
    name += char16_t(0xD800); // lone high surrogate
    name += u"b";
    name += char16_t(0xDC01);  // lone low surrogate
    name += u"\U0001F511\x01"; // a valid pair, then a control character
    data.AddItem(MakeItem(1001, 0, name));
    ASSERT_TRUE(SaveStore(dir / "s.dat", data));
    ASSERT_EQ(RunCommand(RunExport, {"--format", "json", dir / "s.dat", dir / "o.json"}).m_nStatus,
              kExitOk);
    const std::string text = ReadText(dir / "o.json");
    EXPECT_NE(text.find("\"name\":\"a\\ud800b\\udc01\U0001F511\\u0001\""), std::string::npos)
        << text;
}

TEST(CliExport, DatExportRoundTripsByteForByte) {
    CTempDir dir("quillet-cli");
    // Both spellings of the option are tried: joined with "=", and as two arguments, which the
    // bare "dat" stands for. Both rounds write the same o.dat, so the second one meets an existing
    // file.
    for (const char* pszFormat : {"--format=dat", "dat"}) {
        std::vector<std::string> args = {FixturePath("example-200.dat"), dir / "o.dat"};
        if (std::string(pszFormat) == "dat") {
            // The option and its value go in front of the two paths as a block, which keeps them
            // in order.
            args.insert(args.begin(), {"--format", "dat"});
        } else {
            args.insert(args.begin(), pszFormat);
        }
        const SCliResult r = RunCommand(RunExport, args);
        ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        EXPECT_EQ(ReadText(dir / "o.dat"), ReadText(FixturePath("example-200.dat")));
        EXPECT_EQ(ModeOf(dir / "o.dat"), 0600u);
    }
    // The second export replaced the first: an export keeps no backup, only Quillet's own
    // save of its store does.
    EXPECT_FALSE(std::filesystem::exists(dir / "o.dat.bak"));
}

TEST(CliExport, FailureNamesTheFileAndCreatesNoOutput) {
    CTempDir dir("quillet-cli");
    const std::string strExample = ReadText(FixturePath("example-200.dat"));
    // 0x60 is 96, so the cut file holds bytes 0 to 95 and the reader runs out at byte 96, the
    // offset the first case expects in its message.
    WriteText(dir / "cut.dat", strExample.substr(0, 0x60));
    struct SCase {
        const char* pszName;
        std::vector<std::string> args;
        std::string strOut;
        // Only the start of the message is fixed, so a case can leave out the detail that follows,
        // such as the system's reason.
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
        // Searching backwards from position 0 can match only at position 0, which makes this a
        // test for a prefix.
        EXPECT_EQ(r.m_strErr.rfind(c.strErrStart, 0), 0u) << c.pszName << ": " << r.m_strErr;
        // Exactly one newline means one message line: a failure must not be reported twice or
        // followed by the usage text.
        EXPECT_EQ(std::count(r.m_strErr.begin(), r.m_strErr.end(), '\n'), 1) << c.pszName;
        EXPECT_FALSE(std::filesystem::exists(c.strOut)) << c.pszName;
    }
    // Opening a store that does not exist must not create it as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.dat"));
}

// Where OUT's folder takes no new file, OUT could only be written over in place, and a
// failure or a kill part-way would leave it half old, half new: every format refuses
// instead, and OUT stays as it was.
TEST(CliExport, FolderThatTakesNoNewFileLeavesOutAsItWas) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", SampleStore()));
    {
        // A sealed source is tested as well as a plain one, since the refusal has to hold for
        // both. Its key is the line given as standard input below.
        CPasswordFile sealed;
        sealed.m_strPath = dir / "sealed.dat";
        sealed.m_data = SampleStore();
        ASSERT_TRUE(sealed.EnableSealing(u"Sealing-Key1",
                                         CSealParams::WithNewSalt(1, CSealParams::kMinMemLimit)));
        ASSERT_TRUE(sealed.Save());
    }
    const struct {
        const char* pszName;
        std::vector<std::string> args;
    } cases[] = {
        {"json", {dir / "s.dat", dir / "out"}},
        {"dat", {"--format", "dat", dir / "s.dat", dir / "out"}},
        {"json of a sealed store", {dir / "sealed.dat", dir / "out"}},
        {"dat of a sealed store", {"--format", "dat", dir / "sealed.dat", dir / "out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Longer than any export of the store, so that writing in place would show.
        const std::string strOld(100000, 'o');
        WriteText(dir / "out", strOld);
        // Taken after OUT is written and before the run, so a leftover temporary file or a backup
        // shows up as a difference.
        const std::vector<std::string> before = FolderEntries(dir.Path());
        CFaultyFileCalls calls;
        // Failing the call that makes the temporary file stands in for a folder without write
        // permission. Real permission bits would not stop a test that runs as root.
        calls.AddFault({.m_eOp = CFaultyFileCalls::EOp::MakeTemp, .m_nErrno = EACCES, .m_nNth = 0});
        std::istringstream in("Sealing-Key1\n");
        std::ostringstream out, err;
        EXPECT_EQ(RunExport(c.args, in, out, err), kExitFailure);
        EXPECT_EQ(err.str().rfind("quillet-cli: " + (dir / "out") + ": cannot create", 0), 0u)
            << err.str();
        EXPECT_NE(err.str().find("Permission denied"), std::string::npos) << err.str();
        // A plain truth check, because EXPECT_EQ would print both texts of 100000 characters on
        // failure.
        EXPECT_TRUE(ReadText(dir / "out") == strOld) << "OUT was written over";
        EXPECT_EQ(FolderEntries(dir.Path()), before);
    }
}

// These cases expect kExitUsage, not the kExitFailure that a missing store gives, so the arguments
// have to be judged before "a" or "b" is opened as a store.
TEST(CliExport, WrongUsageExitsTwo) {
    const struct {
        const char* pszName;
        std::vector<std::string> args;
    } cases[] = {
        {"no arguments", {}},
        {"one argument", {"only-one"}},
        {"three arguments", {"a", "b", "c"}},
        {"unknown format", {"--format", "xml", "a", "b"}},
        {"format without value", {"--format"}},
        {"unknown option", {"-q", "a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SCliResult r = RunCommand(RunExport, c.args);
        EXPECT_EQ(r.m_nStatus, kExitUsage);
        EXPECT_NE(r.m_strErr.find("usage: quillet-cli export"), std::string::npos);
    }
}

// The executable's own dispatch: --help, no command, an unknown command.
TEST(CliMain, HelpAndWrongUsage) {
    CTempDir dir("quillet-cli");
    struct SCase {
        const char* pszName;
        std::string strArgs;
        int nStatus;
        // Also the name of the file in the test folder that receives that stream, so the check can
        // open it directly.
        const char* pszStream; // where the usage must appear
    };
    // Help that was asked for is a success and goes to standard output; the same text after a
    // mistake goes to standard error with status 2, leaving standard output free for data.
    const SCase cases[] = {{"help", "--help", 0, "out"},
                           {"no command", "", 2, "err"},
                           {"unknown command", "frobnicate", 2, "err"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string strCmd = std::string(QUILLET_CLI_PATH) + " " + c.strArgs + " >" +
                                   (dir / "out") + " 2>" + (dir / "err");
        const int nRaw = std::system(strCmd.c_str());
        // The result of system() is a wait status, not an exit code. It has to be a normal exit
        // before WEXITSTATUS means anything.
        ASSERT_TRUE(WIFEXITED(nRaw));
        EXPECT_EQ(WEXITSTATUS(nRaw), c.nStatus) << c.strArgs;
        const std::string text = ReadText(dir / c.pszStream);
        EXPECT_NE(text.find("usage: quillet-cli"), std::string::npos) << c.strArgs;
        EXPECT_NE(text.find("export [--format json|dat] STORE OUT"), std::string::npos)
            << c.strArgs;
    }
}

// OUT that names the store itself, however spelled, is refused before anything is
// written, in either format.
TEST(CliExport, OutputThatIsTheStoreIsRefused) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", SampleStore()));
    const std::string strBytes = ReadText(dir / "s.dat");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "s.dat", dir / "abs-link");
    // A relative target is resolved from the folder that holds the link, so from "sub" this leads
    // to s.dat whatever the working directory is.
    std::filesystem::create_symlink("../s.dat", dir / "sub/rel-link");
    std::filesystem::create_symlink(dir / "abs-link", dir / "link-to-link");
    // A hard link is a second name of equal rank, with no link to follow. Comparing resolved paths
    // would miss it; the identity of the file itself has to be compared.
    std::filesystem::create_hard_link(dir / "s.dat", dir / "hard");
    struct SCase {
        const char* pszName;
        std::string strOut;
    };
    const SCase cases[] = {
        {"same path", dir / "s.dat"},
        {"./ variant", dir / "./s.dat"},
        {"sub/.. variant", dir / "sub/../s.dat"},
        {"symbolic link", dir / "abs-link"},
        {"relative link in another folder", dir / "sub/rel-link"},
        {"link to a link", dir / "link-to-link"},
        {"hard link", dir / "hard"},
    };
    // Seven spellings in two formats give fourteen runs on the same store, so damage done by one
    // run would also show in those after it.
    for (const char* pszFormat : {"json", "dat"}) {
        for (const SCase& c : cases) {
            const SCliResult r =
                RunCommand(RunExport, {"--format", pszFormat, dir / "s.dat", c.strOut});
            // Naming the store as OUT counts as wrong usage, not as a failed write.
            EXPECT_EQ(r.m_nStatus, kExitUsage) << c.pszName << ", " << pszFormat;
            EXPECT_NE(r.m_strErr.find("is the store itself; nothing was written"),
                      std::string::npos)
                << c.pszName << ": " << r.m_strErr;
            EXPECT_EQ(r.m_strOut, "");
            EXPECT_EQ(ReadText(dir / "s.dat"), strBytes) << c.pszName << ", " << pszFormat;
        }
    }
    // The refusal must leave the names alone too: had an export replaced a link by renaming a new
    // file over it, the link would now be a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "abs-link"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "sub/rel-link"));
    // Both names, "s.dat" and "hard", must still share one file. Replacing either of them would
    // bring this count down to 1.
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "s.dat"), 2u);
    // Only rel-link may be in "sub"; a temporary file left beside it would make this 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "sub"), {}), 1);
}

// Standard output opened on the store (a shell's >>) is the store too.
TEST(CliExport, StandardOutputOnTheStoreIsRefused) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", SampleStore()));
    const std::string strBytes = ReadText(dir / "s.dat");
    // The append redirection matters: with a single > the shell would empty the store before the
    // program starts. The paths are quoted for the shell.
    const std::string strCmd = std::string(QUILLET_CLI_PATH) + " export '" + (dir / "s.dat") +
                               "' - >> '" + (dir / "s.dat") + "' 2> '" + (dir / "err") + "'";
    const int nRaw = std::system(strCmd.c_str());
    ASSERT_TRUE(WIFEXITED(nRaw));
    EXPECT_EQ(WEXITSTATUS(nRaw), kExitUsage);
    EXPECT_NE(ReadText(dir / "err").find("standard output is the store itself"), std::string::npos);
    // Even one appended byte would make this differ.
    EXPECT_EQ(ReadText(dir / "s.dat"), strBytes);
}

TEST(CliExport, DashWritesToStandardOutput) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", SampleStore()));
    const SCliResult asJson = RunCommand(RunExport, {dir / "s.dat", "-"});
    ASSERT_EQ(asJson.m_nStatus, kExitOk) << asJson.m_strErr;
    EXPECT_EQ(json::parse(asJson.m_strOut)["items"][0]["name"], "top");

    const SCliResult dat =
        RunCommand(RunExport, {"--format", "dat", FixturePath("example-200.dat"), "-"});
    ASSERT_EQ(dat.m_nStatus, kExitOk) << dat.m_strErr;
    EXPECT_EQ(dat.m_strOut, ReadText(FixturePath("example-200.dat")));
    // Standard error must stay empty too, so a caller that captures both streams gets no stray
    // message with the data.
    EXPECT_EQ(dat.m_strErr, "");

    // Through the executable, into a pipe.
    const std::string strCmd = std::string(QUILLET_CLI_PATH) + " export '" + (dir / "s.dat") +
                               "' - | cat > '" + (dir / "piped") + "'";
    // The status of a pipeline is that of its last command, here cat, so the comparison below is
    // what shows that the export worked.
    ASSERT_EQ(std::system(strCmd.c_str()), 0);
    EXPECT_EQ(ReadText(dir / "piped"), asJson.m_strOut);
}

// An OUT that is a pipe or a device is written into and stays what it was.
TEST(CliExport, PipeIsWrittenIntoNotReplaced) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", SampleStore()));

    // The pipe is used for both formats in turn; the reader opened below stays open across the two
    // runs.
    const std::string strFifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
    // A reader that is already there lets the export open the pipe without waiting; the
    // JSON of this store fits in the pipe's buffer.
    const int fdRead = ::open(strFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fdRead, 0);
    for (const char* pszFormat : {"json", "dat"}) {
        const SCliResult r = RunCommand(RunExport, {"--format", pszFormat, dir / "s.dat", strFifo});
        EXPECT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        std::string strRead;
        char buf[4096];
        ssize_t n;
        // The export has closed its end by now, so the loop takes what is buffered and then gets
        // 0. Emptying the pipe also keeps the JSON out of the next round's store bytes.
        while ((n = ::read(fdRead, buf, sizeof(buf))) > 0) {
            strRead.append(buf, static_cast<std::size_t>(n));
        }
        if (std::string(pszFormat) == "json") {
            // Parsing with exceptions off gives a discarded value for bad text, so the test can
            // print what was read instead of ending in a throw.
            const json j = json::parse(strRead, nullptr, false);
            EXPECT_TRUE(!j.is_discarded() && j["items"][0]["name"] == "top") << strRead;
        } else {
            EXPECT_EQ(strRead, ReadText(dir / "s.dat"));
        }
        struct stat st {};
        // lstat looks at the name itself without following links, so a regular file or a link put
        // in the pipe's place would be noticed.
        ASSERT_EQ(::lstat(strFifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << pszFormat;
    }
    ::close(fdRead);
}

TEST(CliExport, DeviceIsWrittenIntoNotReplaced) {
    CTempDir dir("quillet-cli");
    ASSERT_TRUE(SaveStore(dir / "s.dat", SampleStore()));
    // A null device node of our own where we may make one (as root), so that a fault
    // here cannot replace the system's /dev/null; /dev/null itself otherwise.
    std::string strDevice = dir / "null";
    // mknod fails without the needed privilege, and then the test falls back to the system's
    // device.
    if (::mknod(strDevice.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        strDevice = "/dev/null";
    }
    struct stat before {};
    ASSERT_EQ(::lstat(strDevice.c_str(), &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    for (const char* pszFormat : {"json", "dat"}) {
        const SCliResult r =
            RunCommand(RunExport, {"--format", pszFormat, dir / "s.dat", strDevice});
        EXPECT_EQ(r.m_nStatus, kExitOk) << strDevice << ": " << r.m_strErr;
        struct stat after {};
        ASSERT_EQ(::lstat(strDevice.c_str(), &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << strDevice;
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        // The device number alone would also match a newly made node of the same kind; an
        // unchanged inode number shows that the node was not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    // Through a link to the device, the link and the device stay.
    std::filesystem::create_symlink(strDevice, dir / "to-null");
    EXPECT_EQ(RunCommand(RunExport, {dir / "s.dat", dir / "to-null"}).m_nStatus, kExitOk);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "to-null"));
    // This check follows links, but strDevice is the device's own path, so it shows that the
    // target survived as well as the link.
    EXPECT_TRUE(std::filesystem::is_character_file(strDevice));
}

// The store's own bytes hold names as they are: they never go to a terminal, where
// they could be control sequences. JSON escapes control characters and may.
TEST(CliExport, StoreFormatIsNotWrittenToATerminal) {
    CTempDir dir("quillet-cli");
    CPasswordData data;
    // ESC ]0; up to BEL is the sequence that sets a terminal's window title, and U+009B is the
    // single-character form of ESC [. A terminal that received the name unescaped could act on
    // both.
    data.AddItem(MakeItem(1001, 0, u"evil\x1b]0;title\x07\u009b"));
    ASSERT_TRUE(SaveStore(dir / "s.dat", data));
    {
        CPtyRun run({"export", "--format", "dat", dir / "s.dat", "-"}, false, true, true);
        ASSERT_TRUE(run.IsStarted());
        const int nStatus = run.Wait();
        ASSERT_TRUE(WIFEXITED(nStatus));
        EXPECT_EQ(WEXITSTATUS(nStatus), kExitFailure);
        EXPECT_NE(run.GetOutput().find("not written to a terminal"), std::string::npos)
            << run.GetOutput();
        // The refusal must come before any of the store's bytes: the raw start of the sequence may
        // not appear in what the terminal received.
        EXPECT_EQ(run.GetOutput().find("\x1b]0;"), std::string::npos);
    }
    {
        CPtyRun run({"export", dir / "s.dat", "-"}, false, true, true);
        ASSERT_TRUE(run.IsStarted());
        const int nStatus = run.Wait();
        ASSERT_TRUE(WIFEXITED(nStatus));
        EXPECT_EQ(WEXITSTATUS(nStatus), kExitOk) << run.GetOutput();
        // JSON requires escapes only below U+0020, yet U+009B must be escaped here as well,
        // because a terminal can act on it.
        EXPECT_NE(run.GetOutput().find("evil\\u001b]0;title\\u0007\\u009b"), std::string::npos)
            << run.GetOutput();
    }
}
