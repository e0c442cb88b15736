// quillet-cli passwd STORE
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/masterkeyinput.h"
#include "protect/cipherkey.h"
#include "protect/rekey.h"
#include "store/passwordfile.h"

#include <ostream>

namespace {

const char kPasswdHelp[] =
    "\n"
    "Changes the master key of a store: every protected value is deciphered under the\n"
    "current key and enciphered again under the new one, and a sealed store is sealed\n"
    "under the new key, with a new salt. All or nothing: a protected value that does not\n"
    "decipher whole under the current key (written under another key) is reported with\n"
    "its item's path, and nothing is changed.\n"
    "\n"
    "The keys are read from standard input, one line each: the current key, then the new\n"
    "one (on a terminal, without echo, after prompts on standard error, and the new key\n"
    "asked twice). A sealed store's current key is checked, and its new key must have at\n"
    "least 8 characters. A plain store's current key cannot be checked beyond its\n"
    "protected values: with none, any key is taken.\n"
    "\n"
    "The store is replaced atomically, as Quillet saves it, and STORE.bak becomes a copy\n"
    "of the new store: no file kept opens with the old key (copies made before do).\n"
    "\n"
    "Exit status: 0 when the key was changed, 1 when it was not (a wrong key, a refused\n"
    "value, a read or write failure), 2 on wrong usage.\n";

const SCliArgument kPasswdArguments[] = {
    {.m_szName = "STORE", .m_szHelp = "the store whose master key changes"},
};

int CmdPasswd(const CCliArgs& args, std::istream& in, std::ostream& /*out*/, std::ostream& err) {
    const std::string& strStore = args.Get("STORE");
    CPasswordFile file;
    CCliMasterKey oldKey(in, err, "passwd", "Current master key: ");
    if (!LoadStoreOrReport(file, strStore, err, oldKey)) {
        return kExitFailure;
    }
    const CCipherKey* pOldKey = oldKey.Get(); // a plain store's is read only now
    if (pOldKey == nullptr) {
        return kExitFailure;
    }
    CCipherKey newKey;
    if (!ReadNewMasterKey(in, err, newKey, "passwd",
                          "New master key: ", file.IsSealed() ? kMinSealKeyChars : 1)) {
        return kExitFailure;
    }
    const SRekeyResult result = RekeyProtectedValues(*pOldKey, newKey, file.m_data);
    if (!result.m_bDone) {
        err << "quillet-cli passwd: " << strStore << ": the protected value in row "
            << result.m_nRefusedRow << " of '" << ToDisplayText(result.m_strRefusedPath)
            << "' does not decipher whole under the current master key; nothing was changed\n";
        return kExitFailure;
    }
    file.NoteKeyChanged(); // no backup under the old key
    if (file.IsSealed() && !file.EnableSealing(newKey.GetMasterKey())) {
        err << "quillet-cli passwd: no memory for the sealing key; nothing was changed\n";
        return kExitFailure;
    }
    return SaveStoreOrReport(file, "passwd", err) ? kExitOk : kExitFailure;
}

} // namespace

const SCliCommand kPasswdCommand{"passwd",    "change a store's master key (keys on stdin)",
                                 {},          kPasswdArguments,
                                 kPasswdHelp, CmdPasswd};
