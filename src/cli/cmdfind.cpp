// quillet-cli find [--json] [-s|--show-protected] [--ignore-key-check] QUERY [STORE]
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/jsontext.h"
#include "cli/masterkeyinput.h"
#include "find/itemfinder.h"
#include "platform/securewipe.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passwordfield.h"
#include "store/passwordfile.h"

#include <ostream>

namespace {

// Runs a word search over a store opened read-only and prints each match as an escaped path or as
// a JSON object. CmdFind checks the arguments, loads the store and settles the key before it
// formats anything, so a refused key leaves the output empty. FindItems gives the item IDs in
// output order; ItemPath and AppendItemJson turn each into text for one shared buffer. That buffer
// can hold deciphered values, so it is wiped after each write to the output stream.
const char kFindHelp[] =
    "\n"
    "Finds items as the window's find does and prints their paths, one per line, best\n"
    "match first: the group names from the top level and the item's name, '/' between,\n"
    "with '\\' written '\\\\' and '/' written '\\/' in names, as ls lists them (show takes\n"
    "these paths). An item matches when every word of QUERY (words are separated by\n"
    "blanks, the full-width blank too) occurs in its name, its group path, its address,\n"
    "a field label, an unprotected field value or its description. Case, full-width and\n"
    "half-width forms, hiragana and katakana and the long-vowel and wave-dash variants\n"
    "count as the same letters. Protected values are never searched.\n"
    "\n"
    "With --json the items are printed as a JSON array instead, one object per item:\n"
    "{\"path\", \"name\", \"address\", \"description\", \"fields\"}, five fields of\n"
    "{\"label\", \"protected\", \"value\"}. A protected value is null unless -s is given;\n"
    "with -s the master key is read as one line from standard input, as show reads it,\n"
    "and protected values are deciphered with it. The key of a plain store is checked\n"
    "as show -s checks it: when protected values do not fit it, nothing is printed and\n"
    "the status is 2, unless --ignore-key-check is given.\n"
    "\n"
    "Without STORE, searches the store that Quillet itself uses (see ls). The store is\n"
    "only read. Exit status: 0 when items were found, 1 when none was, 2 on errors\n"
    "(wrong usage, a store that cannot be read, no master key, output not written).\n";

const SCliOption kFindOptions[] = {
    {.m_szLong = "--json", .m_szHelp = "print the items with their fields as JSON"},
    {.m_szShort = "-s",
     .m_szLong = "--show-protected",
     .m_szHelp = "with --json, decipher protected values (master key on standard input)"},
    {.m_szLong = "--ignore-key-check",
     .m_szHelp = "with -s, decipher them even when they do not fit the key"},
};

const SCliArgument kFindArguments[] = {
    {.m_szName = "QUERY", .m_szHelp = "the words to find, all of them in each item"},
    {.m_szName = "STORE",
     .m_bRequired = false,
     .m_szHelp = "the store to search; without it, the one Quillet uses"},
};

// 1 means that the search ran and matched nothing, so errors need a status of their own, 2, for
// scripts to tell the two apart.
constexpr int kExitNotFound = 1;
constexpr int kExitError = 2;

// The item's path as ls spells names: its groups from the top level, then its name.
std::u16string ItemPath(const CPasswordData& data, std::int32_t nGroupID,
                        const std::u16string& strName) {
    // Names are escaped one by one, before the joining slashes go in, so a '/' inside a name
    // cannot pass for a separator: item a/b in group Web gives Web/a\/b.
    std::u16string strPath = EscapeName(strName);
    // A loaded store has no cycle; the bound only keeps a damaged one from looping.
    std::size_t nLeft = data.GetGroups().size();
    // A group ID of 0 or below ends the climb, so an item that has one gets its bare name as path.
    // With three groups at most three rounds run; the test that fails on the bound also wraps
    // nLeft, which nothing reads afterwards.
    while (nGroupID > 0 && nLeft-- > 0) {
        const CPasswordGroup group = data.FindGroup(nGroupID);
        // A group that comes back with another ID counts as not found: the climb stops and the
        // path keeps only the part gathered so far.
        if (group.m_nID != nGroupID) {
            break;
        }
        // The climb goes from the innermost group outwards, so each name is put in front: Mail,
        // then Web/Mail, then Work/Web/Mail.
        strPath = EscapeName(group.m_strName) + u'/' + strPath;
        nGroupID = group.m_nParentID;
    }
    return strPath;
}

// szName is written unescaped, so it must be a literal that needs no JSON escapes. Only str goes
// through AppendJsonString, which must also supply the value's quotes, as none are added here.
void AppendField(std::string& strOut, const char* szName, const std::u16string& str) {
    strOut += '"';
    strOut += szName;
    strOut += "\":";
    AppendJsonString(strOut, str);
}

// One item as a JSON object: its fields as show prints them (a missing label is the
// default one), a protected value deciphered with bShowProtected, else null.
void AppendItemJson(std::string& strOut, const std::u16string& strPath, const CPasswordItem& item,
                    bool bShowProtected, const CCipherKey& key) {
    strOut += '{';
    AppendField(strOut, "path", strPath);
    strOut += ',';
    AppendField(strOut, "name", item.m_strName);
    strOut += ',';
    AppendField(strOut, "address", item.m_strAddress);
    strOut += ',';
    AppendField(strOut, "description", item.m_strDescription);
    strOut += ",\"fields\":[";
    for (std::size_t i = 0; i < item.m_fields.size(); ++i) {
        const CPasswordField& field = item.m_fields[i];
        std::u16string strLabel = field.m_strLabel;
        if (strLabel.empty()) {
            // Default labels count from 1 while i counts from 0: an empty label at i = 2 asks for
            // number 3.
            strLabel = DefaultFieldLabel(static_cast<int>(i) + 1);
        }
        strOut += i == 0 ? "{" : ",{";
        AppendField(strOut, "label", strLabel);
        strOut += field.m_bProtected != 0 ? ",\"protected\":true," : ",\"protected\":false,";
        if (field.m_bProtected == 0) {
            AppendField(strOut, "value", field.m_strValue);
        } else if (!bShowProtected) {
            // null, not "", lets a reader tell a withheld value from an empty one. The key is not
            // used on this path, which is why CmdFind can pass an empty one when -s is absent.
            strOut += "\"value\":null";
        } else {
            std::u16string strValue = DecodeProtectedValue(key, field.m_strType, field.m_strValue);
            AppendField(strOut, "value", strValue);
            // The clear text now also stands in strOut, which CmdFind wipes once it is written;
            // this copy is done with at once.
            SecureWipe(strValue);
        }
        strOut += '}';
    }
    strOut += "]}";
}

int CmdFind(const CCliArgs& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const bool bJson = args.IsSet("--json");
    const bool bShowProtected = args.IsSet("-s");
    // Refused before the store or standard input is touched, since plain output prints paths only
    // and would have no use for the key.
    if (bShowProtected && !bJson) {
        return args.UsageError(err, "-s shows protected values only with --json");
    }
    std::u16string strQuery;
    if (!FromUtf8(args.Get("QUERY"), strQuery)) {
        return args.UsageError(err, "QUERY is not valid UTF-8");
    }
    std::string strStore;
    if (!StorePathOrReport(args, strStore, err)) {
        return kExitError;
    }
    CPasswordFile file(CPasswordFile::EAccess::ReadOnly); // also a store of 1000+ groups
    // One key a run: a sealed store's opens it and, with -s, deciphers the values.
    CCliMasterKey masterKey(in, err, "find");
    if (!LoadStoreOrReport(file, strStore, err, masterKey)) {
        return kExitError;
    }
    // Stands in when -s is absent, so that key can be bound either way and no master key is asked
    // for just to print nulls. With -s, pKey points to what masterKey hands out, so masterKey must
    // outlive the loop below.
    const CCipherKey noKey;
    const CCipherKey* pKey = &noKey;
    if (bShowProtected) {
        pKey = masterKey.Get();
        // The null test must come first, as CheckKeyForStore gets the key by dereferencing pKey.
        // Both failures return before any output is built.
        if (pKey == nullptr ||
            !CheckKeyForStore(file, *pKey, args.IsSet("--ignore-key-check"), "find", err)) {
            return kExitError;
        }
    }
    const CCipherKey& key = *pKey;

    const CPasswordData& data = file.m_data;
    const std::vector<std::int32_t> found = FindItems(data, strQuery);
    std::string strOut;
    if (bJson) {
        strOut += '[';
    }
    for (std::size_t n = 0; n < found.size(); ++n) {
        CPasswordItem item = data.FindItem(found[n]);
        const std::u16string strPath = ItemPath(data, item.m_nGroupID, item.m_strName);
        if (bJson) {
            // The separator goes before each object, so no comma trails the last one. Two items
            // give "[", newline, first object, comma, newline, second object, newline, "]"; no
            // items give "[]" on one line.
            strOut += n == 0 ? "\n" : ",\n";
            AppendItemJson(strOut, strPath, item, bShowProtected, key);
        } else {
            strOut += ToDisplayText(strPath);
            strOut += '\n';
        }
        // Long results go out in pieces of 65536 bytes or a little more, since the size is tested
        // only after a whole item. The wipe comes before clear(), which drops the length but need
        // not erase the characters; without clear() the old text would be written again.
        if (strOut.size() >= (1u << 16)) {
            out << strOut;
            SecureWipe(strOut);
            strOut.clear();
        }
    }
    if (bJson) {
        strOut += found.empty() ? "]\n" : "\n]\n";
    }
    out << strOut;
    SecureWipe(strOut);
    // Buffered output may fail only when it is flushed, on a full disk for example, so the stream
    // is tested after this. A failed write returns 2 even when items were found.
    out.flush();
    if (!out) {
        err << "quillet-cli find: could not write the output\n";
        return kExitError;
    }
    return found.empty() ? kExitNotFound : kExitOk;
}

} // namespace

const SCliCommand kFindCommand{"find",       "find items by words (paths, or --json)",
                               kFindOptions, kFindArguments,
                               kFindHelp,    CmdFind};
