#pragma once

// The password lists that web browsers and password managers export as CSV. The header
// line's columns (any order, any case, other columns ignored) decide the format:
// - a browser's (Chrome, Edge, ...): name, url, username, password, optionally note;
// - Firefox's: url, username, password, httpRealm, formActionOrigin, guid (and its time
//   columns); the item is named after the address's host;
// - KeePassXC's: Group, Title, Username, Password, URL, Notes, optionally TOTP; the group
//   path ("Root/Web/Mail") becomes groups, without the database's root group that starts
//   every path;
// - Bitwarden's: folder, type, name, notes, login_uri, login_username, login_password,
//   optionally login_totp and fields; the folder ("Work/Mail") becomes groups.
// Each record becomes an item below one new top-level group: the name, the address, field
// 1 "ID" with the user name, field 2 "パスワード" protected with the smallest set of
// character classes that holds the password, field 3 "TOTP" protected the same way when
// there is a TOTP secret, and the notes as description.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CCipherKey;
class CPasswordData;

class CPasswordCsv {
public:
    enum class EFormat { Browser, Firefox, KeePassXC, Bitwarden };

    CPasswordCsv() = default;
    ~CPasswordCsv(); // wipes the clear passwords
    CPasswordCsv(const CPasswordCsv&) = delete;
    CPasswordCsv& operator=(const CPasswordCsv&) = delete;

    // Reads the CSV text. False with "line L[, column C]: why" in strError when the file
    // as a whole cannot be read: broken quoting, no header, a header of no format taken,
    // more groups than a store holds. Records that cannot become items are listed by
    // GetRefusals(); a password or TOTP secret with a character no class holds is one of
    // them unless bAllowUnprotected, which imports it unprotected instead.
    bool Read(std::string_view text, bool bAllowUnprotected, std::string& strError);
    EFormat GetFormat() const { return m_eFormat; }
    // "line N: why", one per refused record, in file order.
    const std::vector<std::string>& GetRefusals() const { return m_refusals; }
    std::size_t GetCount() const { return m_rows.size(); }

    // Adds the group named strGroupName at the top level of data, the file's groups below
    // it and the items into them, in file order, with each secret enciphered under key.
    void AddTo(CPasswordData& data, const std::u16string& strGroupName,
               const CCipherKey& key) const;

    // The host of an address ("https://user@mail.example.jp:443/x" gives "mail.example.jp"),
    // empty when it has none.
    static std::u16string HostOf(const std::u16string& strUrl);

private:
    struct SRow {
        std::vector<std::u16string> m_groupPath; // below the import's own group
        std::u16string m_strName;
        std::u16string m_strUrl;
        std::u16string m_strUserName;
        std::u16string m_strPassword;
        std::u16string m_strTotp;
        std::u16string m_strNote;
        bool m_bLogin = true;   // false: a note, with no ID nor password field
        int m_nClasses = 0;     // -1: no class holds the password; it stays unprotected
        int m_nTotpClasses = 0; // the same for the TOTP secret
    };

    EFormat m_eFormat = EFormat::Browser;
    std::vector<SRow> m_rows;
    std::vector<std::string> m_refusals;
};
