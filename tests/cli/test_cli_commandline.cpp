// The reader of command lines, on a small command declared here, and the declarations of
// the real commands.
#include "cli/commandline.h"
#include "cli/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One option of each kind the reader tells apart: a flag with two forms, a free value, a value
// from a fixed list with a default, and a flag with a long form only. The usage line and the help
// list the options in this order, so moving an entry changes the expected texts below.
const SCliOption kDemoOptions[] = {
    {.m_szShort = "-q", .m_szLong = "--quiet", .m_szHelp = "say less"},
    {.m_szShort = "-n", .m_takes = ECliTakes::Value, .m_szValue = "COUNT", .m_szHelp = "how many"},
    {.m_szLong = "--format",
     .m_takes = ECliTakes::OneOf,
     .m_szValue = "a|b|c",
     .m_szDefault = "a",
     .m_szHelp = "the format"},
    {.m_szLong = "--dry-run", .m_szHelp = "write nothing"},
};

// Words that are not options fill these by position. IN leaves m_bRequired unset and is still
// required, while an option that leaves it unset may be omitted.
const SCliArgument kDemoArguments[] = {
    {.m_szName = "IN", .m_szHelp = "what to read"},
    {.m_szName = "OUT", .m_bRequired = false, .m_szHelp = "where to write"},
};

// Prints what it was given, so a test sees the reading through the output.
int DemoBody(const CCliArgs& args, std::istream& /*in*/, std::ostream& out, std::ostream& /*err*/) {
    // -n has no default, so it is asked for with IsSet first and an absent one prints as "-".
    // --format is read without asking because its default stands in when it is not given.
    out << "q=" << args.IsSet("--quiet") << " n=" << (args.IsSet("-n") ? args.GetValue("-n") : "-")
        << " format=" << args.GetValue("--format") << " dry=" << args.IsSet("--dry-run")
        << " IN=" << args.Get("IN") << " OUT=" << (args.Has("OUT") ? args.Get("OUT") : "none");
    // Differs from the status 2 of a refused line, so a test that sees 7 knows that the body ran
    // and that its result was passed on.
    return 7;
}

// The help text begins with a newline, which becomes the blank line between the usage and "Demo."
// in the full help.
const SCliCommand kDemo{
    "demo", "a command to test the reader", kDemoOptions, kDemoArguments, "\nDemo.\n", DemoBody};

// Required although it is an option, so its usage is written without brackets.
const SCliOption kKeyedOptions[] = {
    {.m_szLong = "--key",
     .m_takes = ECliTakes::Value,
     .m_szValue = "KEY",
     .m_bRequired = true,
     .m_szHelp = "the key"},
};

const SCliCommand kKeyed{"keyed",
                         "a command with a required option",
                         kKeyedOptions,
                         {},
                         "\n",
                         [](const CCliArgs& args, std::istream&, std::ostream& out, std::ostream&) {
                             // No IsSet check is needed: a line without --key is refused before
                             // the body is called.
                             out << args.GetValue("--key");
                             return 0;
                         }};

struct SRun {
    int m_nStatus;
    std::string m_strOut;
    std::string m_strErr;
};

// The arguments exclude the program's and the command's names. Standard input is empty, and the
// two outputs are kept apart so that a test can require either one to be empty.
SRun RunWith(const SCliCommand& command, const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    const int n = RunCliCommand(command, args, in, out, err);
    return {n, out.str(), err.str()};
}

// Brackets mark what may be left out, and a bar joins the two forms of one option. -h is accepted
// by the reader but does not appear here.
const char kDemoUsage[] = "usage: quillet-cli demo [-q|--quiet] [-n COUNT] [--format a|b|c] "
                          "[--dry-run] IN [OUT]\n";

} // namespace

TEST(CliCommandLine, CommandLinesThatAreReadRunTheCommand) {
    // Each expected text is the whole output of DemoBody. In "x -q y -n 2", -q takes no value, so
    // y becomes OUT, while -n takes the 2. An option that needs a value takes the next word
    // whatever it looks like, which is why "-n --help" gives n=--help and shows no help. Only the
    // first "--" ends the options.
    const struct {
        const char* pszName;
        std::vector<std::string> args;
        const char* pszOut;
    } cases[] = {
        {"argument alone, defaults", {"x"}, "q=0 n=- format=a dry=0 IN=x OUT=none"},
        {"everything, short forms",
         {"-q", "-n", "5", "--format", "b", "--dry-run", "x", "y"},
         "q=1 n=5 format=b dry=1 IN=x OUT=y"},
        {"long forms, value after '='",
         {"--quiet", "--format=c", "x"},
         "q=1 n=- format=c dry=0 IN=x OUT=none"},
        {"options among and after the arguments",
         {"x", "-q", "y", "-n", "2"},
         "q=1 n=2 format=a dry=0 IN=x OUT=y"},
        {"a flag given twice is given once",
         {"-q", "x", "--quiet"},
         "q=1 n=- format=a dry=0 IN=x OUT=none"},
        {"a value that starts with '-'",
         {"-n", "-5", "x"},
         "q=0 n=-5 format=a dry=0 IN=x OUT=none"},
        {"a value that reads --help",
         {"x", "-n", "--help"},
         "q=0 n=--help format=a dry=0 IN=x OUT=none"},
        {"'-' is an argument", {"-", "-"}, "q=0 n=- format=a dry=0 IN=- OUT=-"},
        {"the empty string is an argument", {"", "y"}, "q=0 n=- format=a dry=0 IN= OUT=y"},
        {"after '--', options are arguments",
         {"-q", "--", "-n", "--help"},
         "q=1 n=- format=a dry=0 IN=-n OUT=--help"},
        {"'--' after the arguments", {"x", "--"}, "q=0 n=- format=a dry=0 IN=x OUT=none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SRun r = RunWith(kDemo, c.args);
        EXPECT_EQ(r.m_nStatus, 7);
        EXPECT_EQ(r.m_strOut, c.pszOut);
        EXPECT_EQ(r.m_strErr, "");
    }
}

// A wrong command line: the reason and the usage on standard error, status 2, and the
// command does not run.
TEST(CliCommandLine, WrongCommandLinesAreRefusedWithTheReason) {
    // Only the reason stands here; the command's name and the usage are added in the comparison.
    // The line is read from left to right and the first error wins, so "-x --help" is refused. A
    // short option is matched as a whole word, so "-n5" is unknown rather than -n with 5.
    // Repeating a value option is refused even when both values are equal, unlike repeating a
    // flag.
    const struct {
        const char* pszName;
        std::vector<std::string> args;
        const char* pszWhy;
    } cases[] = {
        {"unknown short option", {"-x", "in"}, "unknown option '-x'"},
        {"unknown long option", {"in", "--bogus"}, "unknown option '--bogus'"},
        {"unknown long option with a value", {"--bogus=1", "in"}, "unknown option '--bogus'"},
        {"short options run together", {"-qn", "1", "in"}, "unknown option '-qn'"},
        {"a value run into its short option", {"-n5", "in"}, "unknown option '-n5'"},
        {"missing value at the end", {"in", "-n"}, "option -n needs a value"},
        {"missing long value at the end", {"in", "--format"}, "option --format needs a value"},
        {"a value given twice", {"-n", "1", "in", "-n", "2"}, "option -n is given more than once"},
        {"a value given twice, once after '='",
         {"--format=b", "--format", "b", "in"},
         "option --format is given more than once"},
        {"a value outside the choices", {"--format", "d", "in"}, "unknown format 'd' (a, b or c)"},
        {"a choice in another case", {"--format=A", "in"}, "unknown format 'A' (a, b or c)"},
        {"a flag with a value", {"--quiet=yes", "in"}, "option --quiet takes no value"},
        {"missing argument", {}, "missing IN"},
        {"missing argument, options given", {"-q", "-n", "3"}, "missing IN"},
        {"one argument too many", {"x", "y", "z"}, "unexpected argument 'z'"},
        {"one argument too many after '--'", {"x", "--", "y", "-q"}, "unexpected argument '-q'"},
        {"an error before --help", {"-x", "--help"}, "unknown option '-x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SRun r = RunWith(kDemo, c.args);
        EXPECT_EQ(r.m_nStatus, kExitUsage);
        // DemoBody prints on every call, so empty output proves it was not run.
        EXPECT_EQ(r.m_strOut, "");
        EXPECT_EQ(r.m_strErr, std::string("quillet-cli demo: ") + c.pszWhy + "\n" + kDemoUsage);
    }
}

TEST(CliCommandLine, RequiredOptionMustBeGiven) {
    const SRun missing = RunWith(kKeyed, {});
    EXPECT_EQ(missing.m_nStatus, kExitUsage);
    EXPECT_EQ(missing.m_strErr,
              "quillet-cli keyed: option --key is required\nusage: quillet-cli keyed --key KEY\n");
    const SRun given = RunWith(kKeyed, {"--key=k1"});
    EXPECT_EQ(given.m_nStatus, 0);
    EXPECT_EQ(given.m_strOut, "k1");
}

// -h and --help show the help, whatever else the line holds after them, and run nothing.
TEST(CliCommandLine, HelpIsMadeFromTheDeclaration) {
    // The second column starts two spaces after the longest entry, "--format a|b|c" among the
    // options and "OUT" among the arguments. The default is appended to the option's own text, and
    // the -h line comes from the reader, as kDemoOptions has no such entry.
    const char kHelp[] = "usage: quillet-cli demo [-q|--quiet] [-n COUNT] [--format a|b|c] "
                         "[--dry-run] IN [OUT]\n"
                         "\n"
                         "Demo.\n"
                         "\n"
                         "arguments:\n"
                         "  IN   what to read\n"
                         "  OUT  where to write\n"
                         "\n"
                         "options:\n"
                         "  -q, --quiet     say less\n"
                         "  -n COUNT        how many\n"
                         "  --format a|b|c  the format (default a)\n"
                         "  --dry-run       write nothing\n"
                         "  -h, --help      show this help\n";
    // "--help" alone lacks IN, yet that is not reported. In "-h --bogus" reading stops before the
    // unknown option. In "-n 1 -h" the value is already taken, so -h counts as an option.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"x", "y", "--help"}, {"-h", "--bogus"}, {"-n", "1", "-h"}}) {
        SCOPED_TRACE(args.front());
        const SRun r = RunWith(kDemo, args);
        EXPECT_EQ(r.m_nStatus, kExitOk);
        EXPECT_EQ(r.m_strOut, kHelp);
        EXPECT_EQ(r.m_strErr, "");
    }
    // The overview has no "usage:" prefix and no line end. It shows just the short form of -q and
    // leaves out --dry-run, but keeps --format and --key, which take values.
    EXPECT_EQ(CliOverview(kDemo), "demo [-q] [-n COUNT] [--format a|b|c] IN [OUT]");
    EXPECT_EQ(CliOverview(kKeyed), "keyed --key KEY");
}

// Naming an option or argument that the command does not declare is a mistake in the
// program, not an empty answer.
TEST(CliCommandLine, UndeclaredNamesAreAnError) {
    CCliArgs args(kDemo);
    // The line must be read successfully first, so that the exceptions below come from the names
    // alone.
    ASSERT_EQ(args.Parse({"x"}), CCliArgs::EOutcome::Run);
    EXPECT_THROW(args.IsSet("-z"), std::invalid_argument);
    // Names are matched exactly: an option needs its dashes here, and "in" below is not IN.
    EXPECT_THROW(args.GetValue("format"), std::invalid_argument);
    EXPECT_THROW(args.Has("STORE"), std::invalid_argument);
    EXPECT_THROW(args.Get("in"), std::invalid_argument);
    // Neither form was given, so this checks that both are known names and give the same answer.
    EXPECT_TRUE(args.IsSet("-q") == args.IsSet("--quiet"));
}

// What the reader relies on holds for every command of quillet-cli, so that a command
// added later is read by the same rules.
TEST(CliCommandLine, EveryCommandIsDeclaredSoItCanBeRead) {
    std::set<std::string> names;
    for (const SCliCommand* pCommand : CliCommands()) {
        const SCliCommand& command = *pCommand;
        SCOPED_TRACE(command.m_szName);
        EXPECT_TRUE(names.insert(command.m_szName).second) << "two commands of one name";
        // The lookup must return the very object in the list. With two commands of one name, it
        // could not do so for both.
        EXPECT_EQ(FindCliCommand(command.m_szName), pCommand);
        EXPECT_STRNE(command.m_szSummary, "");
        // Searching backwards from position 0 can match only the first character, so an empty help
        // text fails too.
        EXPECT_EQ(std::string(command.m_szHelp).rfind('\n', 0), 0u) << "help starts a paragraph";
        ASSERT_NE(command.m_pfnRun, nullptr);
        // Starts with the words the reader keeps for itself, so a command that declares one of
        // them fails as a duplicate. Short and long forms share the set.
        std::set<std::string> forms{"-h", "--help", "--"};
        for (const SCliOption& option : command.m_options) {
            // Stops the test here, since an option without any form could never be given.
            ASSERT_TRUE(option.m_szShort != nullptr || option.m_szLong != nullptr);
            if (option.m_szShort != nullptr) {
                const std::string strShort = option.m_szShort;
                // Exactly one character after the dash, because the reader does not split words
                // such as "-qn". The last condition excludes "--".
                EXPECT_TRUE(strShort.size() == 2 && strShort[0] == '-' && strShort[1] != '-')
                    << strShort;
                EXPECT_TRUE(forms.insert(strShort).second) << strShort << " used twice";
            }
            if (option.m_szLong != nullptr) {
                const std::string strLong = option.m_szLong;
                // At least two characters after the dashes. An '=' in the name could never match,
                // as the reader cuts the word there to find the value.
                EXPECT_TRUE(strLong.size() > 3 && strLong.rfind("--", 0) == 0 &&
                            strLong.find('=') == std::string::npos)
                    << strLong;
                EXPECT_TRUE(forms.insert(strLong).second) << strLong << " used twice";
            }
            const bool bTakesValue = option.m_takes != ECliTakes::Nothing;
            // The value's name is shown in the usage, so it is present exactly when the option
            // takes a value. A flag can have neither a default nor be required.
            EXPECT_EQ(option.m_szValue != nullptr, bTakesValue);
            EXPECT_TRUE(bTakesValue || (option.m_szDefault == nullptr && !option.m_bRequired));
            if (option.m_takes == ECliTakes::OneOf && option.m_szDefault != nullptr) {
                // Bars on both ends make the search match whole choices: "|a|" is found in
                // "|a|b|c|", but a default "a" would not be found in "|abc|d|".
                const std::string strChoices = std::string("|") + option.m_szValue + "|";
                EXPECT_NE(strChoices.find(std::string("|") + option.m_szDefault + "|"),
                          std::string::npos)
                    << "the default is not one of the choices";
            }
        }
        bool bOptionalSeen = false;
        std::set<std::string> arguments;
        for (const SCliArgument& argument : command.m_arguments) {
            EXPECT_TRUE(arguments.insert(argument.m_szName).second) << argument.m_szName;
            // Arguments are filled by position, so with an optional one before a required one, a
            // single word would go to the optional one and leave the required one missing.
            EXPECT_FALSE(bOptionalSeen && argument.m_bRequired)
                << argument.m_szName << " is required after an optional argument";
            bOptionalSeen = bOptionalSeen || !argument.m_bRequired;
        }
    }
    // An unknown name gives null, which a caller must check before using the result.
    EXPECT_EQ(FindCliCommand("frobnicate"), nullptr);
}
