// libFuzzer target for a sealed store as Quillet and quillet-cli open it: found sealed by
// its first bytes, then opened with a master key. Sealed files that reach past the first
// chunk need a valid stream under a known key, which mutation alone never finds; so the
// target seals the input's bytes itself (with small derivation limits) and then damages
// the sealed file as the input says.
//
// Input: [0] bit 0: open with a wrong master key; bit 1: the rest is the sealed file as
//            it is (nothing sealed here: headers, limits and layouts as found)
//        [1..3] plain bytes added after the store's (little-endian, modulo 200,000), so
//            that the file has several chunks
//        [4] the number of edits (modulo 9), then 5 bytes each:
//            offset (3 bytes, modulo the sealed size), operation, value
//            operation % 3: 0 XOR the byte with the value, 1 cut the file there,
//            2 insert the value there
//        then the plain store's bytes.
// Opened with the right key and no edit, the store must come out as reading the plain
// bytes from memory gives it (the same records, or the same failure at the same offset).
// A wrong key never opens; nor does an edit that changed the file.
#include "seal/sealedheader.h"
#include "seal/sealedwriter.h"
#include "seal/sealkey.h"
#include "store/passwordfile.h"
#include "store/storearchive.h"
#include "store/storeexception.h"

#include "fuzzcheck.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::u16string_view kRightKey = u"correct horse \xD83D\xDE00";
constexpr std::u16string_view kWrongKey = u"correct horse \xD83D\xDE01";

CSealParams SmallParams() {
    CSealParams params;
    params.m_nOpsLimit = 1;
    params.m_nMemLimit = CSealParams::kMinMemLimit;
    for (std::size_t i = 0; i < params.m_salt.size(); ++i) {
        params.m_salt[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    return params;
}

const CSealKey& RightKey() {
    static const std::unique_ptr<CSealKey> key = CSealKey::Derive(kRightKey, SmallParams());
    FUZZ_CHECK(key != nullptr);
    return *key;
}

int MemFd() {
    static const int fd = ::memfd_create("fuzz-sealed", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    return fd;
}

void PutFile(const std::vector<std::uint8_t>& bytes) {
    const int fd = MemFd();
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    std::size_t nAt = 0;
    while (nAt < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + nAt, bytes.size() - nAt, static_cast<off_t>(nAt));
        FUZZ_CHECK(n > 0);
        nAt += static_cast<std::size_t>(n);
    }
}

std::uint32_t Le24(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
}

// The store bytes again, as written from what was read: equal for equal data sets.
std::vector<std::uint8_t> Rewritten(CPasswordData& data) {
    return WriteStore(data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 5) {
        return 0;
    }
    const bool bWrongKey = (pData[0] & 1) != 0;
    const bool bRaw = (pData[0] & 2) != 0;
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> plain;
    bool bEdited = false;
    if (bRaw) {
        file.assign(pData + 1, pData + nSize);
        // The derivation's cost is the file's to choose within the read limits; keep the
        // fuzzer to cheap ones (the check of the limits themselves still runs on all).
        CSealedHeader header;
        if (file.size() >= CSealedHeader::kSize &&
            header.Parse(file.data()) == CSealedHeader::EParse::Ok &&
            (header.m_params.m_nMemLimit > 65536 || header.m_params.m_nOpsLimit > 2)) {
            return 0;
        }
        bEdited = true; // nothing is known of it
    } else {
        const std::size_t nFiller = Le24(pData + 1) % 200000;
        const std::size_t nEdits = pData[4] % 9;
        std::size_t nAt = 5;
        if (nSize < nAt + nEdits * 5) {
            return 0;
        }
        const std::uint8_t* pEdits = pData + nAt;
        nAt += nEdits * 5;
        plain.assign(pData + nAt, pData + nSize);
        for (std::size_t i = 0; i < nFiller; ++i) {
            plain.push_back(static_cast<std::uint8_t>(i * 131 + (i >> 8)));
        }
        if (plain.empty()) {
            plain.push_back(0);
        }
        file = CSealedWriter::Seal(RightKey(), plain);
        FUZZ_CHECK(file.size() == CSealedHeader::SealedSizeOf(plain.size()));
        const std::vector<std::uint8_t> sealed = file;
        for (std::size_t e = 0; e < nEdits; ++e) {
            const std::uint8_t* p = pEdits + e * 5;
            if (file.empty()) {
                break;
            }
            const std::size_t nOffset = Le24(p) % file.size();
            switch (p[3] % 3) {
            case 0:
                file[nOffset] ^= p[4];
                break;
            case 1:
                file.resize(nOffset);
                break;
            default:
                file.insert(file.begin() + static_cast<std::ptrdiff_t>(nOffset), p[4]);
                break;
            }
        }
        bEdited = file != sealed;
    }
    PutFile(file);

    CPasswordFile store(CPasswordFile::EAccess::ReadOnly);
    store.m_strPath = "/proc/self/fd/" + std::to_string(MemFd());
    const bool bLoaded = store.LoadExisting();
    if (!CSealedHeader::IsSealed(file.data(), file.size())) {
        FUZZ_CHECK(!store.IsKeyNeeded());
        return 0; // a plain store: fuzz_storefile's
    }
    FUZZ_CHECK(!bLoaded && store.IsKeyNeeded());
    const CPasswordFile::EOpen eOpen =
        store.OpenSealed(CSealKey::Derive(bWrongKey ? kWrongKey : kRightKey, SmallParams()));
    FUZZ_CHECK(!store.IsKeyNeeded() || eOpen != CPasswordFile::EOpen::Failed ||
               store.GetLastFailure().IsFailure());
    if (eOpen == CPasswordFile::EOpen::WrongKey) {
        FUZZ_CHECK(bWrongKey || bEdited);
        FUZZ_CHECK(store.IsKeyNeeded() && !store.IsSealed());
        return 0;
    }
    if (bWrongKey) {
        // Only a file found damaged before its first chunk was tried fails otherwise.
        FUZZ_CHECK(eOpen == CPasswordFile::EOpen::Failed);
    }
    if (bEdited) {
        if (eOpen == CPasswordFile::EOpen::Failed) {
            FUZZ_CHECK(store.GetLastFailure().IsFailure() && store.IsLoadFailed());
            FUZZ_CHECK(!store.Save()); // never saved over
        }
        return 0;
    }
    // The sealed file as written, under its key: what the plain bytes read from memory give.
    CPasswordData expected;
    expected.AllowGroupsBeyondLimit();
    CStoreFailure expectedFailure;
    try {
        CStoreArchive ar(plain.data(), plain.size());
        expected.Serialize(ar);
    } catch (const CStoreException& e) {
        expectedFailure = e.m_failure;
    }
    if (expectedFailure.IsFailure()) {
        FUZZ_CHECK(eOpen == CPasswordFile::EOpen::Failed);
        const CStoreFailure& got = store.GetLastFailure();
        FUZZ_CHECK(got.m_eKind == expectedFailure.m_eKind &&
                   got.m_nOffset == expectedFailure.m_nOffset);
        return 0;
    }
    FUZZ_CHECK(eOpen == CPasswordFile::EOpen::Opened && store.IsSealed());
    FUZZ_CHECK(Rewritten(store.m_data) == Rewritten(expected));
    return 0;
}
