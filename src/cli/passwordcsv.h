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
//   optionally login_totp and fields; the folder ("Work/Mail") becomes groups. A card or
//   an identity carries its data in the custom fields ("name: value" lines): each becomes
//   a labelled field of its own item, the values that identify a card or a person
//   protected.
// Each record becomes an item below one new top-level group: the name, the address, field
// 1 "ID" with the user name, field 2 "パスワード" protected with the smallest set of
// character classes that holds the password, field 3 "TOTP" protected the same way when
// there is a TOTP secret, and the notes as description. The text is UTF-8, UTF-16 or code
// page 932 (csvencoding.h).
#include "cli/csvencoding.h"

#include <cstddef>
#include <optional>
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
    // The bytes are decoded as eEncoding says first; a text in no encoding taken is
    // refused as a whole.
    bool Read(std::string_view bytes, ECsvEncodingChoice eEncoding, bool bAllowUnprotected,
              std::string& strError);
    EFormat GetFormat() const { return m_eFormat; }
    // The encoding the last Read took the bytes in; nothing when they were in none taken.
    std::optional<ECsvEncoding> GetEncoding() const { return m_encoding; }
    // "line N: why", one per refused record, in file order.
    const std::vector<std::string>& GetRefusals() const { return m_refusals; }
    std::size_t GetCount() const { return m_rows.size(); }

    // Adds the group named strGroupName at the top level of data, the file's groups below
    // it and the items into them, in file order, with each secret enciphered under key.
    // Every value that should have been protected and was allowed unprotected goes into
    // pUnprotected (when given) as "group/item: label", in show's path spelling.
    void AddTo(CPasswordData& data, const std::u16string& strGroupName, const CCipherKey& key,
               std::vector<std::u16string>* pUnprotected = nullptr) const;

    // The host of an address ("https://user@mail.example.jp:443/x" gives "mail.example.jp"),
    // empty when it has none.
    static std::u16string HostOf(const std::u16string& strUrl);

private:
    // One field of an item beyond a login's: a card's or an identity's.
    struct SLabelled {
        std::u16string m_strLabel;
        std::u16string m_strValue;
        bool m_bSecret = false; // to be protected
        int m_nClasses = 0;     // of a secret; -1: no class holds it, it stays unprotected
    };
    struct SRow {
        std::vector<std::u16string> m_groupPath; // below the import's own group
        std::u16string m_strName;
        std::u16string m_strUrl;
        std::u16string m_strUserName;
        std::u16string m_strPassword;
        std::u16string m_strTotp;
        std::u16string m_strNote;
        bool m_bLogin = true;              // false: a note, with no ID nor password field
        int m_nClasses = 0;                // -1: no class holds the password; it stays unprotected
        int m_nTotpClasses = 0;            // the same for the TOTP secret
        std::vector<SLabelled> m_labelled; // a card's or an identity's fields, in place
                                           // of ID, password and TOTP
    };

    // A Bitwarden card or identity: its ID, password and TOTP (when it has them) and its
    // custom fields become labelled fields, at most five; the secrets are placed first,
    // what does not fit follows the notes. False with why in strWhy when it cannot become
    // an item: more than five secrets, or one that no class holds (unless allowed).
    static bool MakeLabelledRow(SRow& row, const std::u16string& strFields, bool bAllowUnprotected,
                                std::string& strWhy);
    static void WipeRow(SRow& row);

    EFormat m_eFormat = EFormat::Browser;
    std::optional<ECsvEncoding> m_encoding;
    std::vector<SRow> m_rows;
    std::vector<std::string> m_refusals;
};
