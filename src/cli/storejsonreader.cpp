/*
 * Reads a whole store from JSON text into a CPasswordData by recursive descent, adding groups and
 * items while the text is still being parsed. The reader's position is the state that the
 * builder's methods share, and each of them consumes one JSON value. Objects go through CMembers,
 * which turns a member name into an index for a switch, so members may come in any order but must
 * all appear exactly once. Errors travel as CJsonError up to ReadStoreJson, which turns them into
 * a message; what was added before the error stays in the data.
 */
#include "cli/storejsonreader.h"

#include "cli/cliutil.h"
#include "cli/jsonreader.h"
#include "store/passworddata.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

constexpr std::int64_t kMinInt32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

// Which members of an object have been read, to refuse a missing or repeated one.
class CMembers {
public:
    CMembers(CJsonReader& reader, const char* pszObject, std::initializer_list<const char*> names)
        : m_reader(reader), m_pszObject(pszObject), m_names(names), m_seen(m_names.size(), false) {}

    // The index of a member name among the expected ones; raises for an unknown or
    // repeated one at the member's name.
    std::size_t Take(const std::u16string& strName) {
        // The index returned is the position in the list given to the constructor, and the
        // callers' switch cases rely on it: "groups" is 1 in the store's list but 2 in a group's.
        // Changing a list means changing its switch too.
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            if (IsName(strName, m_names[i])) {
                if (m_seen[i]) {
                    m_reader.FailAtMemberName(std::string("\"") + m_names[i] +
                                              "\" appears twice in " + m_pszObject);
                }
                m_seen[i] = true;
                return i;
            }
        }
        // This call has to raise, since no index is left to return after it.
        m_reader.FailAtMemberName("unknown member \"" + ToDisplayText(strName) + "\" in " +
                                  m_pszObject + Expected());
    }
    // At the object's end: raises unless every member was there. nLine and nColumn: where
    // the object starts.
    void CheckComplete(std::size_t nLine, std::size_t nColumn) const {
        // Names the first missing member in list order, not text order: a header holding only
        // "created" is reported as lacking "value".
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            if (!m_seen[i]) {
                throw CJsonError(nLine, nColumn,
                                 std::string(m_pszObject) + " lacks \"" + m_names[i] + "\"");
            }
        }
    }

private:
    // Compared without a copy: this runs for every member of every field.
    static bool IsName(const std::u16string& strName, const char* pszName) {
        // The length is tested before each character is read, so a shorter name ends the loop
        // early, and the final test refuses a longer one: "names" matches all four letters of
        // "name" but has size 5. The expected names must be ASCII, as each char is widened on its
        // own.
        std::size_t i = 0;
        for (; pszName[i] != '\0'; ++i) {
            if (i == strName.size() || strName[i] != static_cast<char16_t>(pszName[i])) {
                return false;
            }
        }
        return i == strName.size();
    }
    std::string Expected() const {
        std::string str = " (expected";
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            str += std::string(i == 0 ? " \"" : ", \"") + m_names[i] + "\"";
        }
        return str + ")";
    }

    CJsonReader& m_reader;
    const char* m_pszObject;
    // Must stay declared before m_seen: members are initialized in declaration order, and the
    // constructor sizes m_seen from this vector.
    std::vector<const char*> m_names;
    std::vector<bool> m_seen;
};

// Holds references only, so the reader and the data must outlive it. A nested group re-enters
// ReadGroups and ReadItems with its own ID, while the top level passes 0 as the parent.
class CStoreJsonBuilder {
public:
    CStoreJsonBuilder(CJsonReader& reader, CPasswordData& data) : m_reader(reader), m_data(data) {}

    void ReadStore() {
        // Taken before BeginObject moves the reader on, so that a missing member, noticed only at
        // the closing brace, is reported where the object starts. The other object readers do the
        // same.
        const std::size_t nLine = m_reader.GetLine();
        const std::size_t nColumn = m_reader.GetColumn();
        m_reader.BeginObject(
            "expected a store: an object with \"header\", \"groups\" and \"items\"");
        CMembers members(m_reader, "the store", {"header", "groups", "items"});
        std::u16string strName;
        while (m_reader.NextMember(strName)) {
            switch (members.Take(strName)) {
            case 0:
                ReadHeader();
                break;
            case 1:
                ReadGroups(0);
                break;
            default:
                ReadItems(0);
                break;
            }
        }
        members.CheckComplete(nLine, nColumn);
        m_reader.ExpectEnd();
    }

private:
    void ReadHeader() {
        const std::size_t nLine = m_reader.GetLine();
        const std::size_t nColumn = m_reader.GetColumn();
        m_reader.BeginObject("\"header\" must be an object");
        CMembers members(m_reader, "the header", {"value", "reserved", "created"});
        std::u16string strName;
        while (m_reader.NextMember(strName)) {
            switch (members.Take(strName)) {
            case 0:
                m_data.m_nHeaderValue = ReadInt32("\"value\"");
                break;
            case 1:
                m_data.m_nReserved = ReadInt32("\"reserved\"");
                break;
            default:
                // The limits are those of the 64-bit type itself, so negative times, before 1970,
                // are accepted too.
                m_data.m_tCreated =
                    m_reader.ReadInteger("\"created\" must be an integer (seconds since 1970)",
                                         std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max());
                break;
            }
        }
        members.CheckComplete(nLine, nColumn);
    }

    std::int32_t ReadInt32(const std::string& strWhat) {
        const std::string strMessage =
            strWhat + " must be an integer from -2147483648 to 2147483647";
        // The limits passed along make the narrowing cast lossless: 2147483648 is an error and
        // does not wrap to a negative number.
        return static_cast<std::int32_t>(
            m_reader.ReadInteger(strMessage.c_str(), kMinInt32, kMaxInt32));
    }

    void ReadGroups(std::int32_t nParentID) {
        m_reader.BeginArray("\"groups\" must be an array of groups");
        while (m_reader.NextElement()) {
            ReadGroup(nParentID);
        }
    }

    void ReadItems(std::int32_t nGroupID) {
        m_reader.BeginArray("\"items\" must be an array of items");
        while (m_reader.NextElement()) {
            ReadItem(nGroupID);
        }
    }

    // A group is added before its level is read, as a load of the store file adds it, so
    // the ids and the list order come out as a load of the written store gives them.
    void ReadGroup(std::int32_t nParentID) {
        const std::size_t nLine = m_reader.GetLine();
        const std::size_t nColumn = m_reader.GetColumn();
        m_reader.BeginObject("a group must be an object");
        CPasswordGroup group;
        group.m_nID = m_data.GetNewGroupID();
        group.m_nParentID = nParentID;
        // Also bounds the nesting, and with it the depth of this reader's recursion.
        if (group.m_nID > CPasswordData::kMaxGroupID || !m_data.AddGroup(group)) {
            throw CJsonError(nLine, nColumn,
                             "more than 1000 groups: a store holds at most 1000 groups");
        }
        // From here on, group is a local copy of what the data already holds under this ID; the
        // name and description gathered in it reach the data only through UpdateGroup.
        CMembers members(m_reader, "a group", {"name", "description", "groups", "items"});
        std::u16string strName;
        while (m_reader.NextMember(strName)) {
            switch (members.Take(strName)) {
            case 0:
                group.m_strName = m_reader.ReadString("\"name\" must be a string");
                break;
            case 1:
                group.m_strDescription = m_reader.ReadString("\"description\" must be a string");
                break;
            case 2:
                // The ID is usable already, so subgroups and items can be attached even when
                // "name" follows them in the text.
                ReadGroups(group.m_nID);
                break;
            default:
                ReadItems(group.m_nID);
                break;
            }
        }
        members.CheckComplete(nLine, nColumn);
        // Until this call the stored group has an empty name and description. The ID and parent
        // are the ones it was added with, so its place in the tree does not change.
        m_data.UpdateGroup(group.m_nID, group);
    }

    void ReadItem(std::int32_t nGroupID) {
        const std::size_t nLine = m_reader.GetLine();
        const std::size_t nColumn = m_reader.GetColumn();
        m_reader.BeginObject("an item must be an object");
        CPasswordItem item;
        CMembers members(m_reader, "an item",
                         {"name", "description", "reserved", "address", "fields"});
        std::u16string strName;
        while (m_reader.NextMember(strName)) {
            switch (members.Take(strName)) {
            case 0:
                item.m_strName = m_reader.ReadString("\"name\" must be a string");
                break;
            case 1:
                item.m_strDescription = m_reader.ReadString("\"description\" must be a string");
                break;
            case 2:
                item.m_nReserved = ReadInt32("\"reserved\"");
                break;
            case 3:
                item.m_strAddress = m_reader.ReadString("\"address\" must be a string");
                break;
            default:
                ReadFields(item);
                break;
            }
        }
        members.CheckComplete(nLine, nColumn);
        // An item draws its ID only once it is complete, unlike a group, because nothing inside it
        // refers to that ID. An incomplete item therefore never reaches the data.
        item.m_nID = m_data.GetNewItemID();
        item.m_nGroupID = nGroupID;
        m_data.AddItem(std::move(item));
    }

    void ReadFields(CPasswordItem& item) {
        const std::size_t nLine = m_reader.GetLine();
        const std::size_t nColumn = m_reader.GetColumn();
        m_reader.BeginArray("\"fields\" must be an array of five fields");
        std::size_t nCount = 0;
        while (m_reader.NextElement()) {
            // Tested before the element is read, which keeps the index below in range and places
            // the error at the surplus field itself.
            if (nCount == item.m_fields.size()) {
                m_reader.FailHere("an item has five fields; this is a sixth");
            }
            ReadField(item.m_fields[nCount++]);
        }
        // Too few fields show only at the end of the array, so the error points back to where the
        // list starts; an empty array is refused here as well, with a count of 0.
        if (nCount != item.m_fields.size()) {
            throw CJsonError(nLine, nColumn,
                             "an item has five fields; this list has " + std::to_string(nCount));
        }
    }

    // Stores the four members as the text gives them: a protected value is taken in its encoded
    // form, and nothing here decodes it or compares it with the type.
    void ReadField(CPasswordField& field) {
        const std::size_t nLine = m_reader.GetLine();
        const std::size_t nColumn = m_reader.GetColumn();
        m_reader.BeginObject("a field must be an object");
        CMembers members(m_reader, "a field", {"label", "protected", "value", "type"});
        std::u16string strName;
        while (m_reader.NextMember(strName)) {
            switch (members.Take(strName)) {
            case 0:
                field.m_strLabel = m_reader.ReadString("\"label\" must be a string");
                break;
            case 1:
                // A number and not a JSON boolean: the full 32-bit range is accepted and kept as
                // it is.
                field.m_bProtected = ReadInt32("\"protected\"");
                break;
            case 2:
                field.m_strValue = m_reader.ReadString("\"value\" must be a string");
                break;
            default:
                field.m_strType = m_reader.ReadString("\"type\" must be a string");
                break;
            }
        }
        members.CheckComplete(nLine, nColumn);
    }

    CJsonReader& m_reader;
    CPasswordData& m_data;
};

} // namespace

// On false, strError says what went wrong and data may hold part of the store, so callers should
// use data only after true. Nothing is cleared beforehand: groups and items are added to whatever
// data already contains. Exceptions other than CJsonError pass through to the caller.
bool ReadStoreJson(std::string_view text, CPasswordData& data, std::string& strError) {
    CJsonReader reader(text);
    try {
        CStoreJsonBuilder(reader, data).ReadStore();
    } catch (const CJsonError& e) {
        strError = e.Describe();
        return false;
    }
    return true;
}
