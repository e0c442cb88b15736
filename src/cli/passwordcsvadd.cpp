// CPasswordCsv: the items read, into a store.
#include "cli/cliutil.h"
#include "cli/passwordcsv.h"
#include "protect/charset.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"
#include "store/passworddata.h"

#include <map>

namespace {

// Fills one item field from a secret whose class flags Read or MakeLabelledRow has already worked
// out. With negative flags the value stays readable and the protection mark and type keep their
// defaults; zero is a valid set and still protects the field.
void EncipherInto(CPasswordField& field, const std::u16string& strLabel,
                  const std::u16string& strSecret, int nClasses, const CCipherKey& key) {
    field.m_strLabel = strLabel;
    if (nClasses < 0) {
        field.m_strValue = strSecret; // allowed unprotected
        return;
    }
    field.m_bProtected = 1;
    field.m_strType = FormatTypeString(nClasses);
    // Needs the type string set just above: the value is encoded for exactly the type that is
    // stored beside it.
    EncodeProtectedValue(key, field.m_strType, strSecret, field.m_strValue);
}

} // namespace

// Refuses nothing itself, because rows that cannot become items were dropped by Read. The rows are
// only read, so the secrets stay in this object until its destructor or the next Read wipes them.
void CPasswordCsv::AddTo(CPasswordData& data, const std::u16string& strGroupName,
                         const CCipherKey& key, std::vector<std::u16string>* pUnprotected) const {
    CPasswordGroup top;
    top.m_nID = data.GetNewGroupID();
    top.m_nParentID = 0;
    top.m_strName = strGroupName;
    data.AddGroup(top);
    // The group of each path, made at its first use, so groups come in file order.
    std::map<std::vector<std::u16string>, std::int32_t> groupIDs;
    // Walks a path down from the import's own group and makes a group for each prefix not met
    // before. After Web/Mail, the path Web/Shop finds {Web} and adds only Shop below it. The key
    // is the whole prefix, so Web/Mail and Work/Mail remain two groups. An empty path gives the
    // import's own group.
    auto groupOf = [&](const std::vector<std::u16string>& path) {
        std::int32_t nParent = top.m_nID;
        std::vector<std::u16string> prefix;
        for (const std::u16string& strName : path) {
            prefix.push_back(strName);
            auto it = groupIDs.find(prefix);
            if (it == groupIDs.end()) {
                CPasswordGroup group;
                group.m_nID = data.GetNewGroupID();
                group.m_nParentID = nParent;
                group.m_strName = strName;
                data.AddGroup(group);
                it = groupIDs.emplace(prefix, group.m_nID).first;
            }
            nParent = it->second;
        }
        return nParent;
    };
    for (const SRow& row : m_rows) {
        CPasswordItem item;
        item.m_nID = data.GetNewItemID();
        item.m_nGroupID = groupOf(row.m_groupPath);
        // A record without a name is named after its address, or as the tree names a new
        // item when it has neither.
        item.m_strName = row.m_strName;
        if (item.m_strName.empty()) {
            item.m_strName = row.m_strUrl;
        }
        if (item.m_strName.empty()) {
            const std::string strNumber = std::to_string(item.m_nID);
            // Decimal digits are ASCII, so widening them one by one keeps the text: ID 12 gives
            // "Item12".
            item.m_strName = u"Item" + std::u16string(strNumber.begin(), strNumber.end());
        }
        item.m_strAddress = row.m_strUrl;
        item.m_strDescription = row.m_strNote;
        // "group/sub/item: label", for the list of values left unprotected.
        auto noteUnprotected = [&](const std::u16string& strLabel) {
            if (pUnprotected != nullptr) {
                std::vector<std::u16string> path{strGroupName};
                path.insert(path.end(), row.m_groupPath.begin(), row.m_groupPath.end());
                path.push_back(item.m_strName);
                pUnprotected->push_back(JoinPath(path, path.size()) + u": " + strLabel);
            }
        };
        // The order of the tests matters: a card or identity has m_bLogin false as well. One
        // without any labelled value falls through both branches and, like a note, gets no fields.
        if (!row.m_labelled.empty()) {
            for (std::size_t f = 0; f < row.m_labelled.size(); ++f) {
                const SLabelled& labelled = row.m_labelled[f];
                if (!labelled.m_bSecret) {
                    // The index stays in range because MakeLabelledRow keeps at most as many
                    // entries as an item has fields.
                    item.m_fields[f].m_strLabel = labelled.m_strLabel;
                    item.m_fields[f].m_strValue = labelled.m_strValue;
                    continue;
                }
                EncipherInto(item.m_fields[f], labelled.m_strLabel, labelled.m_strValue,
                             labelled.m_nClasses, key);
                if (labelled.m_nClasses < 0) {
                    noteUnprotected(labelled.m_strLabel);
                }
            }
        } else if (row.m_bLogin) {
            item.m_fields[0].m_strLabel = u"ID";
            item.m_fields[0].m_strValue = row.m_strUserName;
            // An empty password is protected too, with no class, so that the value the
            // user gives it later is protected from the start.
            EncipherInto(item.m_fields[1], u"パスワード", row.m_strPassword, row.m_nClasses, key);
            if (row.m_nClasses < 0) {
                noteUnprotected(u"パスワード");
            }
            // Unlike the password, an absent TOTP secret leaves its field untouched, without even
            // a label.
            if (!row.m_strTotp.empty()) {
                EncipherInto(item.m_fields[2], u"TOTP", row.m_strTotp, row.m_nTotpClasses, key);
                if (row.m_nTotpClasses < 0) {
                    noteUnprotected(u"TOTP");
                }
            }
        }
        // Has to come last: the move empties item, whose name noteUnprotected reads by reference.
        data.AddItem(std::move(item));
    }
}
