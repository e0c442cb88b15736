// quillet-cli seal STORE
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/masterkeyinput.h"
#include "protect/cipherkey.h"
#include "protect/storekeycheck.h"
#include "store/passwordfile.h"

#include <ostream>

namespace {

const char kSealHelp[] =
    "\n"
    "Seals a plain store: its bytes are encrypted as a whole (XChaCha20-Poly1305) under\n"
    "a key derived from the master key (Argon2id, 256 MiB), so that the file shows\n"
    "nothing but its size, and a wrong master key is told apart from the right one.\n"
    "Quillet opens it only with its master key; programs that read only the plain\n"
    "format cannot read it. A forgotten master key cannot be recovered by anyone.\n"
    "\n"
    "The master key is read as one line from standard input (on a terminal, without\n"
    "echo, asked twice) and must have at least 8 characters. It must be the key the\n"
    "store's protected values were written with: a protected value that does not\n"
    "decipher under it refuses the seal, with the item's path.\n"
    "\n"
    "The store is replaced atomically, as Quillet saves it: the plain store it replaces\n"
    "is kept as STORE.bak (still readable by anyone who gets it: delete it once the\n"
    "sealed store has been opened). unseal undoes the seal; passwd changes the key.\n"
    "\n"
    "Exit status: 0 when the store was sealed, 1 when it was not (already sealed, a\n"
    "refused key, a read or write failure), 2 on wrong usage.\n";

const SCliArgument kSealArguments[] = {
    {.m_szName = "STORE", .m_szHelp = "the plain store to seal"},
};

int CmdSeal(const CCliArgs& args, std::istream& in, std::ostream& /*out*/, std::ostream& err) {
    const std::string& strStore = args.Get("STORE");
    CPasswordFile file;
    file.m_strPath = strStore;
    if (!file.LoadExisting()) {
        if (file.IsKeyNeeded()) {
            err << "quillet-cli seal: " << strStore
                << ": the store is sealed already (passwd changes its key)\n";
        } else {
            err << "quillet-cli seal: " << strStore << ": " << file.GetLastFailure().Describe()
                << '\n';
        }
        return kExitFailure;
    }
    CCipherKey key;
    if (!ReadNewMasterKey(in, err, key, "seal", "Master key: ", kMinSealKeyChars)) {
        return kExitFailure;
    }
    // One key opens the store and deciphers its values: sealed under another one, the
    // values would come out as other characters.
    const SStoreKeyCheck check = CheckStoreKey(key, file.m_data);
    if (check.m_nMismatched > 0) {
        err << "quillet-cli seal: " << strStore << ": a protected value of '"
            << ToDisplayText(check.m_strFirstPath)
            << "' does not decipher under this master key; nothing was changed\n";
        return kExitFailure;
    }
    if (!file.EnableSealing(key.GetMasterKey())) {
        err << "quillet-cli seal: no memory for the sealing key; nothing was changed\n";
        return kExitFailure;
    }
    return SaveStoreOrReport(file, "seal", err) ? kExitOk : kExitFailure;
}

} // namespace

const SCliCommand kSealCommand{"seal",    "encrypt a store as a whole (master key on stdin)",
                               {},        kSealArguments,
                               kSealHelp, CmdSeal};
