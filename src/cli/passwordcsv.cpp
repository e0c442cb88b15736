#include "cli/passwordcsv.h"

#include "cli/cliutil.h"
#include "cli/csvreader.h"
#include "cli/passwordcsvparts.h"
#include "platform/securewipe.h"
#include "protect/charset.h"
#include "store/passworddata.h"

#include <iterator>
#include <map>
#include <set>

namespace {

// What a column means to the import. The last three only mark Firefox's format.
enum EColumn {
    kName,
    kUrl,
    kUserName,
    kPassword,
    kNote,
    kGroup,
    kTotp,
    kType,
    kFields,
    kRealm,
    kFormAction,
    kGuid,
    kColumnCount
};

struct SFormat {
    CPasswordCsv::EFormat m_eFormat;
    const char* m_pszName;       // as messages name it
    const char* m_pszColumnList; // and its columns, in the order the format writes them
    // The column's name as the format's header spells it; nullptr: not in the format.
    const char* m_columns[kColumnCount];
    unsigned m_nOptional; // bits of the columns that may be missing
};

constexpr unsigned Bit(EColumn c) {
    return 1u << c;
}

// In the order the messages list them.
const SFormat kFormats[] = {
    {CPasswordCsv::EFormat::Browser,
     "a browser's",
     "name, url, username, password, optionally note",
     {"name", "url", "username", "password", "note", nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr},
     Bit(kNote)},
    {CPasswordCsv::EFormat::Firefox,
     "Firefox's",
     "url, username, password, httpRealm, formActionOrigin, guid",
     {nullptr, "url", "username", "password", nullptr, nullptr, nullptr, nullptr, nullptr,
      "httpRealm", "formActionOrigin", "guid"},
     0},
    {CPasswordCsv::EFormat::KeePassXC,
     "KeePassXC's",
     "Group, Title, Username, Password, URL, Notes, optionally TOTP",
     {"Title", "URL", "Username", "Password", "Notes", "Group", "TOTP", nullptr, nullptr, nullptr,
      nullptr, nullptr},
     Bit(kTotp)},
    {CPasswordCsv::EFormat::Bitwarden,
     "Bitwarden's",
     "folder, type, name, notes, login_uri, login_username, login_password, optionally fields "
     "and login_totp",
     {"name", "login_uri", "login_username", "login_password", "notes", "folder", "login_totp",
      "type", "fields", nullptr, nullptr, nullptr},
     Bit(kTotp) | Bit(kFields)},
};
// When a header has the columns of several formats, the one with the most specific names
// wins; a browser's CSV with Firefox's columns added still has its names.
const CPasswordCsv::EFormat kDetectionOrder[] = {
    CPasswordCsv::EFormat::Bitwarden, CPasswordCsv::EFormat::KeePassXC,
    CPasswordCsv::EFormat::Browser, CPasswordCsv::EFormat::Firefox};

const SFormat& FormatOf(CPasswordCsv::EFormat eFormat) {
    for (const SFormat& format : kFormats) {
        if (format.m_eFormat == eFormat) {
            return format;
        }
    }
    return kFormats[0];
}

// "a browser's (name, url, ...), Firefox's (...), KeePassXC's (...) or Bitwarden's (...)"
std::string DescribeFormats() {
    std::string str;
    for (std::size_t f = 0; f < std::size(kFormats); ++f) {
        str += f == 0 ? "" : f + 1 == std::size(kFormats) ? " or " : ", ";
        str += std::string(kFormats[f].m_pszName) + " (" + kFormats[f].m_pszColumnList + ")";
    }
    return str;
}

// A header cell as a column name: without surrounding spaces, in lower case.
std::string ColumnKey(const std::string& strCell) {
    const std::size_t nFirst = strCell.find_first_not_of(" \t");
    if (nFirst == std::string::npos) {
        return {};
    }
    const std::size_t nLast = strCell.find_last_not_of(" \t");
    std::string str = strCell.substr(nFirst, nLast - nFirst + 1);
    for (char& ch : str) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return str;
}

void WipeRecords(std::vector<SCsvRecord>& records) {
    for (SCsvRecord& record : records) {
        for (std::string& strField : record.m_fields) {
            SecureWipe(strField);
        }
    }
    records.clear();
}

// Group names separated by '/'; an empty path is no group.
std::vector<std::u16string> SplitGroupPath(const std::u16string& strPath) {
    std::vector<std::u16string> names;
    if (strPath.empty()) {
        return names;
    }
    std::size_t nStart = 0;
    for (;;) {
        const std::size_t nSlash = strPath.find(u'/', nStart);
        names.push_back(strPath.substr(nStart, nSlash - nStart));
        if (nSlash == std::u16string::npos) {
            return names;
        }
        nStart = nSlash + 1;
    }
}

bool EqualsAsciiNoCase(const std::u16string& str, const char* psz) {
    std::size_t i = 0;
    for (; psz[i] != '\0'; ++i) {
        char16_t c = i < str.size() ? str[i] : 0;
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != static_cast<char16_t>(psz[i])) {
            return false;
        }
    }
    return i == str.size();
}

} // namespace

// The refusal of a secret that no class holds. The position only: the character is part
// of the secret. It is the first character above U+00FF, so every one before it is a
// single code unit and its index counts characters as a person sees them; the refused
// one itself may be the first half of a pair (an emoji).
std::string NoClassRefusal(const std::u16string& strSecret, const std::string& strWhat) {
    std::size_t nAt = 0;
    while (strSecret[nAt] <= 0xFF) {
        ++nAt;
    }
    return "character " + std::to_string(nAt + 1) + " of the " + strWhat +
           " is in no character class (only U+0000 to U+00FF can be protected); "
           "--allow-unprotected imports it unprotected";
}

CPasswordCsv::~CPasswordCsv() {
    for (SRow& row : m_rows) {
        WipeRow(row);
    }
}

void CPasswordCsv::WipeRow(SRow& row) {
    SecureWipe(row.m_strPassword);
    SecureWipe(row.m_strTotp);
    for (SLabelled& labelled : row.m_labelled) {
        SecureWipe(labelled.m_strValue);
    }
}

std::u16string CPasswordCsv::HostOf(const std::u16string& strUrl) {
    const std::size_t nScheme = strUrl.find(u"://");
    if (nScheme == std::u16string::npos) {
        return {};
    }
    const std::size_t nStart = nScheme + 3;
    const std::size_t nEnd = strUrl.find_first_of(u"/?#", nStart);
    std::u16string strHost = strUrl.substr(nStart, nEnd - nStart);
    const std::size_t nAt = strHost.rfind(u'@');
    if (nAt != std::u16string::npos) {
        strHost.erase(0, nAt + 1);
    }
    if (!strHost.empty() && strHost[0] == u'[') { // [IPv6]:port
        const std::size_t nClose = strHost.find(u']');
        return nClose == std::u16string::npos ? strHost : strHost.substr(0, nClose + 1);
    }
    const std::size_t nColon = strHost.find(u':');
    return nColon == std::u16string::npos ? strHost : strHost.substr(0, nColon);
}

bool CPasswordCsv::Read(std::string_view bytes, ECsvEncodingChoice eEncoding,
                        bool bAllowUnprotected, std::string& strError) {
    for (SRow& row : m_rows) {
        WipeRow(row);
    }
    m_rows.clear();
    m_refusals.clear();
    m_encoding.reset();
    std::string strConverted;
    std::string_view text;
    ECsvEncoding eRead = ECsvEncoding::Utf8;
    if (!DecodeCsvBytes(bytes, eEncoding, strConverted, text, eRead, strError)) {
        return false;
    }
    m_encoding = eRead;
    std::vector<SCsvRecord> records;
    const bool bRead = ReadCsv(text, records, strError);
    SecureWipe(strConverted);
    if (!bRead) {
        WipeRecords(records);
        return false;
    }
    if (records.empty()) {
        strError = "the file is empty; the first line must name the columns of " +
                   DescribeFormats() + " CSV";
        return false;
    }

    // Every column key of the header, with its cell's index (the first one) and how often
    // it is named.
    const SCsvRecord& header = records[0];
    std::map<std::string, std::pair<std::size_t, int>> keys;
    for (std::size_t i = 0; i < header.m_fields.size(); ++i) {
        auto [it, bNew] = keys.emplace(ColumnKey(header.m_fields[i]), std::make_pair(i, 0));
        ++it->second.second;
    }
    auto has = [&keys](const char* psz) {
        return psz != nullptr && keys.count(ColumnKey(psz)) != 0;
    };
    const SFormat* pFormat = nullptr;
    for (CPasswordCsv::EFormat eFormat : kDetectionOrder) {
        const SFormat& format = FormatOf(eFormat);
        bool bAll = true;
        for (int c = 0; c < kColumnCount; ++c) {
            if (format.m_columns[c] != nullptr && (format.m_nOptional & (1u << c)) == 0 &&
                !has(format.m_columns[c])) {
                bAll = false;
            }
        }
        if (bAll) {
            pFormat = &format;
            break;
        }
    }
    if (pFormat == nullptr) {
        // The format that has the most of its columns, to say what it lacks.
        const SFormat* pNearest = nullptr;
        int nNearestFound = 0;
        std::string strNearestMissing;
        for (const SFormat& format : kFormats) {
            int nFound = 0;
            std::string strMissing;
            for (int c = 0; c < kColumnCount; ++c) {
                if (format.m_columns[c] == nullptr || (format.m_nOptional & (1u << c)) != 0) {
                    continue;
                }
                if (has(format.m_columns[c])) {
                    ++nFound;
                } else {
                    strMissing += std::string(strMissing.empty() ? "" : ", ") + format.m_columns[c];
                }
            }
            if (nFound > nNearestFound) {
                pNearest = &format;
                nNearestFound = nFound;
                strNearestMissing = strMissing;
            }
        }
        strError = "line " + std::to_string(header.m_nLine) + ": ";
        if (pNearest != nullptr) {
            strError += "the header lacks the column(s) " + strNearestMissing + " of " +
                        pNearest->m_pszName + " CSV; ";
        } else {
            strError += "the header names no column that import knows; ";
        }
        strError += "import takes " + DescribeFormats() + " CSV";
        WipeRecords(records);
        return false;
    }
    const SFormat& format = *pFormat;
    m_eFormat = format.m_eFormat;
    std::size_t columns[kColumnCount] = {};
    bool bFound[kColumnCount] = {};
    for (int c = 0; c < kColumnCount; ++c) {
        if (!has(format.m_columns[c])) {
            continue;
        }
        const auto& [nIndex, nCount] = keys.at(ColumnKey(format.m_columns[c]));
        if (nCount > 1) {
            strError = "line " + std::to_string(header.m_nLine) + ": the column \"" +
                       format.m_columns[c] + "\" is named twice";
            WipeRecords(records);
            return false;
        }
        bFound[c] = true;
        columns[c] = nIndex;
    }

    for (std::size_t r = 1; r < records.size(); ++r) {
        const SCsvRecord& record = records[r];
        const std::string strLine = "line " + std::to_string(record.m_nLine) + ": ";
        if (record.m_fields.size() != header.m_fields.size()) {
            m_refusals.push_back(strLine + std::to_string(record.m_fields.size()) +
                                 " fields where the header names " +
                                 std::to_string(header.m_fields.size()));
            continue;
        }
        // The columns the import reads, as text.
        std::u16string values[kColumnCount];
        std::string strBadColumns;
        for (int c = 0; c < kRealm; ++c) {
            if (bFound[c] && !FromUtf8(record.m_fields[columns[c]], values[c])) {
                strBadColumns +=
                    std::string(strBadColumns.empty() ? "" : ", ") + format.m_columns[c];
            }
        }
        if (!strBadColumns.empty()) {
            SecureWipe(values[kPassword]);
            SecureWipe(values[kTotp]);
            m_refusals.push_back(strLine + "not valid UTF-8 (column " + strBadColumns + ")");
            continue;
        }
        SRow row;
        row.m_strUrl = std::move(values[kUrl]);
        row.m_strName = m_eFormat == EFormat::Firefox ? HostOf(row.m_strUrl) : values[kName];
        row.m_strUserName = std::move(values[kUserName]);
        row.m_strPassword = std::move(values[kPassword]);
        row.m_strTotp = std::move(values[kTotp]);
        row.m_strNote = std::move(values[kNote]);
        row.m_groupPath = SplitGroupPath(values[kGroup]);
        if (m_eFormat == EFormat::Bitwarden) {
            // A note that carries nothing of a login becomes an item without ID and
            // password. Bitwarden itself writes logins and notes only; cards and
            // identities come from tools that convert other managers' lists to its
            // format, with their data in the custom fields.
            if (EqualsAsciiNoCase(values[kType], "card") ||
                EqualsAsciiNoCase(values[kType], "identity")) {
                std::string strWhy;
                const bool bMade = MakeLabelledRow(row, values[kFields], bAllowUnprotected, strWhy);
                SecureWipe(values[kFields]);
                if (!bMade) {
                    m_refusals.push_back(strLine + strWhy);
                    WipeRow(row);
                    continue;
                }
                m_rows.push_back(std::move(row));
                continue;
            }
            if (EqualsAsciiNoCase(values[kType], "note")) {
                row.m_bLogin = !row.m_strUrl.empty() || !row.m_strUserName.empty() ||
                               !row.m_strPassword.empty() || !row.m_strTotp.empty();
            } else if (!EqualsAsciiNoCase(values[kType], "login")) {
                m_refusals.push_back(strLine + "the type \"" + ToDisplayText(values[kType]) +
                                     "\" is none of login, note, card and identity");
                WipeRow(row);
                continue;
            }
            // A login's custom fields ("name: value" lines) have no place of their own:
            // they follow the notes rather than be lost.
            if (!values[kFields].empty()) {
                row.m_strNote += (row.m_strNote.empty() ? u"" : u"\n\n") + values[kFields];
            }
        }
        row.m_nClasses = SmallestClassFlags(row.m_strPassword);
        row.m_nTotpClasses = SmallestClassFlags(row.m_strTotp);
        if (!bAllowUnprotected && (row.m_nClasses < 0 || row.m_nTotpClasses < 0)) {
            m_refusals.push_back(strLine + (row.m_nClasses < 0
                                                ? NoClassRefusal(row.m_strPassword, "password")
                                                : NoClassRefusal(row.m_strTotp, "TOTP secret")));
            SecureWipe(row.m_strPassword);
            SecureWipe(row.m_strTotp);
            continue;
        }
        m_rows.push_back(std::move(row));
    }
    WipeRecords(records);

    // KeePassXC starts every path with its database's root group ("Root"), which the
    // import's own group stands for. Only a name that every record starts with is taken
    // for it, so that no two groups are ever merged.
    if (m_eFormat == EFormat::KeePassXC && !m_rows.empty()) {
        bool bShared = true;
        for (const SRow& row : m_rows) {
            bShared = bShared && !row.m_groupPath.empty() &&
                      row.m_groupPath[0] == m_rows[0].m_groupPath[0];
        }
        if (bShared) {
            for (SRow& row : m_rows) {
                row.m_groupPath.erase(row.m_groupPath.begin());
            }
        }
    }
    std::set<std::vector<std::u16string>> groups;
    for (const SRow& row : m_rows) {
        for (std::size_t n = 1; n <= row.m_groupPath.size(); ++n) {
            groups.emplace(row.m_groupPath.begin(), row.m_groupPath.begin() + n);
        }
    }
    if (groups.size() + 1 > static_cast<std::size_t>(CPasswordData::kMaxGroupID)) {
        strError = "the file's groups and the import's own group are " +
                   std::to_string(groups.size() + 1) + "; a store holds at most " +
                   std::to_string(CPasswordData::kMaxGroupID) + " groups";
        for (SRow& row : m_rows) {
            WipeRow(row);
        }
        m_rows.clear();
        return false;
    }
    return true;
}
