// libFuzzer target for the store reader. Any input must read without a crash, an
// undefined operation or an allocation it cannot justify; an input that reads must
// write back to bytes that read again into the same groups and write the same bytes.
// (Items may be renumbered: a level may list items before its groups, the writer
// puts the groups first.)
#include "store/passworddata.h"
#include "store/storearchive.h"
#include "store/storeexception.h"

#include "fuzzcheck.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    CPasswordData data;
    try {
        CStoreArchive ar(pData, nSize);
        data.Serialize(ar);
    } catch (const CStoreException&) {
        return 0; // refused with a reason: fine
    }
    const std::vector<std::uint8_t> first = WriteStore(data);
    CPasswordData again;
    CStoreArchive ar(first.data(), first.size());
    again.Serialize(ar); // must not throw: the writer's output always reads
    if (ar.GetOffset() != first.size() || again.GetGroups() != data.GetGroups() ||
        again.GetItems().size() != data.GetItems().size() || WriteStore(again) != first) {
        std::abort();
    }
    return 0;
}
