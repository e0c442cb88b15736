#pragma once

// The commands of quillet-cli. Each is declared once, as an SCliCommand (commandline.h):
// its options and arguments, its help and its body, in the command's own file. A body
// returns the process exit status: 0 on success, 1 when the command failed (one line on
// err), 2 on wrong usage (the reason and the usage on err).
//
// A new command: its declaration and its body in a file cmdNAME.cpp, its declaration
// named below, and one line in the list in commands.cpp.
#include "cli/commandline.h"

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

// ls [-R] [STORE]: the top level of a store (with -R the whole tree, indented); without
// STORE, the store Quillet uses (CPasswordFile::GetDefaultStorePath).
extern const SCliCommand kLsCommand;
// export [--format json|dat] STORE OUT: the store as JSON or in the store format.
extern const SCliCommand kExportCommand;
// import [--format json|csv] [--allow-unprotected] IN STORE: a new store from the JSON
// that export writes, or from the password CSV of a web browser or a password manager.
extern const SCliCommand kImportCommand;
// seal STORE: a plain store sealed under its master key (read from standard input).
extern const SCliCommand kSealCommand;
// unseal STORE: a sealed store stored plain again.
extern const SCliCommand kUnsealCommand;
// passwd STORE: the master key changed, every protected value enciphered again.
extern const SCliCommand kPasswdCommand;
// show [-s|--show-protected] STORE PATH: an item, its protected values deciphered with -s.
extern const SCliCommand kShowCommand;
// find [--json] [-s|--show-protected] QUERY [STORE]: the paths of the items the words find,
// best first (the window's find), or the items as JSON; status 1 when none is found.
extern const SCliCommand kFindCommand;
// generate [-L LENGTH] [-c CLASSES] [-n COUNT]: passwords from chosen character classes.
extern const SCliCommand kGenerateCommand;

// Every command, in the order quillet-cli --help lists them.
std::span<const SCliCommand* const> CliCommands();
// The command of that name, or nullptr.
const SCliCommand* FindCliCommand(std::string_view strName);

// The first commands run on the arguments after their names, as quillet-cli runs them: a
// shorthand the tests use. A new command needs none: RunCliCommand(kNameCommand, ...).
inline int RunLs(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err) {
    return RunCliCommand(kLsCommand, args, in, out, err);
}
inline int RunExport(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                     std::ostream& err) {
    return RunCliCommand(kExportCommand, args, in, out, err);
}
inline int RunImport(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                     std::ostream& err) {
    return RunCliCommand(kImportCommand, args, in, out, err);
}
inline int RunShow(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err) {
    return RunCliCommand(kShowCommand, args, in, out, err);
}
inline int RunGenerate(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                       std::ostream& err) {
    return RunCliCommand(kGenerateCommand, args, in, out, err);
}

// Exit statuses shared by every command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
