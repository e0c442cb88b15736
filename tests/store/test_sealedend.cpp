// A sealed store whose records end early in its stream: the chunks after the records must
// authenticate and the stream must end in its final chunk all the same. A file cut at a
// chunk's end (its final chunk gone) or damaged past the records is refused, though every
// record it holds reads whole.
#include "sealedtesthelpers.h"
#include "storetesthelpers.h"

#include "seal/sealedheader.h"
#include "seal/sealedwriter.h"
#include "store/passwordfile.h"

#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using EOpen = CPasswordFile::EOpen;

constexpr std::u16string_view kKey = u"stream end key";

TEST(SealedStoreEnd, StreamPastTheRecordsMustEndInItsFinalChunk) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    AddItem(data, AddGroup(data, u"G"), u"only item");
    Bytes plain = WriteToBytes(data);
    ASSERT_LT(plain.size(), CSealedHeader::kPieceSize);
    // The records take a part of the first chunk; what follows them fills two more.
    plain.resize(2 * CSealedHeader::kPieceSize + 5000, 0x5A);
    const std::unique_ptr<CSealKey> key = CSealKey::Derive(kKey, CheapSealParams());
    ASSERT_NE(key, nullptr);
    const Bytes sealed = CSealedWriter::Seal(*key, plain);
    const std::size_t nChunk = CSealedHeader::kFullChunkSize;
    const std::size_t nSecond = CSealedHeader::kSize + nChunk;
    const std::size_t nThird = nSecond + nChunk;
    ASSERT_EQ(sealed.size(), nThird + 5000 + CSealedHeader::kChunkOverhead);

    const struct {
        const char* pszWhat;
        std::function<Bytes(Bytes)> change;
        bool bOpens;
    } cases[] = {
        {"whole", [](Bytes b) { return b; }, true},
        {"cut after the second chunk",
         [&](Bytes b) {
             b.resize(nThird);
             return b;
         },
         false},
        {"cut after the first chunk",
         [&](Bytes b) {
             b.resize(nSecond);
             return b;
         },
         false},
        {"a flipped byte in the second chunk",
         [&](Bytes b) {
             b[nSecond + 100] ^= 1;
             return b;
         },
         false},
        {"a flipped byte in the final chunk",
         [&](Bytes b) {
             b[nThird + 100] ^= 1;
             return b;
         },
         false},
        {"the final chunk in the second's place",
         [&](Bytes b) {
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(nSecond),
                     b.begin() + static_cast<std::ptrdiff_t>(nThird));
             return b;
         },
         false},
    };
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const Bytes file = c.change(sealed);
        WriteFile(path, file);
        CPasswordFile store;
        store.m_strPath = path.string();
        ASSERT_FALSE(store.LoadExisting());
        ASSERT_TRUE(store.IsKeyNeeded());
        const EOpen eOpen = store.OpenSealed(kKey);
        if (c.bOpens) {
            ASSERT_EQ(eOpen, EOpen::Opened) << store.GetLastFailure().Describe();
            EXPECT_EQ(store.m_data.GetItems().size(), 1u);
            continue;
        }
        EXPECT_EQ(eOpen, EOpen::Failed) << "opened with its records alone";
        EXPECT_NE(store.GetLastFailure().m_eKind, CStoreFailure::EKind::None);
        EXPECT_TRUE(store.IsLoadFailed());
        EXPECT_FALSE(store.Save()) << "saved over";
        EXPECT_EQ(ReadFile(path), file);
    }
}

} // namespace
