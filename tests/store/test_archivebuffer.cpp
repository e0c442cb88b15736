// The archive over a descriptor against the archive over memory: values that fit in what
// the buffer holds take a short way, values that cross the edge of the 4096-byte buffer
// the long one (a refill, or a flush, in the middle). Both ways must give the same bytes,
// the same records and, for a file cut short, the same failure at the same offset.
#include "storetesthelpers.h"

#include "store/storeexception.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Items whose strings grow by one code unit each, so that every kind of value (tag, length
// prefix of each form, text, 4-byte value) lands across a buffer edge somewhere; a few
// strings are longer than the buffer itself.
void FillStaggered(CPasswordData& data) {
    CPasswordGroup group;
    group.m_nID = data.GetNewGroupID();
    group.m_strName = u"グループ";
    data.AddGroup(group);
    for (int i = 0; i < 120; ++i) {
        CPasswordItem item;
        item.m_nID = data.GetNewItemID();
        item.m_nGroupID = i % 3 == 0 ? 0 : group.m_nID;
        item.m_nReserved = i;
        item.m_strName = std::u16string(static_cast<std::size_t>(i), static_cast<char16_t>(u'a' + i % 26));
        item.m_strDescription = std::u16string(static_cast<std::size_t>(i * 7 % 300), u'説');
        item.m_strAddress = i % 40 == 5 ? std::u16string(5000, u'x') : u"https://example.jp/";
        for (int f = 0; f < 5; ++f) {
            item.m_fields[f].m_strLabel = std::u16string(static_cast<std::size_t>(f + i % 5), u'L');
            item.m_fields[f].m_bProtected = (i + f) % 2;
            item.m_fields[f].m_strValue = std::u16string(static_cast<std::size_t>(i % 17), u'v');
            item.m_fields[f].m_strType = u"(ULN)";
        }
        data.AddItem(item);
    }
}

void ExpectSameRecords(const CPasswordData& a, const CPasswordData& b) {
    EXPECT_EQ(a.m_nHeaderValue, b.m_nHeaderValue);
    EXPECT_EQ(a.m_nReserved, b.m_nReserved);
    EXPECT_EQ(a.m_tCreated, b.m_tCreated);
    ASSERT_EQ(a.GetGroups().size(), b.GetGroups().size());
    ASSERT_EQ(a.GetItems().size(), b.GetItems().size());
    for (std::size_t i = 0; i < a.GetGroups().size(); ++i) {
        EXPECT_EQ(a.GetGroups()[i], b.GetGroups()[i]) << "group " << i;
    }
    for (std::size_t i = 0; i < a.GetItems().size(); ++i) {
        EXPECT_EQ(a.GetItems()[i], b.GetItems()[i]) << "item " << i;
    }
}

// Reads the first nSize bytes of the file through a descriptor; the failure, if any.
CStoreFailure ReadThroughDescriptor(CPasswordData& data, const std::string& strPath,
                                    std::uint64_t nSize) {
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    CStoreFailure failure;
    try {
        CStoreArchive ar(fd, nSize);
        data.Serialize(ar);
    } catch (const CStoreException& e) {
        failure = e.m_failure;
    }
    ::close(fd);
    return failure;
}

CStoreFailure ReadFromMemory(CPasswordData& data, const Bytes& bytes) {
    try {
        ReadFromBytes(data, bytes);
    } catch (const CStoreException& e) {
        return e.m_failure;
    }
    return {};
}

} // namespace

TEST(StoreArchiveBuffer, DescriptorAndMemoryGiveTheSameBytesAndRecords) {
    CTempDir dir;
    ASSERT_TRUE(dir.IsValid());
    CPasswordData source;
    FillStaggered(source);
    const Bytes inMemory = WriteToBytes(source);
    ASSERT_GT(inMemory.size(), 10 * CStoreArchive::kBufferSize);

    const std::string strPath = dir / "store.dat";
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        CStoreArchive ar(fd);
        source.Serialize(ar);
        ar.Close();
        EXPECT_EQ(ar.GetOffset(), inMemory.size());
    }
    ::close(fd);
    EXPECT_EQ(ReadFile(strPath), inMemory);

    CPasswordData fromMemory;
    ASSERT_FALSE(ReadFromMemory(fromMemory, inMemory).IsFailure());
    CPasswordData fromFile;
    const CStoreFailure failure = ReadThroughDescriptor(fromFile, strPath, inMemory.size());
    EXPECT_FALSE(failure.IsFailure()) << failure.Describe();
    ExpectSameRecords(fromFile, fromMemory);
    EXPECT_EQ(WriteToBytes(fromFile), inMemory);
}

// A file cut a few bytes either side of each buffer edge, and inside the long strings:
// the descriptor reader fails like the memory reader, at the same offset, keeping the same
// records.
TEST(StoreArchiveBuffer, CutsAroundBufferEdgesFailLikeTheMemoryReader) {
    CTempDir dir;
    ASSERT_TRUE(dir.IsValid());
    CPasswordData source;
    FillStaggered(source);
    const Bytes full = WriteToBytes(source);
    const std::string strPath = dir / "store.dat";
    WriteFile(strPath, full);

    std::vector<std::size_t> cuts;
    for (std::size_t nEdge = CStoreArchive::kBufferSize; nEdge < full.size();
         nEdge += CStoreArchive::kBufferSize) {
        for (std::size_t d = 0; d < 24; ++d) {
            cuts.push_back(nEdge - 12 + d);
        }
    }
    for (std::size_t nCut = 0; nCut < full.size(); nCut += 997) {
        cuts.push_back(nCut);
    }
    for (std::size_t nCut : cuts) {
        SCOPED_TRACE(nCut);
        CPasswordData fromMemory;
        const CStoreFailure expected =
            ReadFromMemory(fromMemory, Bytes(full.begin(), full.begin() + nCut));
        ASSERT_EQ(expected.m_eKind, CStoreFailure::EKind::EndOfData);
        // The descriptor reader is told the cut size, as for a file of that length.
        CPasswordData fromFile;
        const CStoreFailure failure = ReadThroughDescriptor(fromFile, strPath, nCut);
        EXPECT_EQ(failure.m_eKind, expected.m_eKind);
        EXPECT_EQ(failure.m_nOffset, expected.m_nOffset);
        EXPECT_EQ(failure.m_strDetail, expected.m_strDetail);
        ExpectSameRecords(fromFile, fromMemory);
    }
}
