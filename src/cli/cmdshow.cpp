// quillet-cli show [-s|--show-protected] [--ignore-key-check] STORE PATH
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/masterkeyinput.h"
#include "platform/securewipe.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passwordfield.h"
#include "store/passwordfile.h"

#include <iostream>

namespace {

// Prints the items that a path names, field by field, with protected values masked unless -s is
// given. CmdShow loads the store, resolves the path to a list of items, and for -s gets the master
// key and checks it against the store before anything is printed. PrintItem then writes each item,
// using PrintText for the texts that may span lines. Because the checks come first, a wrong path
// or a refused key leaves the output empty.
const char kShowHelp[] =
    "\n"
    "Shows an item: its name, address and description and one line per data field,\n"
    "'label: value'. PATH names the item by the names from the top level down,\n"
    "separated by '/'; in a name, '\\' is written '\\\\' and '/' is written '\\/', as ls\n"
    "lists them. At each level every group of that name is followed, in store order;\n"
    "when PATH names several items, each is shown, in store order, with an empty line\n"
    "between them.\n"
    "\n"
    "Protected values are shown deciphered only with -s; otherwise their line reads\n"
    "PROTECTED and no master key is read. With -s the master key is read as one line\n"
    "from standard input (without echo, after a prompt on standard error, when that is\n"
    "a terminal). A plain store records no key: the key is checked against the store's\n"
    "protected values, as the window checks it, and when some of them do not fit it\n"
    "(a sign of a wrong key) nothing is shown and the status is 1, the count and one\n"
    "item named on standard error; --ignore-key-check shows them deciphered all the\n"
    "same. The check cannot see every wrong key: a value of all codes fits any key,\n"
    "and a wrong key it misses shows other characters.\n"
    "A sealed store is opened with the master key, read the same way, whether -s is\n"
    "given or not; with -s that one key also deciphers the values. Its wrong key is\n"
    "detected: nothing is shown and the status is 1.\n"
    "Control characters in the output are shown as '?'.\n";

// Either spelling of the first option is asked for as "-s" in CmdShow.
const SCliOption kShowOptions[] = {
    {.m_szShort = "-s",
     .m_szLong = "--show-protected",
     .m_szHelp = "show protected values deciphered (master key on standard input)"},
    {.m_szLong = "--ignore-key-check",
     .m_szHelp = "with -s, show them even when they do not fit the key"},
};

const SCliArgument kShowArguments[] = {
    {.m_szName = "STORE", .m_szHelp = "the store file"},
    {.m_szName = "PATH", .m_szHelp = "the item: its group names and its name, '/' between"},
};

// A multi-line text on one labelled line and indented continuation lines.
void PrintText(std::ostream& out, const char* szLabel, const std::u16string& str) {
    // The label is written even when the text is empty, giving "address: " and a line end.
    out << szLabel << ": ";
    std::u16string strLine;
    // The index runs one past the last character, so the final line, which has no line end after
    // it, is printed by the same branch as the others.
    for (std::size_t i = 0; i <= str.size(); ++i) {
        if (i == str.size() || str[i] == u'\n' || str[i] == u'\r') {
            out << ToDisplayText(strLine) << '\n';
            if (i == str.size()) {
                break;
            }
            // A CR LF pair counts as one line end: without this skip "a\r\nb" would show an empty
            // line between a and b.
            if (str[i] == u'\r' && i + 1 < str.size() && str[i + 1] == u'\n') {
                ++i;
            }
            // Indents only when text follows. "a\nb\n" gives two lines, since the line end after b
            // is the last character and ends the loop instead of starting an empty third line.
            if (i + 1 < str.size()) {
                out << "  ";
            } else {
                break;
            }
            strLine.clear();
        } else {
            strLine.push_back(str[i]);
        }
    }
}

// The name, address and description, then one line per data field.
void PrintItem(std::ostream& out, const CPasswordItem& item, bool bShowProtected,
               const CCipherKey& key) {
    PrintText(out, "name", item.m_strName);
    PrintText(out, "address", item.m_strAddress);
    PrintText(out, "description", item.m_strDescription);
    for (std::size_t i = 0; i < item.m_fields.size(); ++i) {
        const CPasswordField& field = item.m_fields[i];
        std::u16string strLabel = field.m_strLabel;
        if (strLabel.empty()) {
            // Fields are numbered from 1 by position, counting the labelled ones too: an
            // unlabelled third field has i = 2 and gets the default label for 3.
            strLabel = DefaultFieldLabel(static_cast<int>(i) + 1);
        }
        out << ToDisplayText(strLabel) << ": ";
        // Any value other than 0 counts as protected, so an unexpected one is masked rather than
        // printed raw.
        if (field.m_bProtected == 0) {
            out << ToDisplayText(field.m_strValue);
        } else if (!bShowProtected) {
            // The key is not touched on this path, which is why CmdShow may pass an empty one.
            out << "PROTECTED";
        } else {
            // As the detail panel shows it: decipher, then positions back to characters
            // of the field's alphabet.
            std::u16string strValue = DecodeProtectedValue(key, field.m_strType, field.m_strValue);
            out << ToDisplayText(strValue);
            // The deciphered text is wiped as soon as it is printed, before the next field is
            // handled.
            SecureWipe(strValue);
        }
        out << '\n';
    }
}

int CmdShow(const CCliArgs& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const bool bShowProtected = args.IsSet("-s");
    CPasswordFile file;
    // One key a run: a sealed store's opens it and, with -s, deciphers the values.
    CCliMasterKey masterKey(in, err, "show");
    // A sealed store has its key read here, with or without -s.
    if (!LoadStoreOrReport(file, args.Get("STORE"), err, masterKey)) {
        return kExitFailure;
    }
    std::vector<CPasswordItem> items;
    // Resolved before the key is asked for, so a wrong path in a plain store ends the run without
    // a prompt.
    if (!ResolvePath(file.m_data, args.Get("PATH"), items, err)) {
        return kExitFailure;
    }
    // Only -s (or a sealed store) needs the key: without it nothing is read from
    // standard input.
    const CCipherKey* pKey = nullptr;
    if (bShowProtected) {
        // From here on pKey is non-null exactly when -s was given: a missing key returns at once.
        pKey = masterKey.Get();
        if (pKey == nullptr ||
            !CheckKeyForStore(file, *pKey, args.IsSet("--ignore-key-check"), "show", err)) {
            return kExitFailure;
        }
    }
    // Stands in for the key when -s is absent, because PrintItem takes a reference and cannot be
    // given null.
    const CCipherKey noKey;

    for (std::size_t n = 0; n < items.size(); ++n) {
        // The empty line goes before every item but the first: three items have two between them
        // and none at the end.
        if (n > 0) {
            out << '\n';
        }
        PrintItem(out, items[n], bShowProtected, pKey != nullptr ? *pKey : noKey);
    }
    // Output may still sit in a buffer, so the stream is flushed before its state decides the exit
    // status.
    out.flush();
    if (!out) {
        err << "quillet-cli show: could not write the output\n";
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

const SCliCommand kShowCommand{"show",       "show an item (with -s, master key on stdin)",
                               kShowOptions, kShowArguments,
                               kShowHelp,    CmdShow};
