/*
 * Keeps the commands as one ordered array of pointers, which is both handed out whole for listing
 * and searched linearly by exact name.
 */
#include "cli/commands.h"

namespace {

const SCliCommand* const kCommands[] = {
    &kLsCommand,       &kExportCommand, &kImportCommand, &kShowCommand,   &kFindCommand,
    &kGenerateCommand, &kSealCommand,   &kUnsealCommand, &kPasswdCommand,
};

} // namespace

std::span<const SCliCommand* const> CliCommands() {
    return kCommands;
}

const SCliCommand* FindCliCommand(std::string_view strName) {
    for (const SCliCommand* pCommand : kCommands) {
        if (strName == pCommand->m_szName) {
            return pCommand;
        }
    }
    return nullptr;
}
