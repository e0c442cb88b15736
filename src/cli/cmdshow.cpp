// quillet-cli show [-s|--show-protected] STORE PATH
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "platform/securewipe.h"
#include "platform/terminal.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passwordfield.h"
#include "store/passwordfile.h"

#include <iostream>
#include <unistd.h>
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

// Strict UTF-8 to UTF-16; false on any malformed sequence.
bool FromUtf8(const std::string& str, std::u16string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < str.size()) {
        unsigned char b = static_cast<unsigned char>(str[i]);
        char32_t c = 0;
        std::size_t nMore = 0;
        char32_t nMin = 0;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            nMore = 1;
            nMin = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            nMore = 2;
            nMin = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            nMore = 3;
            nMin = 0x10000;
        } else {
            return false;
        }
        if (nMore > 0 && i + nMore >= str.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= nMore; ++k) {
            unsigned char t = static_cast<unsigned char>(str[i + k]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (t & 0x3F);
        }
        if (c < nMin || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += 1 + nMore;
    }
    return true;
}

// The 1-based character position of a UTF-16 index (a surrogate pair counts once).
std::size_t CharacterPosition(const std::u16string& str, std::size_t nIndex) {
    std::size_t nPos = 1;
    for (std::size_t i = 0; i < nIndex && i < str.size(); ++i) {
        bool bSecondHalf = str[i] >= 0xDC00 && str[i] <= 0xDFFF && i > 0 && str[i - 1] >= 0xD800 &&
                           str[i - 1] <= 0xDBFF;
        if (!bSecondHalf) {
            ++nPos;
        }
    }
    return nPos;
}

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

// Reads the master key line and sets it into key, or reports why not.
bool ReadMasterKey(std::istream& in, std::ostream& err, CCipherKey& key) {
    int nFd = (&in == &std::cin) ? STDIN_FILENO : -1;
    bool bTerminal = CTerminal::IsTerminal(nFd);
    if (bTerminal) {
        err << "Master key: " << std::flush;
    }
    std::string strLine;
    bool bRead = CTerminal::ReadLineWithoutEcho(in, nFd, strLine);
    if (!bRead) {
        SecureWipe(strLine);
        err << "quillet-cli show: no master key on standard input\n";
        return false;
    }
    std::u16string strKey;
    bool bValid = FromUtf8(strLine, strKey);
    SecureWipe(strLine);
    if (!bValid) {
        SecureWipe(strKey);
        err << "quillet-cli show: the master key is not valid UTF-8\n";
        return false;
    }
    int nBad = key.SetMasterKey(strKey);
    if (nBad >= 0) {
        // Name the position only: the character is part of the secret.
        err << "quillet-cli show: the master key has a character that is not allowed at "
               "position "
            << CharacterPosition(strKey, static_cast<std::size_t>(nBad))
            << " (control characters, space, ` { | } are not allowed)\n";
        SecureWipe(strKey);
        return false;
    }
    SecureWipe(strKey);
    return true;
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
    if (bShowProtected && !ReadMasterKey(in, err, key)) {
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
