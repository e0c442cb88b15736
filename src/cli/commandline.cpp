/*
 * Turns a command's declaration tables into a parser and into the texts that describe the command.
 * RunCliCommand builds a CCliArgs, which starts from the defaults, has Parse fill it from the
 * command line, and then hands it to the command's body, which looks values up by name. m_set and
 * m_values run parallel to the declared options, so one index from FindOption serves all three.
 * The usage and help builders read only the declaration, so they work without a parse and also
 * serve error messages.
 */
#include "cli/commandline.h"

#include "cli/commands.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace {

bool TakesValue(const SCliOption& option) {
    return option.m_takes != ECliTakes::Nothing;
}

// The option's name in messages: its long form when it has one.
std::string NameOf(const SCliOption& option) {
    // At least one of the two forms must be declared, since a std::string cannot be built from
    // nullptr.
    return option.m_szLong != nullptr ? option.m_szLong : option.m_szShort;
}

// The accepted values of a OneOf option, as a message lists them: "json or dat",
// "a, b or c".
std::string ListChoices(std::string_view strChoices) {
    std::string str(strChoices);
    // The last separator goes first, while it can still be told from the others: "a|b|c" becomes
    // "a|b or c", and the loop then makes it "a, b or c". A single choice has no separator and
    // stays as it is.
    const std::size_t nLast = str.rfind('|');
    if (nLast != std::string::npos) {
        str.replace(nLast, 1, " or ");
    }
    std::size_t nPos = 0;
    while ((nPos = str.find('|', nPos)) != std::string::npos) {
        str.replace(nPos, 1, ", ");
    }
    return str;
}

// Compares whole pieces, case included, so "js" does not match "json|dat". An empty value matches
// only if the list has an empty piece.
bool IsChoice(std::string_view strChoices, std::string_view strValue) {
    std::size_t nStart = 0;
    for (;;) {
        const std::size_t nEnd = strChoices.find('|', nStart);
        // For the last piece nEnd is npos; the length is then still huge and substr cuts it at the
        // end of the list.
        if (strChoices.substr(nStart, nEnd - nStart) == strValue) {
            return true;
        }
        if (nEnd == std::string_view::npos) {
            return false;
        }
        nStart = nEnd + 1;
    }
}

// "[-s|--show-protected]", "[--format json|dat]", "-L LENGTH" for a required one.
std::string UsageOf(const SCliOption& option, bool bShortest) {
    std::string str;
    if (option.m_szShort != nullptr) {
        str = option.m_szShort;
    }
    // bShortest drops the long form only when there is a short one to stand for it.
    if (option.m_szLong != nullptr && (str.empty() || !bShortest)) {
        str += str.empty() ? "" : "|";
        str += option.m_szLong;
    }
    if (TakesValue(option)) {
        str = str + ' ' + option.m_szValue;
    }
    return option.m_bRequired ? str : "[" + str + "]";
}

std::string ArgumentsOf(const SCliCommand& command) {
    std::string str;
    for (const SCliArgument& argument : command.m_arguments) {
        str += ' ';
        str += argument.m_bRequired ? std::string(argument.m_szName)
                                    : "[" + std::string(argument.m_szName) + "]";
    }
    return str;
}

// Two columns, the second one starting where the longest first one leaves room.
void AppendTable(std::string& out, const char* szTitle,
                 const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t nWidth = 0;
    for (const auto& row : rows) {
        nWidth = std::max(nWidth, row.first.size());
    }
    out += '\n';
    out += szTitle;
    out += '\n';
    for (const auto& [strLeft, strRight] : rows) {
        // nWidth is the longest left text, so the subtraction cannot wrap. With "-s" and "-L
        // LENGTH" it is 9: the first gets 9 spaces, the second 2, and both right columns start
        // together.
        out += "  " + strLeft + std::string(nWidth + 2 - strLeft.size(), ' ') + strRight + '\n';
    }
}

} // namespace

// Keeps a reference to the declaration, which must outlive this object. Defaults go into m_values
// while m_set stays false, so a default never counts as given.
CCliArgs::CCliArgs(const SCliCommand& command)
    : m_command(command), m_set(command.m_options.size(), false),
      m_values(command.m_options.size()) {
    for (std::size_t i = 0; i < command.m_options.size(); ++i) {
        if (command.m_options[i].m_szDefault != nullptr) {
            m_values[i] = command.m_options[i].m_szDefault;
        }
    }
}

CCliArgs::EOutcome CCliArgs::Fail(std::string strError) {
    m_strError = std::move(strError);
    return EOutcome::Wrong;
}

// Matches a form exactly; abbreviated long options are not found. The null checks come first
// because a string_view cannot be compared with a null pointer.
std::size_t CCliArgs::FindOption(std::string_view strForm) const {
    for (std::size_t i = 0; i < m_command.m_options.size(); ++i) {
        const SCliOption& option = m_command.m_options[i];
        if ((option.m_szShort != nullptr && strForm == option.m_szShort) ||
            (option.m_szLong != nullptr && strForm == option.m_szLong)) {
            return i;
        }
    }
    return std::string::npos;
}

// Meant for one call per object: m_set and m_arguments are added to and not cleared at the start.
// After Help or Wrong they hold only what was read up to that point.
CCliArgs::EOutcome CCliArgs::Parse(const std::vector<std::string>& args) {
    bool bOptionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Testing bOptionsEnded first makes a second "--" an ordinary argument.
        if (bOptionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (m_arguments.size() == m_command.m_arguments.size()) {
                return Fail("unexpected argument '" + arg + "'");
            }
            m_arguments.push_back(arg);
            continue;
        }
        if (arg == "--") {
            bOptionsEnded = true;
            continue;
        }
        // Handled before the lookup, so a command cannot take these two forms for itself. Only the
        // exact text counts: "--help=x" goes on to be an unknown option.
        if (arg == "-h" || arg == "--help") {
            return EOutcome::Help;
        }
        // "--long=VALUE": the form is what comes before the '='.
        const std::size_t nEquals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        // In "--format=json" the '=' is at 8, giving the form "--format" and the value "json".
        // Without one, npos keeps the whole text, so "-L=5" is looked up as it stands and not
        // split.
        const std::string strForm = arg.substr(0, nEquals);
        const std::size_t nOption = FindOption(strForm);
        if (nOption == std::string::npos) {
            return Fail("unknown option '" + strForm + "'");
        }
        const SCliOption& option = m_command.m_options[nOption];
        if (!TakesValue(option)) {
            if (nEquals != std::string::npos) {
                return Fail("option " + strForm + " takes no value");
            }
            m_set[nOption] = true;
            continue;
        }
        // m_set is still false when only a default is present, so overriding a default is no
        // repetition.
        if (m_set[nOption]) {
            return Fail("option " + NameOf(option) + " is given more than once");
        }
        if (nEquals != std::string::npos) {
            m_values[nOption] = arg.substr(nEquals + 1);
        } else if (i + 1 < args.size()) {
            // Stepping i here consumes the value, so the loop does not read it again as an option
            // or argument.
            m_values[nOption] = args[++i];
        } else {
            return Fail("option " + strForm + " needs a value");
        }
        m_set[nOption] = true;
        if (option.m_takes == ECliTakes::OneOf && !IsChoice(option.m_szValue, m_values[nOption])) {
            // Drops the leading "--" so the message reads "unknown format 'xml' (json or dat)"; an
            // option with only a short form keeps its dash.
            const std::string strWhat = NameOf(option).substr(option.m_szLong != nullptr ? 2 : 0);
            return Fail("unknown " + strWhat + " '" + m_values[nOption] + "' (" +
                        ListChoices(option.m_szValue) + ")");
        }
    }
    // Looks at m_set and not at the value, so a required option must be given even if it declares
    // a default.
    for (std::size_t i = 0; i < m_command.m_options.size(); ++i) {
        if (m_command.m_options[i].m_bRequired && !m_set[i]) {
            return Fail("option " + NameOf(m_command.m_options[i]) + " is required");
        }
    }
    // Checking the first absent argument is enough because required ones are declared first. With
    // STORE and OUT required and one text given, index 1 names OUT as missing.
    if (m_arguments.size() < m_command.m_arguments.size() &&
        m_command.m_arguments[m_arguments.size()].m_bRequired) {
        return Fail(std::string("missing ") + m_command.m_arguments[m_arguments.size()].m_szName);
    }
    return EOutcome::Run;
}

std::size_t CCliArgs::OptionIndex(std::string_view strOption) const {
    const std::size_t n = FindOption(strOption);
    if (n == std::string::npos) {
        throw std::invalid_argument("quillet-cli " + std::string(m_command.m_szName) +
                                    " declares no option " + std::string(strOption));
    }
    return n;
}

std::size_t CCliArgs::ArgumentIndex(std::string_view strArgument) const {
    for (std::size_t i = 0; i < m_command.m_arguments.size(); ++i) {
        if (strArgument == m_command.m_arguments[i].m_szName) {
            return i;
        }
    }
    throw std::invalid_argument("quillet-cli " + std::string(m_command.m_szName) +
                                " declares no argument " + std::string(strArgument));
}

bool CCliArgs::IsSet(std::string_view strOption) const {
    return m_set[OptionIndex(strOption)];
}

const std::string& CCliArgs::GetValue(std::string_view strOption) const {
    return m_values[OptionIndex(strOption)];
}

// Arguments fill their declared places from the left, so a place is filled exactly when its index
// is below the count read.
bool CCliArgs::Has(std::string_view strArgument) const {
    return ArgumentIndex(strArgument) < m_arguments.size();
}

const std::string& CCliArgs::Get(std::string_view strArgument) const {
    // Static, so that the returned reference stays valid after the call. An argument given as ""
    // looks the same as an absent one here; Has tells them apart.
    static const std::string kNone;
    const std::size_t n = ArgumentIndex(strArgument);
    return n < m_arguments.size() ? m_arguments[n] : kNone;
}

int CCliArgs::UsageError(std::ostream& err, const std::string& strWhy) const {
    err << "quillet-cli " << m_command.m_szName << ": " << strWhy << '\n'
        << CliUsageLine(m_command);
    return kExitUsage;
}

std::string CliUsageLine(const SCliCommand& command) {
    std::string str = std::string("usage: quillet-cli ") + command.m_szName;
    for (const SCliOption& option : command.m_options) {
        str += ' ' + UsageOf(option, false);
    }
    return str + ArgumentsOf(command) + '\n';
}

std::string CliOverview(const SCliCommand& command) {
    std::string str = command.m_szName;
    for (const SCliOption& option : command.m_options) {
        if (TakesValue(option) || option.m_szShort != nullptr) {
            str += ' ' + UsageOf(option, true);
        }
    }
    return str + ArgumentsOf(command);
}

std::string CliHelp(const SCliCommand& command) {
    std::string str = CliUsageLine(command) + command.m_szHelp;
    if (!command.m_arguments.empty()) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const SCliArgument& argument : command.m_arguments) {
            rows.emplace_back(argument.m_szName, argument.m_szHelp);
        }
        AppendTable(str, "arguments:", rows);
    }
    std::vector<std::pair<std::string, std::string>> rows;
    for (const SCliOption& option : command.m_options) {
        std::string strLeft = option.m_szShort != nullptr ? option.m_szShort : "";
        if (option.m_szLong != nullptr) {
            strLeft += strLeft.empty() ? option.m_szLong : std::string(", ") + option.m_szLong;
        }
        if (TakesValue(option)) {
            strLeft = strLeft + ' ' + option.m_szValue;
        }
        std::string strRight = option.m_szHelp;
        if (option.m_szDefault != nullptr) {
            strRight = strRight + " (default " + option.m_szDefault + ")";
        }
        if (option.m_bRequired) {
            strRight += " (required)";
        }
        rows.emplace_back(std::move(strLeft), std::move(strRight));
    }
    // Added by hand because Parse handles these forms itself, outside the declared options.
    rows.emplace_back("-h, --help", "show this help");
    AppendTable(str, "options:", rows);
    return str;
}

int RunCliCommand(const SCliCommand& command, const std::vector<std::string>& args,
                  std::istream& in, std::ostream& out, std::ostream& err) {
    // Lives until the command's body returns, so references the body gets from Get and GetValue
    // stay valid throughout its run.
    CCliArgs parsed(command);
    switch (parsed.Parse(args)) {
    case CCliArgs::EOutcome::Help:
        out << CliHelp(command);
        return kExitOk;
    case CCliArgs::EOutcome::Wrong:
        return parsed.UsageError(err, parsed.GetError());
    case CCliArgs::EOutcome::Run:
        break;
    }
    return command.m_pfnRun(parsed, in, out, err);
}
