/*
 * Turns a browser's CSV export into store items in two steps. Read parses the text, finds the
 * known columns by their header names, and keeps a decoded row for each record it accepts and a
 * message for each one it refuses. AddTo then makes one group and an item per row, so Read has to
 * run first. Between the two steps the passwords stay in m_rows as clear UTF-16, while the parsed
 * CSV fields are overwritten before Read returns.
 */
#include "cli/browsercsv.h"

#include "cli/cliutil.h"
#include "cli/csvreader.h"
#include "platform/securewipe.h"
#include "protect/charset.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passworddata.h"

namespace {

// The order is shared with kColumnNames and with the targets array in Read. kNote has to stay last
// before kColumnCount, because its value 4 is also the number of required columns.
enum EColumn { kName, kUrl, kUserName, kPassword, kNote, kColumnCount };
const char* const kColumnNames[kColumnCount] = {"name", "url", "username", "password", "note"};
constexpr int kRequiredColumns = kNote; // every column before note

// A header cell as a column name: without surrounding spaces, in lower case.
std::string ColumnKey(const std::string& strCell) {
    // A cell of blanks alone gives an empty key, which matches no column. Case is folded for ASCII
    // letters only, so " URL" followed by a tab becomes "url".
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

// Every field is overwritten, not just the password column, because Read also calls this when the
// header has not told it which column that is. Clearing the vector alone would free the memory
// with the text still in it.
void WipeRecords(std::vector<SCsvRecord>& records) {
    for (SCsvRecord& record : records) {
        for (std::string& strField : record.m_fields) {
            SecureWipe(strField);
        }
    }
    records.clear();
}

// The 1-based character of a UTF-16 index (a surrogate pair counts once).
std::size_t CharacterNumber(const std::u16string& str, std::size_t nIndex) {
    std::size_t nNumber = 1;
    // The count starts at 1 and grows for each unit before nIndex, except a low surrogate that
    // completes a pair. With a pair at 0 and 1 and nIndex 2, only unit 0 counts, giving character
    // 2.
    for (std::size_t i = 0; i < nIndex; ++i) {
        if (!(str[i] >= 0xDC00 && str[i] <= 0xDFFF && i > 0 && str[i - 1] >= 0xD800 &&
              str[i - 1] <= 0xDBFF)) {
            ++nNumber;
        }
    }
    return nNumber;
}

} // namespace

CBrowserCsv::~CBrowserCsv() {
    for (SRow& row : m_rows) {
        SecureWipe(row.m_strPassword);
    }
}

bool CBrowserCsv::Read(std::string_view text, bool bAllowUnprotected, std::string& strError) {
    m_rows.clear();
    m_refusals.clear();
    std::vector<SCsvRecord> records;
    if (!ReadCsv(text, records, strError)) {
        WipeRecords(records);
        return false;
    }
    if (records.empty()) {
        strError = "the file is empty; the first line must name the columns name, url, "
                   "username, password (and optionally note)";
        return false;
    }
    const SCsvRecord& header = records[0];
    // columns[c] is the field index of column c and means something only where bFound[c] is set.
    // The header "url,name,username,password" gives columns[kName] = 1 and columns[kUrl] = 0, and
    // leaves bFound[kNote] false.
    std::size_t columns[kColumnCount] = {};
    bool bFound[kColumnCount] = {};
    for (std::size_t i = 0; i < header.m_fields.size(); ++i) {
        const std::string strKey = ColumnKey(header.m_fields[i]);
        for (int c = 0; c < kColumnCount; ++c) {
            if (strKey != kColumnNames[c]) {
                continue;
            }
            if (bFound[c]) {
                strError = "line " + std::to_string(header.m_nLine) + ": the column \"" +
                           kColumnNames[c] + "\" is named twice";
                WipeRecords(records);
                return false;
            }
            bFound[c] = true;
            columns[c] = i;
        }
    }
    std::string strMissing;
    for (int c = 0; c < kRequiredColumns; ++c) {
        if (!bFound[c]) {
            strMissing += std::string(strMissing.empty() ? "" : ", ") + kColumnNames[c];
        }
    }
    if (!strMissing.empty()) {
        strError = "line " + std::to_string(header.m_nLine) + ": the header lacks the column(s) " +
                   strMissing +
                   "; the first line must name the columns name, url, username, password "
                   "(and optionally note)";
        WipeRecords(records);
        return false;
    }

    for (std::size_t r = 1; r < records.size(); ++r) {
        const SCsvRecord& record = records[r];
        const std::string strLine = "line " + std::to_string(record.m_nLine) + ": ";
        // This check has to come before any field is read: the indexes in columns were taken from
        // the header, so an equal field count is what keeps them in range for this record.
        if (record.m_fields.size() != header.m_fields.size()) {
            m_refusals.push_back(strLine + std::to_string(record.m_fields.size()) +
                                 " fields where the header names " +
                                 std::to_string(header.m_fields.size()));
            continue;
        }
        SRow row;
        std::u16string* targets[kColumnCount] = {&row.m_strName, &row.m_strUrl, &row.m_strUserName,
                                                 &row.m_strPassword, &row.m_strNote};
        std::string strBadColumns;
        for (int c = 0; c < kColumnCount; ++c) {
            // The loop goes on after a bad column so that one message names them all. An absent
            // note column is skipped and leaves the row's note empty.
            if (bFound[c] && !FromUtf8(record.m_fields[columns[c]], *targets[c])) {
                strBadColumns += std::string(strBadColumns.empty() ? "" : ", ") + kColumnNames[c];
            }
        }
        if (!strBadColumns.empty()) {
            // The password may already be decoded, wholly or in part, when some column fails, and
            // SRow does not wipe itself.
            SecureWipe(row.m_strPassword);
            m_refusals.push_back(strLine + "not valid UTF-8 (column " + strBadColumns + ")");
            continue;
        }
        row.m_nClasses = SmallestClassFlags(row.m_strPassword);
        if (row.m_nClasses < 0 && !bAllowUnprotected) {
            std::size_t nAt = 0;
            // The loop has no end check of its own: it relies on a negative m_nClasses meaning
            // that some code unit lies above 0xFF.
            while (row.m_strPassword[nAt] <= 0xFF) {
                ++nAt;
            }
            // The position only: the character is part of the secret.
            m_refusals.push_back(strLine + "character " +
                                 std::to_string(CharacterNumber(row.m_strPassword, nAt)) +
                                 " of the password is in no character class (only U+0000 "
                                 "to U+00FF can be protected); --allow-unprotected imports "
                                 "it unprotected");
            SecureWipe(row.m_strPassword);
            continue;
        }
        m_rows.push_back(std::move(row));
    }
    // Refused records do not make Read fail. It returns true even when no row was kept, so a
    // caller learns of them from GetRefusals() and GetCount().
    WipeRecords(records);
    return true;
}

void CBrowserCsv::AddTo(CPasswordData& data, const std::u16string& strGroupName,
                        const CCipherKey& key) const {
    CPasswordGroup group;
    // The ID is taken before the group is added, and the items below refer to it. No group of the
    // same name is looked for, so a second call asks for another one.
    group.m_nID = data.GetNewGroupID();
    group.m_nParentID = 0;
    group.m_strName = strGroupName;
    data.AddGroup(group);
    for (const SRow& row : m_rows) {
        CPasswordItem item;
        item.m_nID = data.GetNewItemID();
        item.m_nGroupID = group.m_nID;
        // A record without a name is named after its address, or as the tree names a new
        // item when it has neither.
        item.m_strName = row.m_strName;
        if (item.m_strName.empty()) {
            item.m_strName = row.m_strUrl;
        }
        if (item.m_strName.empty()) {
            // The digits are ASCII, so copying them char by char into UTF-16 is exact: ID 12 gives
            // "Item12".
            const std::string strNumber = std::to_string(item.m_nID);
            item.m_strName = u"Item" + std::u16string(strNumber.begin(), strNumber.end());
        }
        item.m_strAddress = row.m_strUrl;
        item.m_strDescription = row.m_strNote;
        item.m_fields[0].m_strLabel = u"ID";
        item.m_fields[0].m_strValue = row.m_strUserName;
        CPasswordField& password = item.m_fields[1];
        password.m_strLabel = u"パスワード";
        if (row.m_nClasses < 0) {
            password.m_strValue = row.m_strPassword; // allowed unprotected
        } else {
            // An empty password is protected too, with no class, so that the value the user
            // gives it later is protected from the start.
            password.m_bProtected = 1;
            // The type string has to be set first, because the encoding on the next line takes it
            // as an input.
            password.m_strType = FormatTypeString(row.m_nClasses);
            EncodeProtectedValue(key, password.m_strType, row.m_strPassword, password.m_strValue);
        }
        data.AddItem(std::move(item));
    }
}
