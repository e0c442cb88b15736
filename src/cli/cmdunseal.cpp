// quillet-cli unseal STORE
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/masterkeyinput.h"
#include "store/passwordfile.h"

#include <ostream>

namespace {

// Writes a sealed store back in the plain format, under the same master key. CmdUnseal opens the
// store with the key, makes sure it was sealed, switches sealing off in memory and saves. The
// warning comes last, once the plain file is in place.
const char kUnsealHelp[] =
    "\n"
    "Turns a sealed store back into a plain one, the format that Quillet writes by\n"
    "default: its names, addresses, descriptions and unprotected values are then\n"
    "readable by anyone who gets the file, and its protected values are enciphered only\n"
    "under the master key's field cipher. A warning on standard error says so.\n"
    "\n"
    "The master key is read as one line from standard input (without echo, after a\n"
    "prompt on standard error, when that is a terminal); a wrong key changes nothing.\n"
    "The store is replaced atomically, as Quillet saves it, and the sealed store it\n"
    "replaces is kept as STORE.bak.\n"
    "\n"
    "Exit status: 0 when the store was unsealed, 1 when it was not (not sealed, a wrong\n"
    "key, a read or write failure), 2 on wrong usage.\n";

const SCliArgument kUnsealArguments[] = {
    {.m_szName = "STORE", .m_szHelp = "the sealed store to unseal"},
};

int CmdUnseal(const CCliArgs& args, std::istream& in, std::ostream& /*out*/, std::ostream& err) {
    const std::string& strStore = args.Get("STORE");
    CPasswordFile file;
    CCliMasterKey key(in, err, "unseal");
    if (!LoadStoreOrReport(file, strStore, err, key)) {
        return kExitFailure;
    }
    // Tested after the load, which accepts plain stores too; without it a plain store would be
    // rewritten and the warning printed for no change.
    if (!file.IsSealed()) {
        err << "quillet-cli unseal: " << strStore << ": the store is not sealed\n";
        return kExitFailure;
    }
    // Drops the seal around the file but not the protection of the values: they are not enciphered
    // again, so show -s still takes the same key. The file on disk stays sealed until the save.
    file.DisableSealing();
    if (!SaveStoreOrReport(file, "unseal", err)) {
        return kExitFailure;
    }
    // A warning and not a failure: the status is still kExitOk. Printed before the save, it would
    // be untrue whenever the save failed.
    err << "quillet-cli unseal: warning: " << strStore
        << " is no longer sealed: anyone who gets the file can read its names, addresses and "
           "unprotected values\n";
    return kExitOk;
}

} // namespace

const SCliCommand kUnsealCommand{
    "unseal",    "store a sealed store plain again (master key on stdin)",
    {},          kUnsealArguments,
    kUnsealHelp, CmdUnseal};
