// libFuzzer target for the item paths of quillet-cli show: the input is the path as given
// on the command line (bytes, meant as UTF-8), resolved against a small store whose names
// hold the separator, the escape character, empty names, repeated names and characters
// beyond the first plane. Checks: valid UTF-8 converts back to the same bytes; a path
// that splits is spelled again exactly from its names; resolving finds exactly the items
// whose names from the top level down are the path's names, in store order.
#include "cli/cliutil.h"
#include "store/passworddata.h"

#include "fuzzcheck.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Top level: groups "a", "a" (twice), "a/b", "\", "" and "日本𝄞"; items below them and at
// the top, several with the same name.
const CPasswordData& Store() {
    static const CPasswordData data = [] {
        CPasswordData d;
        auto group = [&d](std::int32_t nParent, const std::u16string& strName) {
            CPasswordGroup g;
            g.m_nID = d.GetNewGroupID();
            g.m_nParentID = nParent;
            g.m_strName = strName;
            d.AddGroup(g);
            return g.m_nID;
        };
        auto item = [&d](std::int32_t nGroup, const std::u16string& strName) {
            CPasswordItem i;
            i.m_nID = d.GetNewItemID();
            i.m_nGroupID = nGroup;
            i.m_strName = strName;
            d.AddItem(i);
        };
        const std::int32_t a1 = group(0, u"a");
        const std::int32_t a2 = group(0, u"a");
        const std::int32_t ab = group(0, u"a/b");
        const std::int32_t bs = group(0, u"\\");
        const std::int32_t empty = group(0, u"");
        const std::int32_t wide = group(0, u"日本\U0001D11E");
        const std::int32_t a1b = group(a1, u"b");
        const std::int32_t a2b = group(a2, u"b");
        group(a1b, u"");
        item(0, u"x");
        item(0, u"a");
        item(a1, u"x");
        item(a2, u"x");
        item(a1b, u"y");
        item(a2b, u"y");
        item(a2b, u"");
        item(ab, u"x/\\");
        item(bs, u"\\");
        item(empty, u"");
        item(empty, u"x");
        item(wide, u"\U0001D11E");
        item(0, u"");
        return d;
    }();
    return data;
}

// The names from the top level down to a record with parent nParent, or false when the
// chain does not reach the top level.
bool NamesFromTop(const CPasswordData& data, std::int32_t nParent,
                  std::vector<std::u16string>& names) {
    names.clear();
    for (int nDepth = 0; nParent != 0; ++nDepth) {
        const CPasswordGroup group = data.FindGroup(nParent);
        if (group.m_nID != nParent || nDepth > CPasswordData::kMaxGroupID) {
            return false;
        }
        names.insert(names.begin(), group.m_strName);
        nParent = group.m_nParentID;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string strPath(reinterpret_cast<const char*>(pData), nSize);

    std::u16string strPath16;
    const bool bUtf8 = FromUtf8(strPath, strPath16);
    FUZZ_CHECK(!bUtf8 || ToUtf8(strPath16) == strPath);
    std::vector<std::u16string> parts;
    const bool bSplit = bUtf8 && SplitPath(strPath16, parts);
    if (bSplit) {
        FUZZ_CHECK(!parts.empty() && JoinPath(parts, parts.size()) == strPath16);
        std::vector<std::u16string> again;
        FUZZ_CHECK(SplitPath(JoinPath(parts, parts.size()), again) && again == parts);
    }

    const CPasswordData& data = Store();
    std::vector<CPasswordItem> items;
    std::ostringstream err;
    const bool bFound = ResolvePath(data, strPath, items, err);
    FUZZ_CHECK(bFound == err.str().empty());
    FUZZ_CHECK(!bFound || (bSplit && !items.empty()));
    if (!bSplit) {
        return 0;
    }
    // Exactly the items whose names from the top are the path's names, in store order.
    std::vector<CPasswordItem> expected;
    std::vector<std::u16string> names;
    for (const CItemView& item : data.GetItems()) {
        if (NamesFromTop(data, item.m_nGroupID, names)) {
            names.emplace_back(item.m_strName);
            if (names == parts) {
                expected.push_back(item.ToItem());
            }
        }
    }
    FUZZ_CHECK(bFound ? items == expected : expected.empty());
    return 0;
}
