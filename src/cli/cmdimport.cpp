// quillet-cli import [--format json|csv] [--encoding ...] [--allow-unprotected] [--seal] IN STORE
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

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kImportHelp[] =
    "\n"
    "Makes a new store STORE from IN. STORE must not exist: an existing file (or link)\n"
    "is never written over, and the store appears complete or not at all. IN is a\n"
    "regular file, or '-' for standard input (a pipe, a file or a terminal); JSON of\n"
    "more than 1 GiB, CSV of more than 64 MiB and a CSV record of more than 1 MiB are\n"
    "refused. Nothing is written when anything in IN is refused. The new store is\n"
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
    "and doubled quotes. The text is UTF-8 (with or without a byte order mark), UTF-16\n"
    "with a byte order mark, or code page 932 (Shift_JIS, as Excel saves CSV on a\n"
    "Japanese Windows): a byte order mark decides; else valid UTF-8 is read as UTF-8,\n"
    "else valid code page 932 as code page 932, else the file is refused. Standard\n"
    "error says which was read. --encoding utf-8, utf-16 (little-endian without a byte\n"
    "order mark) or cp932 reads it as that, whatever it looks like. All items go into one new "
    "top-level group named after IN\n"
    "without its folder and extension; KeePassXC's group paths (Root/Web/Mail) and\n"
    "Bitwarden's folders (Work/Mail) become groups below it, without the root group\n"
    "that starts every KeePassXC path. Each line gives an item: its name (Firefox: the\n"
    "address's host; empty: the address; both empty: ItemNNNN, as Quillet names a new\n"
    "item), the address, field 1 'ID' with the user name, field 2 'パスワード' with the\n"
    "password, protected under the master key with the smallest set of character\n"
    "classes that holds it (an empty password is protected too, with no class), field\n"
    "3 'TOTP' with a TOTP secret, protected the same way, and the notes as description\n"
    "(Bitwarden's custom fields follow them). A Bitwarden note becomes an item without\n"
    "ID and password. A Bitwarden card or identity becomes an item whose fields are\n"
    "its 'name: value' custom fields (with its user name, password and TOTP, if any),\n"
    "labelled by their names, at most five; card numbers, security codes, PINs and\n"
    "social security, passport and licence numbers are protected and always get a\n"
    "field, and the values that do not fit follow the notes. Any other type is\n"
    "refused. The master key is\n"
    "read as one line from standard input, as show -s reads it, so IN cannot be '-'\n"
    "with csv. A password or TOTP secret with a character above U+00FF is in no class:\n"
    "its line is refused, unless --allow-unprotected imports it unprotected; each value\n"
    "so stored is then listed on standard error by its item's path and field. Every\n"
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
    {.m_szLong = "--encoding",
     .m_takes = ECliTakes::OneOf,
     .m_szValue = "auto|utf-8|utf-16|cp932",
     .m_szDefault = "auto",
     .m_szHelp = "csv: the file's encoding (auto: by its byte order mark or its bytes)"},
    {.m_szLong = "--allow-unprotected",
     .m_szHelp = "csv: import a value that no class holds unprotected"},
    {.m_szLong = "--seal", .m_szHelp = "make the new store sealed (master key on standard input)"},
};

const SCliArgument kImportArguments[] = {
    {.m_szName = "IN", .m_szHelp = "the file to read, or '-' for standard input (json)"},
    {.m_szName = "STORE", .m_szHelp = "the new store file; it must not exist"},
};

// The largest IN taken, by format. A password list of a browser or a password manager
// holds some hundred bytes a line: 64 MiB is hundreds of thousands of passwords. Export's
// JSON of a store is about a third larger than the store file (48 MB for the 36 MB of a
// store of 100,000 realistic items); 1 GiB is the JSON of a store twenty times that.
constexpr std::size_t kMaxCsvBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxJsonBytes = std::size_t{1} << 30;

std::string TooLarge(std::size_t nMax) {
    return "larger than " + std::to_string(nMax >> 20) + " MiB, more than import takes";
}

// Appends n bytes to strText; a string that must grow gets a new buffer and the old one is
// wiped first (a CSV holds passwords in the clear).
void AppendWiping(std::string& strText, const char* p, std::size_t n) {
    if (strText.size() + n > strText.capacity()) {
        std::string strBigger;
        strBigger.reserve(std::max(strText.capacity() * 2, strText.size() + n));
        strBigger.append(strText);
        SecureWipe(strText);
        strText.swap(strBigger);
    }
    strText.append(p, n);
}

// Reads fd to its end, at most nMax bytes. False with the reason in strError.
bool ReadBounded(int fd, std::size_t nMax, std::string& strText, std::string& strError) {
    char buf[65536];
    bool bOk = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            strError = std::string("cannot read: ") + std::strerror(errno);
            bOk = false;
            break;
        }
        if (n == 0) {
            break;
        }
        if (static_cast<std::size_t>(n) > nMax - strText.size()) {
            strError = TooLarge(nMax); // it grew since its size was taken, or a pipe
            bOk = false;
            break;
        }
        AppendWiping(strText, buf, static_cast<std::size_t>(n));
    }
    SecureWipe(buf, sizeof(buf));
    return bOk;
}

// Standard input, as '-' reads it: a pipe, a file or a terminal, never a folder or another
// device (/dev/zero would never end). Read from its descriptor when it is the process's.
bool ReadStandardInput(std::istream& in, std::size_t nMax, std::string& strText,
                       std::string& strError) {
    if (&in != &std::cin) {
        char buf[65536];
        while (in.read(buf, sizeof(buf)) || in.gcount() > 0) {
            const auto n = static_cast<std::size_t>(in.gcount());
            if (n > nMax - strText.size()) {
                strError = TooLarge(nMax);
                SecureWipe(buf, sizeof(buf));
                return false;
            }
            AppendWiping(strText, buf, n);
        }
        SecureWipe(buf, sizeof(buf));
        if (in.bad()) {
            strError = "cannot read";
            return false;
        }
        return true;
    }
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) {
        strError = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    const bool bTaken = S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
                        ::isatty(STDIN_FILENO) == 1;
    if (!bTaken) {
        strError = "not a file, a pipe or a terminal";
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > nMax) {
        strError = TooLarge(nMax);
        return false;
    }
    return ReadBounded(STDIN_FILENO, nMax, strText, strError);
}

// The whole of IN, at most nMax bytes: a regular file, or standard input for '-'. False
// with the reason in strError.
bool ReadInput(const std::string& strIn, std::istream& in, std::size_t nMax, std::string& strText,
               std::string& strError) {
    if (strIn == "-") {
        return ReadStandardInput(in, nMax, strText, strError);
    }
    // O_NONBLOCK: a FIFO opens at once, to be refused, instead of waiting for a writer.
    const int fd = ::open(strIn.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        strError = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool bOk = false;
    if (::fstat(fd, &st) != 0) {
        strError = std::string("cannot open: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        strError = "not a regular file (a pipe is read as '-', from standard input)";
    } else if (static_cast<std::uint64_t>(st.st_size) > nMax) {
        strError = TooLarge(nMax);
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        strText.reserve(static_cast<std::size_t>(st.st_size) + 1);
        bOk = ReadBounded(fd, nMax, strText, strError);
    }
    ::close(fd);
    return bOk;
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
    const std::string& strEncoding = args.GetValue("--encoding");
    if (strEncoding != "auto" && !bCsv) {
        return args.UsageError(err, "--encoding is for --format csv");
    }
    const ECsvEncodingChoice eEncoding = strEncoding == "utf-8"    ? ECsvEncodingChoice::Utf8
                                         : strEncoding == "utf-16" ? ECsvEncodingChoice::Utf16
                                         : strEncoding == "cp932"  ? ECsvEncodingChoice::Cp932
                                                                   : ECsvEncodingChoice::Auto;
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
    if (!ReadInput(strIn, in, bCsv ? kMaxCsvBytes : kMaxJsonBytes, strText, strError)) {
        return ReportInput(err, strIn, strError);
    }
    CPasswordFile file;
    file.m_strPath = strStore;
    CCipherKey key; // read once: it protects a CSV's values and seals the store
    std::vector<std::u16string> unprotected;
    if (!bCsv) {
        if (!ReadStoreJson(strText, file.m_data, strError)) {
            return ReportInput(err, strIn, strError);
        }
    } else {
        CPasswordCsv csv;
        const bool bRead = csv.Read(strText, eEncoding, bAllowUnprotected, strError);
        SecureWipe(strText);
        // Said first, as it may explain what follows (names that look wrong, refusals).
        if (csv.GetEncoding()) {
            ReportInput(err, strIn,
                        std::string("read as ") + DescribeCsvEncoding(*csv.GetEncoding()));
        }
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
        csv.AddTo(file.m_data, GroupNameOf(strIn), key, &unprotected);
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
    // What --allow-unprotected let through, so that the user can protect it by hand.
    for (const std::u16string& strValue : unprotected) {
        err << "quillet-cli import: " << strStore
            << ": stored unprotected: " << ToDisplayText(strValue) << '\n';
    }
    return kExitOk;
}

} // namespace

const SCliCommand kImportCommand{"import",       "make a new store from JSON or a password CSV",
                                 kImportOptions, kImportArguments,
                                 kImportHelp,    CmdImport};
