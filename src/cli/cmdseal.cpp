// quillet-cli seal STORE
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/masterkeyinput.h"
#include "protect/cipherkey.h"
#include "protect/rekey.h"
#include "protect/storekeycheck.h"
#include "store/passwordfile.h"

#include <ostream>

namespace {

// Turns a plain store into a sealed one and gives it a new master key in the same run. CmdSeal
// loads the file without a key, checks the current key against the protected values, and has
// ReadSealingKey obtain a new key that is long enough, typed twice alike and different from the
// current one. The values are then re-enciphered in memory, sealing is switched on with that same
// new key, and the store is saved. The keys are read in the order current, new, new again.
const char kSealHelp[] =
    "\n"
    "Seals a plain store and changes its master key in the same step: its bytes are\n"
    "encrypted as a whole (XChaCha20-Poly1305) under a key derived from the new master\n"
    "key (Argon2id, 256 MiB), so that the file shows nothing but its size, and a wrong\n"
    "master key is told apart from the right one. Quillet opens it only with its master\n"
    "key; programs that read only the plain format cannot read it. A forgotten master\n"
    "key cannot be recovered by anyone.\n"
    "\n"
    "The key changes because a plain store gives its key away: its protected values are\n"
    "recovered from the file alone in about a second, and with them enough of the key to\n"
    "skip the derivation for all but a handful of guesses. Every protected value is\n"
    "deciphered under the current key and enciphered again under the new one, as passwd\n"
    "does.\n"
    "\n"
    "The keys are read from standard input, one line each: the current key, then the new\n"
    "key twice (on a terminal, without echo, after prompts on standard error). The new\n"
    "key must have at least 8 characters and differ from the current one. A protected\n"
    "value that does not decipher under the current key refuses the seal, with the\n"
    "item's path.\n"
    "\n"
    "The store is replaced atomically, as Quillet saves it, and STORE.bak becomes a\n"
    "sealed copy of the new store: the plain store is not kept. Copies made before stay\n"
    "readable by anyone who gets them, under the old key: backups you made, copies a sync\n"
    "tool or the file system kept, an earlier STORE.bak moved elsewhere, exports. Delete\n"
    "them. unseal undoes the seal; passwd changes the key again.\n"
    "\n"
    "Exit status: 0 when the store was sealed, 1 when it was not (already sealed, a\n"
    "refused key, a read or write failure), 2 on wrong usage.\n";

const SCliArgument kSealArguments[] = {
    {.m_szName = "STORE", .m_szHelp = "the plain store to seal"},
};

// Whether the two keys are the same text, compared whole whatever the first difference.
bool SameKey(const std::u16string& a, const std::u16string& b) {
    // A difference in length is recorded up front, because the loop stops at the shorter text:
    // "abc" and "abcd" agree in three places, and only this starting 1 makes them differ.
    unsigned nDiffer = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Bits once set stay set, so a later match cannot hide an earlier difference: 'a' against
        // 'b' leaves 3, and equal characters after it add 0.
        nDiffer |= static_cast<unsigned>(a[i] ^ b[i]);
    }
    return nDiffer == 0;
}

// The new key: two lines that must match, at least kMinSealKeyChars characters, and not
// the current key.
bool ReadSealingKey(std::istream& in, std::ostream& err, const CCipherKey& current,
                    CCipherKey& key) {
    // The caller's key object is filled directly, so each refusal after this read clears it; it
    // holds a usable key only when the function returns true.
    if (!ReadMasterKey(in, err, key, "seal", "New master key: ")) {
        return false;
    }
    // Checked before the second prompt, so a short key is refused without being typed again.
    if (CountKeyCharacters(key.GetMasterKey()) < kMinSealKeyChars) {
        key.Clear();
        err << "quillet-cli seal: the new master key must have at least " << kMinSealKeyChars
            << " characters; nothing was changed\n";
        return false;
    }
    CCipherKey again;
    if (!ReadMasterKey(in, err, again, "seal", "Again: ")) {
        key.Clear();
        return false;
    }
    if (!SameKey(key.GetMasterKey(), again.GetMasterKey())) {
        key.Clear();
        err << "quillet-cli seal: the two master keys differ; nothing was changed\n";
        return false;
    }
    // The two entries are known to match by now, so comparing one of them with the current key is
    // enough.
    if (SameKey(key.GetMasterKey(), current.GetMasterKey())) {
        key.Clear();
        err << "quillet-cli seal: the new master key must differ from the current one (the "
               "plain store gives the current one away); nothing was changed\n";
        return false;
    }
    return true;
}

int CmdSeal(const CCliArgs& args, std::istream& in, std::ostream& /*out*/, std::ostream& err) {
    const std::string& strStore = args.Get("STORE");
    CPasswordFile file;
    // The path is set by hand because the store is loaded directly, with no key source: a sealed
    // store is to be refused here, not opened.
    file.m_strPath = strStore;
    if (!file.LoadExisting()) {
        // A failed load has two meanings: the file needs a key, so it is sealed already, or it
        // could not be read, and then the recorded failure is described.
        if (file.IsKeyNeeded()) {
            err << "quillet-cli seal: " << strStore
                << ": the store is sealed already (passwd changes its key)\n";
        } else {
            err << "quillet-cli seal: " << strStore << ": " << file.GetLastFailure().Describe()
                << '\n';
        }
        return kExitFailure;
    }
    CCipherKey current;
    if (!ReadMasterKey(in, err, current, "seal", "Current master key: ")) {
        return kExitFailure;
    }
    // The values are re-enciphered from the current key: one that does not decipher them
    // would turn them into other characters under the new one.
    const SStoreKeyCheck check = CheckStoreKey(current, file.m_data);
    // Stops before the new key is asked for. The re-enciphering below has its own refusal, for a
    // value that does not decipher whole.
    if (check.m_nMismatched > 0) {
        err << "quillet-cli seal: " << strStore << ": a protected value of '"
            << ToDisplayText(check.m_strFirstPath)
            << "' does not decipher under this master key; nothing was changed\n";
        return kExitFailure;
    }
    CCipherKey next;
    if (!ReadSealingKey(in, err, current, next)) {
        return kExitFailure;
    }
    // Changes the data in memory; a refusal returns before the save, so the plain file stays in
    // place.
    const SRekeyResult rekey = RekeyProtectedValues(current, next, file.m_data);
    if (!rekey.m_bDone) {
        err << "quillet-cli seal: " << strStore << ": the protected value in row "
            << rekey.m_nRefusedRow << " of '" << ToDisplayText(rekey.m_strRefusedPath)
            << "' does not decipher whole under the current master key; nothing was changed\n";
        return kExitFailure;
    }
    // Must use the key the values were just enciphered under: show opens a sealed store and
    // deciphers its values with one key. It must also precede the save, so that the store is
    // written sealed.
    if (!file.EnableSealing(next.GetMasterKey())) {
        err << "quillet-cli seal: no memory for the sealing key; nothing was changed\n";
        return kExitFailure;
    }
    return SaveStoreOrReport(file, "seal", err) ? kExitOk : kExitFailure;
}

} // namespace

// The empty braces stand in the place of the options: seal takes none.
const SCliCommand kSealCommand{"seal",    "encrypt a store under a new master key (keys on stdin)",
                               {},        kSealArguments,
                               kSealHelp, CmdSeal};
