/*
 * Gives the commands their text conversion, item paths, and store loading and saving. Names are
 * UTF-16 in the store and UTF-8 outside, so a path argument goes through FromUtf8 and SplitPath
 * before ResolvePath compares names, and names in messages come back through JoinPath and
 * ToDisplayText. The functions that can fail return false, and those given an error stream mostly
 * write the reason there themselves, so that a caller only has to stop. Loading comes before
 * CheckKeyForStore and SaveStoreOrReport, which both work on the path and data held in the
 * CPasswordFile.
 */
#include "cli/cliutil.h"

#include "cli/commandline.h"
#include "cli/masterkeyinput.h"
#include "cli/tempfileguard.h"
#include "platform/atomicfile.h"
#include "protect/storekeycheck.h"
#include "store/passwordfile.h"

#include <ostream>
#include <unordered_set>

namespace {

// The lead byte tells the length and each further byte carries six bits: U+00E9 becomes 0xC3 0xA9.
// Surrogates are not checked for here; Convert replaces them before it calls this.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// What a terminal must not be given as it is: C0 and C1 controls and DEL (they move the
// cursor or start control sequences), the line and paragraph separators (they break the
// line), and the bidirectional controls (embeddings, overrides, isolates and marks: they
// reorder the text that follows, so that a name can show as another).
bool IsHiddenControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string Convert(const std::u16string& str, bool bDisplay) {
    std::string out;
    out.reserve(str.size());
    for (std::size_t i = 0; i < str.size(); ++i) {
        char32_t c = str[i];
        // A high surrogate is joined with the low one after it: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = U+1F600. One at the end of the string, or without a low one behind it, falls to
        // the next branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < str.size() && str[i + 1] >= 0xDC00 &&
            str[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (str[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // Tested on the whole code point and before encoding, so each hidden control becomes
        // exactly one '?', however many bytes it would have taken.
        if (bDisplay && IsHiddenControl(c)) {
            c = '?';
        }
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace

std::string ToUtf8(const std::u16string& str) {
    return Convert(str, false);
}

std::string ToDisplayText(const std::u16string& str) {
    return Convert(str, true);
}

// Strict UTF-8 to UTF-16; false on any malformed sequence.
std::size_t DecodeUtf8Sequence(std::string_view str, std::size_t nPos, char32_t& c) {
    // nPos must lie inside str. When 0 is returned, c may already hold part of a value and must
    // not be used.
    const unsigned char b = static_cast<unsigned char>(str[nPos]);
    std::size_t nMore = 0;
    char32_t nMin = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    }
    // The lead byte ranges leave out stray continuation bytes (0x80 to 0xBF), 0xC0 and 0xC1, which
    // could only start overlong forms, and 0xF5 upwards, which would pass U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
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
        return 0;
    }
    // nPos + nMore is the index of the last byte needed. With size 3, nPos 1 and nMore 2 it is 3,
    // so the sequence is cut off.
    if (nPos + nMore >= str.size()) {
        return 0;
    }
    for (std::size_t k = 1; k <= nMore; ++k) {
        const unsigned char t = static_cast<unsigned char>(str[nPos + k]);
        if ((t & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (t & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 AF decodes to 0x2F, below the minimum
    // 0x800 for three bytes, and ED A0 80 decodes to the surrogate 0xD800.
    if (c < nMin || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return 1 + nMore;
}

bool FromUtf8(const std::string& str, std::u16string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < str.size()) {
        char32_t c = 0;
        const std::size_t nLength = DecodeUtf8Sequence(str, i, c);
        // On failure out keeps what was decoded before the bad sequence, so a caller handling a
        // secret still has something to wipe.
        if (nLength == 0) {
            return false;
        }
        if (c >= 0x10000) {
            // The reverse of the joining in Convert: U+1F600 less 0x10000 is 0xF600, whose upper
            // ten bits give D83D and lower ten DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += nLength;
    }
    return true;
}

std::u16string EscapeName(std::u16string_view str) {
    std::u16string out;
    out.reserve(str.size());
    for (char16_t c : str) {
        if (c == u'\\' || c == u'/') {
            out.push_back(u'\\');
        }
        out.push_back(c);
    }
    return out;
}

bool SplitPath(const std::u16string& strPath, std::vector<std::u16string>& parts) {
    // Starting with one empty part means there is always a last name: an empty path gives one
    // empty name, and "a/" gives "a" and an empty name.
    parts.assign(1, std::u16string());
    for (std::size_t i = 0; i < strPath.size(); ++i) {
        const char16_t c = strPath[i];
        if (c == u'/') {
            parts.emplace_back();
        } else if (c != u'\\') {
            parts.back().push_back(c);
        } else if (i + 1 < strPath.size() && (strPath[i + 1] == u'\\' || strPath[i + 1] == u'/')) {
            // Advancing i consumes the escaped character together with its backslash, so an
            // escaped '/' is not seen as a separator on the next turn. The path a\/b/c gives the
            // names "a/b" and "c".
            parts.back().push_back(strPath[++i]);
        } else {
            return false;
        }
    }
    return true;
}

// nCount must not exceed parts.size(). Escaping each name before joining makes the result split
// back into the same names.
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
    // Holds the IDs of every group that matches the path so far. It starts with 0, the parent ID
    // of top-level groups, so a path of a single name looks for items directly under the top
    // level.
    std::unordered_set<std::int32_t> parents{0};
    // The last part is left out because it names the item. Each turn replaces parents with the
    // matching groups one level down.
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
    for (const CItemView& item : data.GetItems()) {
        if (parents.count(item.m_nGroupID) != 0 && item.m_strName == parts.back()) {
            items.push_back(item.ToItem());
        }
    }
    if (!items.empty()) {
        return true;
    }
    // Nothing matched as an item, so this second search serves the message alone: it tells a path
    // that ends at a group from one that names nothing.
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

bool LoadStoreOrReport(CPasswordFile& file, const std::string& strPath, std::ostream& err) {
    file.m_strPath = strPath;
    if (file.LoadExisting()) {
        return true;
    }
    err << "quillet-cli: " << strPath << ": " << file.GetLastFailure().Describe() << '\n';
    return false;
}

bool LoadStoreOrReport(CPasswordFile& file, const std::string& strPath, std::ostream& err,
                       CCliMasterKey& key) {
    file.m_strPath = strPath;
    if (file.LoadExisting()) {
        return true;
    }
    // A failed load goes on only when the missing key is the reason; other failures go straight to
    // the message at the end.
    if (file.IsKeyNeeded()) {
        const CCipherKey* pKey = key.Get();
        // No message is added here when there is no key, unlike the other ways this function
        // fails.
        if (pKey == nullptr) {
            return false;
        }
        switch (file.OpenSealed(pKey->GetMasterKey())) {
        case CPasswordFile::EOpen::Opened:
            return true;
        case CPasswordFile::EOpen::WrongKey:
            err << "quillet-cli: " << strPath
                << ": wrong master key (or the start of the file is damaged)\n";
            return false;
        // Leaves the switch to share the general message below, which describes the file's last
        // failure.
        case CPasswordFile::EOpen::Failed:
            break;
        }
    }
    err << "quillet-cli: " << strPath << ": " << file.GetLastFailure().Describe() << '\n';
    return false;
}

bool CheckKeyForStore(const CPasswordFile& file, const CCipherKey& key, bool bIgnore,
                      const char* pszCommand, std::ostream& err) {
    if (file.IsSealed()) {
        return true;
    }
    const SStoreKeyCheck check = CheckStoreKey(key, file.m_data);
    // A store without protected values has nothing that could mismatch, so any key passes.
    if (check.m_nMismatched == 0) {
        return true;
    }
    err << "quillet-cli " << pszCommand << ": " << file.m_strPath << ": " << check.m_nMismatched
        << " of " << check.m_nChecked
        << " protected values do not decipher correctly under this master key (for example '"
        << ToDisplayText(check.m_strFirstPath)
        << "'): it is probably not the key they were protected with";
    // The sentence written above is still open: both branches finish it and end the line, one
    // letting the command go on and the other stopping it.
    if (bIgnore) {
        err << "; shown deciphered all the same (--ignore-key-check)\n";
        return true;
    }
    err << ". Nothing was shown; give --ignore-key-check to show them deciphered all the "
           "same\n";
    return false;
}

bool SaveStoreOrReport(CPasswordFile& file, const char* pszCommand, std::ostream& err) {
    const std::string strPrefix = std::string("quillet-cli ") + pszCommand + ": " + file.m_strPath;
    // A run killed while it saved this store left its new file beside it (after unseal, the
    // whole store in plain form); this run's own is removed if a signal ends it.
    CAtomicFile::RemoveLeftovers(file.m_strPath);
    // Has to exist before Save starts and lasts until the function returns, so the whole save is
    // covered.
    CTempFileGuard guard;
    const bool bSaved = file.Save();
    // Reported before the result of the save is looked at, so the user learns where the other
    // version is even when the save failed.
    if (!file.GetConflictCopyPath().empty()) {
        err << strPrefix
            << ": another program replaced the store meanwhile; its version is kept as "
            << file.GetConflictCopyPath() << '\n';
    }
    if (!bSaved) {
        err << strPrefix << ": " << file.GetLastFailure().Describe() << '\n';
        return false;
    }
    // Reached only after a successful save, so a failed backup is a note and the result stays
    // true.
    if (file.GetBackupFailure().IsFailure()) {
        err << strPrefix << ": saved, but the previous store was not kept as "
            << file.GetBackupPath() << ": " << file.GetBackupFailure().Describe() << '\n';
    }
    ReportNotDurable(std::string("quillet-cli ") + pszCommand, file.m_strPath,
                     file.GetDurabilityFailure(), err);
    return true;
}

void ReportNotDurable(const std::string& strPrefix, const std::string& strPath,
                      const std::string& strReason, std::ostream& err) {
    if (strReason.empty()) {
        return;
    }
    // The file is replaced: "not saved" would have the user (or a script) redo a change
    // that is done, such as a new master key.
    err << strPrefix << ": " << strPath << ": written, but perhaps not yet on disk (" << strReason
        << "); a power cut now may bring the previous file back\n";
}

void ReportNotDurable(const std::string& strPrefix, const std::string& strPath,
                      const CStoreFailure& durability, std::ostream& err) {
    // Describe is called only for a real failure; otherwise the reason is empty and the other
    // overload returns without writing.
    ReportNotDurable(strPrefix, strPath, durability.IsFailure() ? durability.Describe() : "", err);
}

bool StorePathOrReport(const CCliArgs& args, std::string& strStore, std::ostream& err) {
    // A given STORE is passed on as it is; whether it exists shows when it is loaded.
    if (args.Has("STORE")) {
        strStore = args.Get("STORE");
        return true;
    }
    strStore = CPasswordFile::GetDefaultStorePath();
    if (strStore.empty()) {
        err << "quillet-cli: no store given, and the default store cannot be named (no "
               "home folder)\n";
        return false;
    }
    return true;
}
