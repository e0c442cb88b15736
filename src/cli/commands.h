#pragma once

// The commands of quillet-cli. Each takes the arguments after the command name and
// its three streams, and returns the process exit status: 0 on success, 1 when the
// command failed (one line on err), 2 on wrong usage (the usage on err).
#include <iosfwd>
#include <string>
#include <vector>

// ls [-R] [STORE]: the top level of a store (with -R the whole tree, indented); without
// STORE, the store Quillet uses (CPasswordFile::GetDefaultStorePath).
int RunLs(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
          std::ostream& err);

// export [--format json|dat] STORE OUT: the store as JSON or in the store format.
int RunExport(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err);

// import [--format json|csv] [--allow-unprotected] IN STORE: a new store from the JSON
// that export writes, or from the password CSV of a web browser or a password
// manager.
int RunImport(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err);

// show and generate live in cmdshow.cpp and cmdgenerate.cpp.
int RunShow(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err);
int RunGenerate(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err);

// Exit statuses shared by every command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
