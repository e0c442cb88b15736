// quillet-cli: the command-line companion of Quillet. Dispatches on the first
// argument through one table; each command parses the rest itself.
#include "cli/commands.h"
#include "platform/coredump.h"
#include "platform/filesizelimit.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

using CommandFn = int (*)(const std::vector<std::string>&, std::istream&, std::ostream&,
                          std::ostream&);

struct SCommand {
    const char* m_szName;
    CommandFn m_pfnRun;
    const char* m_szSynopsis;    // the command's line in the usage text, left column
    const char* m_szDescription; // and right column
};

const SCommand kCommands[] = {
    {"ls", RunLs, "ls [-R] [STORE]", "list groups (marked /) and items"},
    {"export", RunExport, "export [--format json|dat] STORE OUT",
     "write the store as JSON or .dat (OUT - is stdout)"},
    {"import", RunImport, "import [--format json|csv] IN STORE",
     "make a new store from JSON or a password CSV"},
    {"show", RunShow, "show [-s] STORE PATH", "show an item (with -s, master key on stdin)"},
    {"generate", RunGenerate, "generate [-L LEN] [-c CLASSES] [-n N]", "generate passwords"},
};

void PrintUsage(std::ostream& os) {
    os << "usage: quillet-cli COMMAND [ARGS...]\n"
          "       quillet-cli COMMAND --help\n"
          "       quillet-cli --help\n"
          "\n"
          "commands:\n";
    std::size_t nWidth = 0;
    for (const SCommand& cmd : kCommands) {
        nWidth = std::max(nWidth, std::strlen(cmd.m_szSynopsis));
    }
    for (const SCommand& cmd : kCommands) {
        os << "  " << cmd.m_szSynopsis
           << std::string(nWidth + 2 - std::strlen(cmd.m_szSynopsis), ' ') << cmd.m_szDescription
           << '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    DisableCoreDumps();     // before any key is read: no core file may hold it
    IgnoreFileSizeSignal(); // a write past ulimit -f fails instead of killing us
    if (argc < 2) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(std::cout);
        return kExitOk;
    }
    for (const SCommand& cmd : kCommands) {
        if (std::strcmp(argv[1], cmd.m_szName) == 0) {
            std::vector<std::string> args(argv + 2, argv + argc);
            return cmd.m_pfnRun(args, std::cin, std::cout, std::cerr);
        }
    }
    std::cerr << "quillet-cli: unknown command '" << argv[1] << "'\n";
    PrintUsage(std::cerr);
    return kExitUsage;
}
