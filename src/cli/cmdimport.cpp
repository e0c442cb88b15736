// quillet-cli import [--format json|csv] [--allow-unprotected] IN STORE
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/masterkeyinput.h"
#include "cli/passwordcsv.h"
#include "cli/storejsonreader.h"
#include "cli/tempfileguard.h"
#include "platform/atomicfile.h"
#include "platform/securewipe.h"
#include "protect/cipherkey.h"
#include "store/passwordfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <istream>
#include <iterator>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kImportHelp[] =
    "\n"
    "Makes a new store STORE from IN. STORE must not exist: an existing file (or link)\n"
    "is never written over, and the store appears complete or not at all. IN '-' is\n"
    "standard input. Nothing is written when anything in IN is refused. The new store is\n"
    "written as a new file beside STORE, private (0600), which an interrupted import\n"
    "(SIGINT, SIGTERM, SIGHUP) removes; one that a killed import left is removed by the\n"
    "next import to the same STORE.\n"
    "\n"
    "--format json (the default) reads the JSON that export writes; export and import\n"
    "give back the same store, byte for byte. Protected values stay as they are, and no\n"
    "master key is read. A mistake in the text, or JSON that does not describe a store\n"
    "(a missing, unknown or repeated member, a wrong type, a value out of range, an item\n"
    "without exactly five fields, more than 1000 groups), is reported with its line and\n"
    "column.\n"
    "\n"
    "--format csv reads the password lists that web browsers and password managers\n"
    "export. Its header line decides the format, by the columns it names (in any order\n"
    "and case; other columns are ignored):\n"
    "  browsers (Chrome, Edge...): name, url, username, password, optionally note\n"
    "  Firefox:   url, username, password, httpRealm, formActionOrigin, guid\n"
    "  KeePassXC: Group, Title, Username, Password, URL, Notes, optionally TOTP\n"
    "  Bitwarden: folder, type, name, notes, login_uri, login_username,\n"
    "             login_password, optionally fields and login_totp\n"
    "Any other header is refused. Fields in double quotes may hold commas, line breaks\n"
    "and doubled quotes. All items go into one new top-level group named after IN\n"
    "without its folder and extension; KeePassXC's group paths (Root/Web/Mail) and\n"
    "Bitwarden's folders (Work/Mail) become groups below it, without the root group\n"
    "that starts every KeePassXC path. Each line gives an item: its name (Firefox: the\n"
    "address's host; empty: the address; both empty: ItemNNNN, as Quillet names a new\n"
    "item), the address, field 1 'ID' with the user name, field 2 'パスワード' with the\n"
    "password, protected under the master key with the smallest set of character\n"
    "classes that holds it (an empty password is protected too, with no class), field\n"
    "3 'TOTP' with a TOTP secret, protected the same way, and the notes as description\n"
    "(Bitwarden's custom fields follow them). A Bitwarden note becomes an item without\n"
    "ID and password; any type other than login and note is refused. The master key is\n"
    "read as one line from standard input, as show -s reads it, so IN cannot be '-'\n"
    "with csv. A password or TOTP secret with a character above U+00FF is in no class:\n"
    "its line is refused, unless --allow-unprotected imports it unprotected. Every\n"
    "refused line is reported by its number, and then nothing is written.\n"
    "\n"
    "--seal makes the new store sealed: encrypted as a whole under a key derived from\n"
    "the master key (Argon2id), so that the file shows nothing but its size. The master\n"
    "key is read as one line from standard input, as show -s reads it (on a terminal it\n"
    "is asked twice), and must have at least 8 characters; with csv it is the one key\n"
    "that protects the values too. IN cannot be '-' with --seal.\n"
    "\n"
    "Exit status: 0 when the store was made, 1 when it was not (IN refused, STORE\n"
    "exists, a read or write failed), 2 on wrong usage.\n";

const SCliOption kImportOptions[] = {
    {.m_szLong = "--format",
     .m_takes = ECliTakes::OneOf,
     .m_szValue = "json|csv",
     .m_szDefault = "json",
     .m_szHelp = "export's JSON, or a password CSV"},
    {.m_szLong = "--allow-unprotected",
     .m_szHelp = "csv: import a value that no class holds unprotected"},
    {.m_szLong = "--seal", .m_szHelp = "make the new store sealed (master key on standard input)"},
};

const SCliArgument kImportArguments[] = {
    {.m_szName = "IN", .m_szHelp = "the file to read, or '-' for standard input (json)"},
    {.m_szName = "STORE", .m_szHelp = "the new store file; it must not exist"},
};

// The whole of IN: a file, or the stream for '-'. False with the reason in strError.
bool ReadInput(const std::string& strIn, std::istream& in, std::string& strText,
               std::string& strError) {
    if (strIn == "-") {
        strText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            strError = "cannot read";
            return false;
        }
        return true;
    }
    const int fd = ::open(strIn.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        strError = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            strError = std::string("cannot read: ") + std::strerror(errno);
            ::close(fd);
            SecureWipe(buf, sizeof(buf));
            return false;
        }
        if (n == 0) {
            break;
        }
        strText.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    SecureWipe(buf, sizeof(buf)); // a CSV holds passwords in the clear
    return true;
}

// The group of a CSV import: IN's file name without its extension.
std::u16string GroupNameOf(const std::string& strIn) {
    const std::string strStem = std::filesystem::path(strIn).stem().string();
    std::u16string strName;
    if (!FromUtf8(strStem, strName)) {
        // A name in another encoding: keep its ASCII, mark the rest.
        strName.clear();
        for (char ch : strStem) {
            strName.push_back(static_cast<unsigned char>(ch) < 0x80 ? static_cast<char16_t>(ch)
                                                                    : u'\uFFFD');
        }
    }
    return strName;
}

// The master key of an import: a new one when it seals the store.
bool ReadImportKey(std::istream& in, std::ostream& err, bool bSeal, CCipherKey& key) {
    return bSeal ? ReadNewMasterKey(in, err, key, "import", "Master key: ", kMinSealKeyChars)
                 : ReadMasterKey(in, err, key, "import");
}

int ReportInput(std::ostream& err, const std::string& strIn, const std::string& strWhy) {
    err << "quillet-cli import: " << (strIn == "-" ? std::string("standard input") : strIn) << ": "
        << strWhy << '\n';
    return kExitFailure;
}

int CmdImport(const CCliArgs& args, std::istream& in, std::ostream& /*out*/, std::ostream& err) {
    const std::string& strIn = args.Get("IN");
    const std::string& strStore = args.Get("STORE");
    const bool bAllowUnprotected = args.IsSet("--allow-unprotected");
    const bool bCsv = args.GetValue("--format") == "csv";
    const bool bSeal = args.IsSet("--seal");
    if (bAllowUnprotected && !bCsv) {
        return args.UsageError(err, "--allow-unprotected is for --format csv");
    }
    if (bCsv && strIn == "-") {
        return args.UsageError(err, "with --format csv the master key is read from standard input, "
                                    "so IN cannot be '-'");
    }
    if (bSeal && strIn == "-") {
        return args.UsageError(err, "with --seal the master key is read from standard input, so "
                                    "IN cannot be '-'");
    }
    if (strStore == "-") {
        return args.UsageError(err, "STORE must name a file");
    }
    // Checked before anything is read, and again when the store is put in place.
    struct stat st {};
    if (::lstat(strStore.c_str(), &st) == 0) {
        err << "quillet-cli import: " << strStore
            << ": already exists; import makes a new store and never writes over a file\n";
        return kExitFailure;
    }
    // A run killed while it wrote this store left its new file beside it, with every name
    // in the clear.
    CAtomicFile::RemoveLeftovers(strStore);

    std::string strText;
    std::string strError;
    if (!ReadInput(strIn, in, strText, strError)) {
        return ReportInput(err, strIn, strError);
    }
    CPasswordFile file;
    file.m_strPath = strStore;
    CCipherKey key; // read once: it protects a CSV's values and seals the store
    if (!bCsv) {
        if (!ReadStoreJson(strText, file.m_data, strError)) {
            return ReportInput(err, strIn, strError);
        }
    } else {
        CPasswordCsv csv;
        const bool bRead = csv.Read(strText, bAllowUnprotected, strError);
        SecureWipe(strText);
        if (!bRead) {
            return ReportInput(err, strIn, strError);
        }
        if (!csv.GetRefusals().empty()) {
            for (const std::string& strRefusal : csv.GetRefusals()) {
                ReportInput(err, strIn, strRefusal);
            }
            err << "quillet-cli import: " << csv.GetRefusals().size()
                << (csv.GetRefusals().size() == 1 ? " line" : " lines")
                << " refused; nothing was written\n";
            return kExitFailure;
        }
        if (!ReadImportKey(in, err, bSeal, key)) {
            return kExitFailure;
        }
        csv.AddTo(file.m_data, GroupNameOf(strIn), key);
    }
    if (bSeal) {
        if (!bCsv && !ReadImportKey(in, err, bSeal, key)) {
            return kExitFailure;
        }
        if (!file.EnableSealing(key.GetMasterKey())) {
            err << "quillet-cli import: no memory for the sealing key; nothing was written\n";
            return kExitFailure;
        }
    }
    CTempFileGuard guard;
    if (!file.SaveNew()) {
        err << "quillet-cli import: " << strStore << ": " << file.GetLastFailure().Describe()
            << '\n';
        return kExitFailure;
    }
    ReportNotDurable("quillet-cli import", strStore, file.GetDurabilityFailure(), err);
    return kExitOk;
}

} // namespace

const SCliCommand kImportCommand{"import",       "make a new store from JSON or a password CSV",
                                 kImportOptions, kImportArguments,
                                 kImportHelp,    CmdImport};
