#pragma once

// The password lists that web browsers export as CSV: a header line naming the columns
// name, url, username, password and optionally note (in any order, with any other
// columns, which are ignored), then one saved password per record. Each record becomes
// an item of one new top-level group: the name, the address from url, field 1 "ID" with
// the user name, field 2 "パスワード" protected with the smallest set of character
// classes that holds the password, and the note as description.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CCipherKey;
class CPasswordData;

class CBrowserCsv {
public:
    CBrowserCsv() = default;
    ~CBrowserCsv(); // wipes the clear passwords
    CBrowserCsv(const CBrowserCsv&) = delete;
    CBrowserCsv& operator=(const CBrowserCsv&) = delete;

    // Reads the CSV text. False with "line L[, column C]: why" in strError when the file
    // as a whole cannot be read: broken quoting, no header, a header without the needed
    // columns. Records that cannot become items are listed by GetRefusals(); a password
    // with a character no class holds is one of them unless bAllowUnprotected, which
    // imports it unprotected instead.
    bool Read(std::string_view text, bool bAllowUnprotected, std::string& strError);
    // "line N: why", one per refused record, in file order.
    const std::vector<std::string>& GetRefusals() const { return m_refusals; }
    std::size_t GetCount() const { return m_rows.size(); }

    // Adds the group named strGroupName at the top level of data and the items into it,
    // in file order, with each password enciphered under key.
    void AddTo(CPasswordData& data, const std::u16string& strGroupName,
               const CCipherKey& key) const;

private:
    struct SRow {
        std::u16string m_strName;
        std::u16string m_strUrl;
        std::u16string m_strUserName;
        std::u16string m_strPassword;
        std::u16string m_strNote;
        int m_nClasses = 0; // -1: no class holds the password; it stays unprotected
    };

    std::vector<SRow> m_rows;
    std::vector<std::string> m_refusals;
};
