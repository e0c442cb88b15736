// The archive over a descriptor against the archive over memory: values that fit in what
// the buffer holds take a short way, values that cross the buffer's edge the long one (a
// refill, or a flush, in the middle). Both ways must give the same bytes, the same records
// and, for a file cut short, the same failure at the same offset, whatever the buffer's
// size: one byte, a few, the 4096 bytes of the classic archive, and the default.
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
        item.m_strName =
            std::u16string(static_cast<std::size_t>(i), static_cast<char16_t>(u'a' + i % 26));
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
        EXPECT_EQ(a.GetItems()[i].ToItem(), b.GetItems()[i].ToItem()) << "item " << i;
    }
}

// Reads the first nSize bytes of the file through a descriptor and a buffer of nBuffer
// bytes; the failure, if any.
CStoreFailure ReadThroughDescriptor(CPasswordData& data, const std::string& strPath,
                                    std::uint64_t nSize, std::size_t nBuffer) {
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    CStoreFailure failure;
    try {
        CStoreArchive ar(fd, nSize);
        ar.SetBufferSize(nBuffer);
        data.Serialize(ar);
    } catch (const CStoreException& e) {
        failure = e.m_failure;
    }
    ::close(fd);
    return failure;
}

const std::size_t kBufferSizes[] = {1, 7, 61, 4096, CStoreArchive::kBufferSize};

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
    ASSERT_GT(inMemory.size(), CStoreArchive::kBufferSize); // the default buffer refills too
    CPasswordData fromMemory;
    ASSERT_FALSE(ReadFromMemory(fromMemory, inMemory).IsFailure());

    for (std::size_t nBuffer : kBufferSizes) {
        SCOPED_TRACE(nBuffer);
        const std::string strPath = dir / ("store-" + std::to_string(nBuffer) + ".dat");
        const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        {
            CStoreArchive ar(fd);
            ar.SetBufferSize(nBuffer);
            source.Serialize(ar);
            ar.Close();
            EXPECT_EQ(ar.GetOffset(), inMemory.size());
        }
        ::close(fd);
        EXPECT_EQ(ReadFile(strPath), inMemory);

        CPasswordData fromFile;
        const CStoreFailure failure =
            ReadThroughDescriptor(fromFile, strPath, inMemory.size(), nBuffer);
        EXPECT_FALSE(failure.IsFailure()) << failure.Describe();
        ExpectSameRecords(fromFile, fromMemory);
    }
}

// A file cut around the buffer's edges and inside the long strings: the descriptor reader
// fails like the memory reader, at the same offset, keeping the same records.
TEST(StoreArchiveBuffer, CutsFailLikeTheMemoryReader) {
    CTempDir dir;
    ASSERT_TRUE(dir.IsValid());
    CPasswordData source;
    FillStaggered(source);
    const Bytes full = WriteToBytes(source);
    const std::string strPath = dir / "store.dat";
    WriteFile(strPath, full);

    for (std::size_t nBuffer : kBufferSizes) {
        SCOPED_TRACE(nBuffer);
        // A stride prime to every buffer size puts the cuts at every distance from an edge;
        // for the large buffers, every cut close to an edge as well. The small buffers take
        // a system call per few bytes, so their cuts stay in the first 16 KiB.
        std::vector<std::size_t> cuts;
        const std::size_t nEnd = nBuffer >= 4096 ? full.size() : 16 * 1024;
        for (std::size_t nCut = 0; nCut < nEnd; nCut += 997) {
            cuts.push_back(nCut);
        }
        if (nBuffer >= 4096) {
            for (std::size_t nEdge = nBuffer; nEdge < full.size(); nEdge += nBuffer) {
                for (std::size_t d = 0; d < 24; ++d) {
                    cuts.push_back(nEdge - 12 + d);
                }
            }
        }
        for (std::size_t nCut : cuts) {
            SCOPED_TRACE(nCut);
            CPasswordData fromMemory;
            const CStoreFailure expected =
                ReadFromMemory(fromMemory, Bytes(full.begin(), full.begin() + nCut));
            ASSERT_EQ(expected.m_eKind, CStoreFailure::EKind::EndOfData);
            // The descriptor reader is told the cut size, as for a file of that length.
            CPasswordData fromFile;
            const CStoreFailure failure = ReadThroughDescriptor(fromFile, strPath, nCut, nBuffer);
            EXPECT_EQ(failure.m_eKind, expected.m_eKind);
            EXPECT_EQ(failure.m_nOffset, expected.m_nOffset);
            EXPECT_EQ(failure.m_strDetail, expected.m_strDetail);
            ExpectSameRecords(fromFile, fromMemory);
        }
    }
}
