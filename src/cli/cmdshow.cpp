// quillet-cli show [-s|--show-protected] STORE PATH
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "platform/terminal.h"
#include "protect/charset.h"
#include "protect/cipherkey.h"
#include "store/passwordfile.h"

#include <iostream>
#include <unistd.h>

namespace {

const char kShowUsage[] = "usage: quillet-cli show [-s|--show-protected] STORE PATH\n";

const char kShowHelp[] =
    "\n"
    "Shows one item: its name, address and description and one line per data field,\n"
    "'label: value'. PATH names the item by the names from the top level down,\n"
    "separated by '/'; at each level the first match in store order is taken.\n"
    "\n"
    "The master key is read as one line from standard input (without echo, after a\n"
    "prompt on standard error, when that is a terminal). Protected values are shown\n"
    "deciphered only with -s; otherwise their line reads PROTECTED. A wrong master key\n"
    "is not detected: it shows other characters. Control characters in the output are\n"
    "shown as '?'.\n";

// Zeroes secret text before it is released.
template <typename TString> void Wipe(TString& str) {
    volatile typename TString::value_type* p = str.data();
    for (std::size_t i = 0; i < str.size(); ++i) {
        p[i] = 0;
    }
    str.clear();
}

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

// Splits the path on '/'; every part, empty ones too, is a name to match.
std::vector<std::u16string> SplitPath(const std::u16string& strPath) {
    std::vector<std::u16string> parts;
    std::size_t nStart = 0;
    while (true) {
        std::size_t nSlash = strPath.find(u'/', nStart);
        parts.push_back(strPath.substr(nStart, nSlash - nStart));
        if (nSlash == std::u16string::npos) {
            return parts;
        }
        nStart = nSlash + 1;
    }
}

bool FindChildGroup(const CPasswordData& data, std::int32_t nParentID,
                    const std::u16string& strName, CPasswordGroup& out) {
    CPasswordData::Position pos;
    while (data.GetNextChildGroup(pos, nParentID, out)) {
        if (out.m_strName == strName) {
            return true;
        }
        if (pos.IsNull()) {
            break;
        }
    }
    return false;
}

bool FindChildItem(const CPasswordData& data, std::int32_t nGroupID, const std::u16string& strName,
                   CPasswordItem& out) {
    CPasswordData::Position pos;
    while (data.GetNextGroupItem(pos, nGroupID, out)) {
        if (out.m_strName == strName) {
            return true;
        }
        if (pos.IsNull()) {
            break;
        }
    }
    return false;
}

// Resolves PATH to an item, or reports why not.
bool ResolvePath(const CPasswordData& data, const std::string& strPath, CPasswordItem& item,
                 std::ostream& err) {
    std::u16string strPath16;
    if (!FromUtf8(strPath, strPath16)) {
        err << "quillet-cli show: the path is not valid UTF-8\n";
        return false;
    }
    std::vector<std::u16string> parts = SplitPath(strPath16);
    std::int32_t nParentID = 0;
    std::u16string strSoFar;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        CPasswordGroup group;
        strSoFar += (i == 0 ? u"" : u"/") + parts[i];
        if (!FindChildGroup(data, nParentID, parts[i], group)) {
            err << "quillet-cli show: no group '" << ToDisplayText(strSoFar) << "'\n";
            return false;
        }
        nParentID = group.m_nID;
    }
    if (!FindChildItem(data, nParentID, parts.back(), item)) {
        CPasswordGroup group;
        if (FindChildGroup(data, nParentID, parts.back(), group)) {
            err << "quillet-cli show: '" << ToDisplayText(strPath16)
                << "' is a group, not an item\n";
        } else {
            err << "quillet-cli show: no item '" << ToDisplayText(strPath16) << "'\n";
        }
        return false;
    }
    return true;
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
        Wipe(strLine);
        err << "quillet-cli show: no master key on standard input\n";
        return false;
    }
    std::u16string strKey;
    bool bValid = FromUtf8(strLine, strKey);
    Wipe(strLine);
    if (!bValid) {
        Wipe(strKey);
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
        Wipe(strKey);
        return false;
    }
    Wipe(strKey);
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
    CPasswordItem item;
    if (!ResolvePath(file.m_data, positional[1], item, err)) {
        return kExitFailure;
    }
    CCipherKey key;
    if (!ReadMasterKey(in, err, key)) {
        return kExitFailure;
    }

    PrintText(out, "name", item.m_strName);
    PrintText(out, "address", item.m_strAddress);
    PrintText(out, "description", item.m_strDescription);
    for (std::size_t i = 0; i < item.m_fields.size(); ++i) {
        const CPasswordField& field = item.m_fields[i];
        std::u16string strLabel = field.m_strLabel;
        if (strLabel.empty()) {
            strLabel = u"データ" + std::u16string(1, static_cast<char16_t>(u'1' + i));
        }
        out << ToDisplayText(strLabel) << ": ";
        if (field.m_bProtected == 0) {
            out << ToDisplayText(field.m_strValue);
        } else if (!bShowProtected) {
            out << "PROTECTED";
        } else {
            // As the detail panel shows it: decipher, then positions back to characters
            // of the field's alphabet.
            std::u16string strIndices = key.Decipher(field.m_strValue);
            std::u16string strValue =
                DecodeFromIndices(BuildCharSet(ParseTypeString(field.m_strType)), strIndices);
            out << ToDisplayText(strValue);
            Wipe(strIndices);
            Wipe(strValue);
        }
        out << '\n';
    }
    out.flush();
    if (!out) {
        err << "quillet-cli show: could not write the output\n";
        return kExitFailure;
    }
    return kExitOk;
}
