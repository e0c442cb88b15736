/*
 * Checks the help texts of quillet-cli at two levels. The first test calls each command's function
 * in-process with --help and -h and looks for the usage line and key phrases. The second runs the
 * built program in a shell, sends its --help to a file in a temporary folder and checks the layout
 * and order of the command table there.
 */
#include "clitesthelpers.h"

#include <gtest/gtest.h>
#include <regex>

// Each command's --help gives its usage and then what it does.
TEST(CliHelp, EveryCommandSaysWhatItDoes) {
    struct SCase {
        const char* pszName;
        // A plain function pointer, so a row can hold RunLs and its like directly. The commands
        // that go through RunCliCommand need their constant bound first; a lambda without captures
        // does that and still converts to this type.
        int (*pfnRun)(const std::vector<std::string>&, std::istream&, std::ostream&, std::ostream&);
        const char* pszUsage;
        // Phrases are matched literally, and a "\n" inside one is a line break of the printed
        // help. Wrapping the help text differently therefore breaks such a phrase even if no word
        // changes.
        std::vector<const char*> says;
    };
    const SCase cases[] = {
        {"ls", RunLs, "usage: quillet-cli ls [-R] [STORE]\n", {"Lists", "-R", "'\\/'", "'\\\\'"}},
        {"export",
         RunExport,
         "usage: quillet-cli export [--format json|dat] STORE OUT\n",
         {"Writes the whole store", "JSON", "--format dat", "'-' is standard output",
          "the store itself", "enciphered"}},
        {"import",
         RunImport,
         "usage: quillet-cli import [--format json|csv] [--encoding auto|utf-8|utf-16|cp932] "
         "[--allow-unprotected] [--seal] IN STORE\n",
         {"never written over", "byte for byte", "line and\ncolumn", "name, url, username",
          "--allow-unprotected", "by its number", "code page 932", "--encoding", "Firefox",
          "KeePassXC", "Bitwarden", "IN cannot be '-'", "--seal makes the new store sealed",
          "at least 8 characters", "Exit status"}},
        {"show",
         RunShow,
         "usage: quillet-cli show [-s|--show-protected] [--ignore-key-check] STORE PATH\n",
         {"Shows an item", "PROTECTED", "'\\/'", "every group of that name", "empty line",
          "A sealed store is opened with the master key", "--ignore-key-check shows them"}},
        {"seal",
         [](const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) { return RunCliCommand(kSealCommand, args, in, out, err); },
         "usage: quillet-cli seal STORE\n",
         {"Argon2id", "at least 8 characters", "the new\nkey twice", "differ from the current one",
          "sealed copy of the new store", "stay\nreadable", "in about a second",
          "cannot be recovered", "Exit status"}},
        {"unseal",
         [](const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) { return RunCliCommand(kUnsealCommand, args, in, out, err); },
         "usage: quillet-cli unseal STORE\n",
         {"readable by anyone who gets the file", "STORE.bak", "Exit status"}},
        {"passwd",
         [](const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) { return RunCliCommand(kPasswdCommand, args, in, out, err); },
         "usage: quillet-cli passwd [--unverified-current-key] STORE\n",
         {"All or nothing", "new salt", "its item's path", "STORE.bak", "Exit status",
          "can tell a wrong key", "--unverified-current-key is given"}},
        {"find",
         [](const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) { return RunCliCommand(kFindCommand, args, in, out, err); },
         "usage: quillet-cli find [--json] [-s|--show-protected] [--ignore-key-check] QUERY "
         "[STORE]\n",
         {"best\nmatch first", "'\\/'", "full-width blank", "never searched", "null",
          "Exit status"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        for (const char* pszOption : {"--help", "-h"}) {
            const SCliResult r = RunCommand(c.pfnRun, {pszOption});
            EXPECT_EQ(r.m_nStatus, kExitOk) << c.pszUsage;
            // rfind with start position 0 can match only at the very beginning, so this is a test
            // for a prefix: the usage must come before anything else.
            EXPECT_EQ(r.m_strOut.rfind(c.pszUsage, 0), 0u) << r.m_strOut;
            for (const char* pszText : c.says) {
                EXPECT_NE(r.m_strOut.find(pszText), std::string::npos)
                    << c.pszUsage << " lacks " << pszText;
            }
            EXPECT_EQ(r.m_strErr, "");
        }
    }
}

// The command table of quillet-cli --help: one line per command, every description in
// one column.
TEST(CliHelp, CommandTableIsLinedUp) {
    CTempDir dir("quillet-cli");
    const std::string strCmd = std::string(QUILLET_CLI_PATH) + " --help > '" + (dir / "out") + "'";
    // The status is 0 only if the shell could run the program and the program succeeded; otherwise
    // there is no table to read.
    ASSERT_EQ(std::system(strCmd.c_str()), 0);
    std::istringstream lines(ReadText(dir / "out"));
    std::string strLine;
    // Skips everything up to the heading. If the heading is not there the stream is used up, the
    // loop below finds no rows, and the comparison of the command names fails.
    while (std::getline(lines, strLine) && strLine != "commands:") {
    }
    // Group 1 is the command with its arguments, words parted by single spaces; group 2 is the gap
    // of two or more; group 3 is the description. The wide gap alone marks where the description
    // starts, so "  ls [-R]   Lists" splits into "ls [-R]" and "Lists".
    const std::regex row("  (\\S+(?: \\S+)*)( {2,})(\\S.*)");
    std::vector<std::string> commands;
    std::size_t nColumn = 0;
    while (std::getline(lines, strLine) && !strLine.empty()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(strLine, m, row)) << strLine;
        // Keeps the first word of the row. For a command without arguments find gives npos, and
        // substr then takes the whole text.
        commands.push_back(m[1].str().substr(0, m[1].str().find(' ')));
        const std::size_t nStart = static_cast<std::size_t>(m.position(3));
        // 0 can stand for "not set yet", because a description cannot start before offset 5: two
        // blanks, one character of the command and a gap of two come first.
        if (nColumn == 0) {
            nColumn = nStart;
        }
        EXPECT_EQ(nStart, nColumn) << strLine;
    }
    // Comparing the whole list pins the order too, so a new command must be added here at its
    // place in the table.
    EXPECT_EQ(commands, (std::vector<std::string>{"ls", "export", "import", "show", "find",
                                                  "generate", "seal", "unseal", "passwd"}));
}
