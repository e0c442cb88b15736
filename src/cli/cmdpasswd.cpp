// quillet-cli passwd [--unverified-current-key] STORE
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/masterkeyinput.h"
#include "protect/cipherkey.h"
#include "protect/rekey.h"
#include "protect/storekeycheck.h"
#include "store/passwordfile.h"

#include <ostream>

namespace {

// Replaces the master key of an existing store, plain or sealed. CmdPasswd loads the store, gets
// the current key, has CheckPlainCurrentKey vet it when the store is plain, then reads the new key
// and re-enciphers the protected values in memory. A sealed store is also given the new key for
// its seal before the save. The save is the last step, so a refusal at an earlier one leaves the
// file on disk as it was.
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
    "least 8 characters.\n"
    "\n"
    "A plain store records no key: its current key is checked against its protected\n"
    "values, as the window checks a key, and refused when any of them does not fit it.\n"
    "When none of them can tell a wrong key (every one is of a character class that fits\n"
    "any key, such as all codes, or there is none), a mistyped current key would turn\n"
    "every protected value into other characters for good: passwd then refuses, unless\n"
    "--unverified-current-key is given.\n"
    "\n"
    "The store is replaced atomically, as Quillet saves it, and STORE.bak becomes a copy\n"
    "of the new store: no file kept opens with the old key (copies made before do).\n"
    "\n"
    "Exit status: 0 when the key was changed, 1 when it was not (a wrong key, a refused\n"
    "value, a read or write failure), 2 on wrong usage.\n";

// The spelling here must match the one CheckPlainCurrentKey asks for.
const SCliOption kPasswdOptions[] = {
    {.m_szLong = "--unverified-current-key",
     .m_szHelp = "take a current key that no value can check"},
};

const SCliArgument kPasswdArguments[] = {
    {.m_szName = "STORE", .m_szHelp = "the store whose master key changes"},
};

// Whether the current key of a plain store may be taken: refused when a value the window
// shows does not fit it, as the window warns of such a key, and when no value can tell a
// wrong key at all, unless the user takes that risk by name.
bool CheckPlainCurrentKey(const CPasswordFile& file, const CCipherKey& key, const CCliArgs& args,
                          std::ostream& err) {
    const std::string& strStore = file.m_strPath;
    // Asked before the values are checked, because zero mismatches prove nothing when no value
    // could have shown one.
    if (!CanValuesTellWrongKey(file.m_data)) {
        // The option is looked at in this branch alone: it lets an uncheckable key through, but
        // does not override a mismatch found below.
        if (args.IsSet("--unverified-current-key")) {
            return true;
        }
        err << "quillet-cli passwd: " << strStore
            << ": the current master key cannot be checked: no protected value of this store "
               "can tell a wrong key (each is of a character class that fits any key, or "
               "there is none), and under a mistyped current key every protected value would "
               "be enciphered again as other characters, for good. Nothing was changed; give "
               "--unverified-current-key to change the key all the same\n";
        return false;
    }
    const SStoreKeyCheck check = CheckStoreKey(key, file.m_data);
    // A single misfit refuses the key: 1 of 40 values is enough.
    if (check.m_nMismatched == 0) {
        return true;
    }
    err << "quillet-cli passwd: " << strStore << ": " << check.m_nMismatched << " of "
        << check.m_nChecked
        << " protected values do not decipher correctly under this master key (for example '"
        << ToDisplayText(check.m_strFirstPath)
        << "'): it is probably not the key they were protected with. Nothing was changed\n";
    return false;
}

int CmdPasswd(const CCliArgs& args, std::istream& in, std::ostream& /*out*/, std::ostream& err) {
    const std::string& strStore = args.Get("STORE");
    // Opened without the read-only access that ls asks for, since this run ends by saving.
    CPasswordFile file;
    // Standard input is read in a fixed order, the current key and then the new one. For a sealed
    // store the first is taken during the load below, for a plain one at Get.
    CCliMasterKey oldKey(in, err, "passwd", "Current master key: ");
    if (!LoadStoreOrReport(file, strStore, err, oldKey)) {
        return kExitFailure;
    }
    const CCipherKey* pOldKey = oldKey.Get(); // a plain store's is read only now
    // Without a current key the run ends here, before the new one is asked for.
    if (pOldKey == nullptr) {
        return kExitFailure;
    }
    // A sealed store told its key as it opened; a plain one only through its values.
    if (!file.IsSealed() && !CheckPlainCurrentKey(file, *pOldKey, args, err)) {
        return kExitFailure;
    }
    // Asked for once the current key has been accepted, so a refused current key costs the user no
    // further prompts.
    CCipherKey newKey;
    // The minimum depends on the kind of store: a sealed one needs kMinSealKeyChars characters,
    // while for a plain one a single character is enough.
    if (!ReadNewMasterKey(in, err, newKey, "passwd",
                          "New master key: ", file.IsSealed() ? kMinSealKeyChars : 1)) {
        return kExitFailure;
    }
    // Works on the loaded data and not on the file. If a value is refused, the function returns
    // without saving, whatever the state of the data in memory.
    const SRekeyResult result = RekeyProtectedValues(*pOldKey, newKey, file.m_data);
    if (!result.m_bDone) {
        err << "quillet-cli passwd: " << strStore << ": the protected value in row "
            << result.m_nRefusedRow << " of '" << ToDisplayText(result.m_strRefusedPath)
            << "' does not decipher whole under the current master key; nothing was changed\n";
        return kExitFailure;
    }
    // Has to come before the save, which is where the backup is made.
    file.NoteKeyChanged(); // no backup under the old key
    // The seal and the values inside it must move to the new key together, since one key both
    // opens a sealed store and deciphers its values. For a plain store the first test is false,
    // EnableSealing is not called and the store stays plain.
    if (file.IsSealed() && !file.EnableSealing(newKey.GetMasterKey())) {
        err << "quillet-cli passwd: no memory for the sealing key; nothing was changed\n";
        return kExitFailure;
    }
    // The one step that writes the store; its failure is reported as status 1 like the others.
    return SaveStoreOrReport(file, "passwd", err) ? kExitOk : kExitFailure;
}

} // namespace

const SCliCommand kPasswdCommand{"passwd",       "change a store's master key (keys on stdin)",
                                 kPasswdOptions, kPasswdArguments,
                                 kPasswdHelp,    CmdPasswd};
