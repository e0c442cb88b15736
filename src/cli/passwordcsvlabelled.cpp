// CPasswordCsv: a Bitwarden card or identity as an item of labelled fields.
#include "cli/cliutil.h"
#include "cli/passwordcsv.h"
#include "cli/passwordcsvparts.h"
#include "platform/securewipe.h"
#include "protect/charset.h"
#include "store/passworditem.h"

#include <iterator>

namespace {

// A label folded for comparison: ASCII letters in lower case, without spaces, '_' and '-'
// ("Card Number", "card_number" and "cardNumber" are one).
std::u16string FoldLabel(const std::u16string& strLabel) {
    std::u16string str;
    for (char16_t c : strLabel) {
        if (c == u' ' || c == u'_' || c == u'-' || c == u'\u3000') {
            continue;
        }
        str.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
    return str;
}

// The values that open a card or tell a person's identity, as converters and people label
// them: a card's number, security code and PIN, a person's social security, passport and
// licence numbers.
bool IsSecretLabel(const std::u16string& strLabel) {
    static const std::u16string kSecrets[] = {
        u"number",
        u"cardnumber",
        u"code",
        u"securitycode",
        u"cvv",
        u"cvc",
        u"cvv2",
        u"cvc2",
        u"pin",
        u"ssn",
        u"socialsecuritynumber",
        u"passportnumber",
        u"licensenumber",
        u"licencenumber",
        u"カード番号",
        u"セキュリティコード",
        u"暗証番号",
        u"パスポート番号",
        u"免許証番号",
    };
    const std::u16string strFolded = FoldLabel(strLabel);
    for (const std::u16string& strSecret : kSecrets) {
        if (strFolded == strSecret) {
            return true;
        }
    }
    return false;
}

} // namespace

bool CPasswordCsv::MakeLabelledRow(SRow& row, const std::u16string& strFields,
                                   bool bAllowUnprotected, std::string& strWhy) {
    std::vector<SLabelled> all;
    if (!row.m_strUserName.empty()) {
        all.push_back({u"ID", std::move(row.m_strUserName), false, 0});
    }
    if (!row.m_strPassword.empty()) {
        all.push_back({u"パスワード", row.m_strPassword, true, 0});
    }
    if (!row.m_strTotp.empty()) {
        all.push_back({u"TOTP", row.m_strTotp, true, 0});
    }
    SecureWipe(row.m_strPassword);
    SecureWipe(row.m_strTotp);
    row.m_strPassword.clear();
    row.m_strTotp.clear();
    row.m_strUserName.clear();
    row.m_bLogin = false;
    // Every "name: value" line of the custom fields is a field; other lines are text.
    std::u16string strText;
    std::size_t nStart = 0;
    while (nStart < strFields.size()) {
        std::size_t nEnd = strFields.find(u'\n', nStart);
        if (nEnd == std::u16string::npos) {
            nEnd = strFields.size();
        }
        std::size_t nLineEnd = nEnd;
        if (nLineEnd > nStart && strFields[nLineEnd - 1] == u'\r') {
            --nLineEnd;
        }
        const std::u16string_view line(strFields.data() + nStart, nLineEnd - nStart);
        const std::size_t nColon = line.find(u": ");
        if (nColon != std::u16string_view::npos && nColon > 0) {
            std::u16string strLabel(line.substr(0, nColon));
            const bool bSecret = IsSecretLabel(strLabel);
            all.push_back(
                {std::move(strLabel), std::u16string(line.substr(nColon + 2)), bSecret, 0});
        } else if (!line.empty()) {
            strText += (strText.empty() ? u"" : u"\n") + std::u16string(line);
        }
        nStart = nEnd + 1;
    }

    std::size_t nSecrets = 0;
    for (SLabelled& labelled : all) {
        if (!labelled.m_bSecret) {
            continue;
        }
        ++nSecrets;
        labelled.m_nClasses = SmallestClassFlags(labelled.m_strValue);
        if (labelled.m_nClasses < 0 && !bAllowUnprotected) {
            strWhy = NoClassRefusal(labelled.m_strValue,
                                    "field \"" + ToDisplayText(labelled.m_strLabel) + "\"");
        }
    }
    const std::size_t kFields = std::size(CPasswordItem().m_fields);
    if (nSecrets > kFields) {
        strWhy = std::to_string(nSecrets) + " values to protect, and an item has " +
                 std::to_string(kFields) + " fields";
    }
    if (!strWhy.empty()) {
        for (SLabelled& labelled : all) {
            SecureWipe(labelled.m_strValue);
        }
        SecureWipe(strText);
        return false;
    }
    // The secrets always have a field, so that none ends in the clear description; the
    // other values take the fields left, in file order, and the rest follow the notes.
    std::size_t nPlain = kFields - nSecrets;
    std::u16string strOverflow;
    for (SLabelled& labelled : all) {
        if (labelled.m_bSecret || nPlain > 0) {
            nPlain -= labelled.m_bSecret ? 0 : 1;
            row.m_labelled.push_back(std::move(labelled));
        } else {
            strOverflow += (strOverflow.empty() ? u"" : u"\n") + labelled.m_strLabel + u": " +
                           labelled.m_strValue;
        }
    }
    for (const std::u16string* pText : {&strOverflow, &strText}) {
        if (!pText->empty()) {
            row.m_strNote += (row.m_strNote.empty() ? u"" : u"\n\n") + *pText;
        }
    }
    return true;
}
