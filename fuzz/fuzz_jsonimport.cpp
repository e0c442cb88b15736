// libFuzzer target for the JSON import of quillet-cli: the input is the JSON text. Any
// input must read without a crash, an undefined operation or an allocation it cannot
// justify. Checks: a refusal names its line and column (or the group limit); a text that
// reads is a store of at most 1000 groups whose store file reads back into the same
// groups and writes the same bytes again.
#include "cli/storejsonreader.h"
#include "store/passworddata.h"
#include "store/storearchive.h"

#include "fuzzcheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string strText(reinterpret_cast<const char*>(pData), nSize);
    CPasswordData data;
    std::string strError;
    if (!ReadStoreJson(strText, data, strError)) {
        FUZZ_CHECK(strError.rfind("line ", 0) == 0 || strError.rfind("more than 1000", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(data.GetGroups().size() <= static_cast<std::size_t>(CPasswordData::kMaxGroupID));
    const std::vector<std::uint8_t> first = WriteStore(data);
    CPasswordData again;
    CStoreArchive ar(first.data(), first.size());
    again.Serialize(ar); // must not throw: the writer's output always reads
    FUZZ_CHECK(ar.GetOffset() == first.size() && again.GetGroups() == data.GetGroups() &&
               again.GetItems().size() == data.GetItems().size() && WriteStore(again) == first);
    return 0;
}
