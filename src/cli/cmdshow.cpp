// quillet-cli show [-s|--show-protected] STORE PATH
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/masterkeyinput.h"
#include "platform/securewipe.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passwordfield.h"
#include "store/passwordfile.h"

#include <iostream>
#include <unordered_set>

namespace {

const char kShowUsage[] = "usage: quillet-cli show [-s|--show-protected] STORE PATH\n";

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
    "a terminal). A wrong master key is not detected: it shows other characters.\n"
    "Control characters in the output are shown as '?'.\n";

// Splits a path into names on each '/' that is not escaped; "\\\\" stands for '\\' and
// "\\/" for '/' within a name. Every part, empty ones too, is a name to match. False
// when a '\\' is followed by anything else or ends the path.
bool SplitPath(const std::u16string& strPath, std::vector<std::u16string>& parts) {
    parts.assign(1, std::u16string());
    for (std::size_t i = 0; i < strPath.size(); ++i) {
        const char16_t c = strPath[i];
        if (c == u'/') {
            parts.emplace_back();
        } else if (c != u'\\') {
            parts.back().push_back(c);
        } else if (i + 1 < strPath.size() && (strPath[i + 1] == u'\\' || strPath[i + 1] == u'/')) {
            parts.back().push_back(strPath[++i]);
        } else {
            return false;
        }
    }
    return true;
}

// The path of the first nCount names, spelled as the user spells it.
std::u16string JoinPath(const std::vector<std::u16string>& parts, std::size_t nCount) {
    std::u16string str;
    for (std::size_t i = 0; i < nCount; ++i) {
        if (i > 0) {
            str.push_back(u'/');
        }
        str += EscapeName(parts[i]);
    }
    return str;
}

// Resolves PATH to every item it names, in store order, or reports why there is none.
// A level may hold several groups of one name: each of them is followed. A loaded
// store lists every group before its sub-groups and items, level by level in the order
// of the file, so one pass over each list in list order keeps store order.
bool ResolvePath(const CPasswordData& data, const std::string& strPath,
                 std::vector<CPasswordItem>& items, std::ostream& err) {
    std::u16string strPath16;
    if (!FromUtf8(strPath, strPath16)) {
        err << "quillet-cli show: the path is not valid UTF-8\n";
        return false;
    }
    std::vector<std::u16string> parts;
    if (!SplitPath(strPath16, parts)) {
        err << "quillet-cli show: in the path, '\\' must be followed by '\\' or '/'\n";
        return false;
    }
    std::unordered_set<std::int32_t> parents{0};
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::unordered_set<std::int32_t> next;
        for (const CPasswordGroup& group : data.GetGroups()) {
            if (parents.count(group.m_nParentID) != 0 && group.m_strName == parts[i]) {
                next.insert(group.m_nID);
            }
        }
        if (next.empty()) {
            err << "quillet-cli show: no group '" << ToDisplayText(JoinPath(parts, i + 1)) << "'\n";
            return false;
        }
        parents = std::move(next);
    }
    items.clear();
    for (const CPasswordItem& item : data.GetItems()) {
        if (parents.count(item.m_nGroupID) != 0 && item.m_strName == parts.back()) {
            items.push_back(item);
        }
    }
    if (!items.empty()) {
        return true;
    }
    bool bGroup = false;
    for (const CPasswordGroup& group : data.GetGroups()) {
        if (parents.count(group.m_nParentID) != 0 && group.m_strName == parts.back()) {
            bGroup = true;
            break;
        }
    }
    const std::string strShown = ToDisplayText(JoinPath(parts, parts.size()));
    if (bGroup) {
        err << "quillet-cli show: '" << strShown << "' is a group, not an item\n";
    } else {
        err << "quillet-cli show: no item '" << strShown << "'\n";
    }
    return false;
}

// A multi-line text on one labelled line and indented continuation lines.
void PrintText(std::ostream& out, const char* szLabel, const std::u16string& str) {
    out << szLabel << ": ";
    std::u16string strLine;
    for (std::size_t i = 0; i <= str.size(); ++i) {
        if (i == str.size() || str[i] == u'\n' || str[i] == u'\r') {
            out << ToDisplayText(strLine) << '\n';
            if (i == str.size()) {
                break;
            }
            if (str[i] == u'\r' && i + 1 < str.size() && str[i + 1] == u'\n') {
                ++i;
            }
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
            strLabel = DefaultFieldLabel(static_cast<int>(i) + 1);
        }
        out << ToDisplayText(strLabel) << ": ";
        if (field.m_bProtected == 0) {
            out << ToDisplayText(field.m_strValue);
        } else if (!bShowProtected) {
            out << "PROTECTED";
        } else {
            // As the detail panel shows it: decipher, then positions back to characters
            // of the field's alphabet.
            std::u16string strValue = DecodeProtectedValue(key, field.m_strType, field.m_strValue);
            out << ToDisplayText(strValue);
            SecureWipe(strValue);
        }
        out << '\n';
    }
}

} // namespace

int RunShow(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) {
    bool bShowProtected = false;
    std::vector<std::string> positional;
    for (const std::string& arg : args) {
        if (arg == "-s" || arg == "--show-protected") {
            bShowProtected = true;
        } else if (arg == "--help" || arg == "-h") {
            out << kShowUsage << kShowHelp;
            return kExitOk;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            err << "quillet-cli show: unknown option '" << arg << "'\n" << kShowUsage;
            return kExitUsage;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        err << kShowUsage;
        return kExitUsage;
    }

    CPasswordFile file;
    if (!LoadStoreOrReport(file, positional[0], err)) {
        return kExitFailure;
    }
    std::vector<CPasswordItem> items;
    if (!ResolvePath(file.m_data, positional[1], items, err)) {
        return kExitFailure;
    }
    // Only -s needs the key: without it nothing is read from standard input.
    CCipherKey key;
    if (bShowProtected && !ReadMasterKey(in, err, key, "show")) {
        return kExitFailure;
    }

    for (std::size_t n = 0; n < items.size(); ++n) {
        if (n > 0) {
            out << '\n';
        }
        PrintItem(out, items[n], bShowProtected, key);
    }
    out.flush();
    if (!out) {
        err << "quillet-cli show: could not write the output\n";
        return kExitFailure;
    }
    return kExitOk;
}
