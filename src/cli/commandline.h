#pragma once

// How a quillet-cli command declares what it takes, and the one reader of command lines
// that works from that declaration. A command lists its options and its arguments once,
// in two tables; its usage line, its --help, the line quillet-cli --help gives it and every
// error about unknown, missing or repeated options and arguments are made from them.
//
// The rules of the reader, the same for every command:
// - "-x" and "--long" name an option; "-" alone and the empty string are arguments.
// - An option that takes a value takes the next argument whatever it is ("-L -5" gives
//   -L the value "-5"); a long one also takes "--long=VALUE". Short options stand alone:
//   no "-Rs", no "-L16".
// - "--" ends the options: everything after it is an argument, "-x" and "--help" too.
// - "-h" and "--help" show the command's help.
// - A flag given twice is the same as once; an option with a value given twice is an
//   error, since either value could be the one meant.
// - The arguments are read in order, and the first error (or --help) ends the reading;
//   missing arguments and options are reported once all of them were read.
#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What an option takes after it.
enum class ECliTakes {
    Nothing, // a flag
    Value,   // any text, named in the usage by m_szValue ("LENGTH")
    OneOf,   // one of the texts that m_szValue lists, separated by '|' ("json|dat")
};

struct SCliOption {
    const char* m_szShort = nullptr; // "-s", or nullptr when the option has no short form
    const char* m_szLong = nullptr;  // "--show-protected", or nullptr
    ECliTakes m_takes = ECliTakes::Nothing;
    const char* m_szValue = nullptr;   // see ECliTakes; nullptr for a flag
    const char* m_szDefault = nullptr; // the value when the option is not given, or nullptr
    bool m_bRequired = false;          // an option that must be given
    const char* m_szHelp = "";         // its line in the command's --help
};

// A positional argument. The required ones come first; every one after the first
// optional one is optional too.
struct SCliArgument {
    const char* m_szName = ""; // as the usage names it: "STORE"
    bool m_bRequired = true;
    const char* m_szHelp = "";
};

class CCliArgs;

// A command's body: the arguments read from its declaration and the process's streams;
// returns the exit status (see commands.h).
using CliRunFn = int (*)(const CCliArgs& args, std::istream& in, std::ostream& out,
                         std::ostream& err);

// One command of quillet-cli, declared once.
struct SCliCommand {
    const char* m_szName;
    const char* m_szSummary; // its line in quillet-cli --help
    std::span<const SCliOption> m_options;
    std::span<const SCliArgument> m_arguments;
    const char* m_szHelp; // what --help says after the usage line, from its blank line on
    CliRunFn m_pfnRun;
};

// The arguments of one run, read from a command line by the command's declaration.
// Options are named by any of their declared forms ("-s" or "--show-protected") and
// arguments by their declared names ("STORE"); naming one the command does not declare
// throws std::invalid_argument, since that is a mistake in the program.
class CCliArgs {
public:
    enum class EOutcome {
        Run,   // read without fault: the command runs
        Help,  // -h or --help: the help is to be shown
        Wrong, // the command line is wrong: GetError() says why
    };

    explicit CCliArgs(const SCliCommand& command);

    // Reads a command line (the arguments after the command name).
    EOutcome Parse(const std::vector<std::string>& args);
    const std::string& GetError() const { return m_strError; }

    bool IsSet(std::string_view strOption) const;
    // The option's value, or its default when it was not given ("" when it has none).
    const std::string& GetValue(std::string_view strOption) const;
    bool Has(std::string_view strArgument) const;
    // The argument's text, or "" when an optional one was not given.
    const std::string& Get(std::string_view strArgument) const;

    const SCliCommand& GetCommand() const { return m_command; }
    // A wrong command line found by the command itself: "quillet-cli NAME: why" and the
    // usage on err; returns the exit status for wrong usage.
    int UsageError(std::ostream& err, const std::string& strWhy) const;

private:
    std::size_t FindOption(std::string_view strForm) const; // or npos
    std::size_t OptionIndex(std::string_view strOption) const;
    std::size_t ArgumentIndex(std::string_view strArgument) const;
    EOutcome Fail(std::string strError);

    const SCliCommand& m_command;
    std::vector<bool> m_set;           // per option
    std::vector<std::string> m_values; // per option: its value, or its default
    std::vector<std::string> m_arguments;
    std::string m_strError;
};

// "usage: quillet-cli NAME [OPTIONS...] ARGUMENTS\n", options as the command's --help
// shows them: "[-s|--show-protected]", "[--format json|dat]", "[-L LENGTH]", "[STORE]".
std::string CliUsageLine(const SCliCommand& command);
// The command's line in quillet-cli --help, without its summary: options with a value and
// flags with a short form, each in its shortest form ("show [-s] STORE PATH"). Flags with
// only a long form are left to the command's own help.
std::string CliOverview(const SCliCommand& command);
// The whole of "quillet-cli NAME --help": the usage line, the command's text, and a table
// of its arguments and options (-h, --help included).
std::string CliHelp(const SCliCommand& command);
// Reads the command line and runs the command: its help on out (status 0), a wrong
// command line on err ("quillet-cli NAME: why" and the usage, status 2), or the
// command's own status.
int RunCliCommand(const SCliCommand& command, const std::vector<std::string>& args,
                  std::istream& in, std::ostream& out, std::ostream& err);
