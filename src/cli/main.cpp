// quillet-cli: the command-line companion of Quillet. Finds the command named by the
// first argument in the list of commands; its declaration reads the rest.
#include "cli/commands.h"
#include "platform/coredump.h"
#include "platform/filesizelimit.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

void PrintUsage(std::ostream& os) {
    os << "usage: quillet-cli COMMAND [ARGS...]\n"
          "       quillet-cli COMMAND --help\n"
          "       quillet-cli --help\n"
          "\n"
          "commands:\n";
    std::vector<std::string> overviews;
    std::size_t nWidth = 0;
    for (const SCliCommand* pCommand : CliCommands()) {
        overviews.push_back(CliOverview(*pCommand));
        nWidth = std::max(nWidth, overviews.back().size());
    }
    for (std::size_t i = 0; i < overviews.size(); ++i) {
        os << "  " << overviews[i] << std::string(nWidth + 2 - overviews[i].size(), ' ')
           << CliCommands()[i]->m_szSummary << '\n';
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
    const SCliCommand* pCommand = FindCliCommand(argv[1]);
    if (pCommand == nullptr) {
        std::cerr << "quillet-cli: unknown command '" << argv[1] << "'\n";
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    return RunCliCommand(*pCommand, args, std::cin, std::cout, std::cerr);
}
