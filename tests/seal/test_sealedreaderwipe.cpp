// The sealed reader's plain pieces are the store's clear names and addresses: when the
// reader ends, however far it read, no block of memory it gives back still holds them.
//
// This program's operator new and delete are the plain malloc and free, with one addition:
// while a test watches, each block given back is searched for a marker first. Blocks that
// are given back are what a later allocation (or a core file, or a swap partition) reads.
#include "seal/sealedheader.h"
#include "seal/sealedreader.h"
#include "seal/sealedwriter.h"
#include "seal/sealkey.h"
#include "seal/sealparams.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr char kMarker[] = "clear-store-bytes:";
constexpr std::size_t kMarkerSize = sizeof(kMarker) - 1;

std::atomic<bool> g_bWatching{false};
std::atomic<int> g_nFreedWithMarker{0};

void NoteFreed(void* p) {
    if (p == nullptr || !g_bWatching.load(std::memory_order_relaxed)) {
        return;
    }
    const std::size_t nSize = ::malloc_usable_size(p);
    if (::memmem(p, nSize, kMarker, kMarkerSize) != nullptr) {
        g_nFreedWithMarker.fetch_add(1, std::memory_order_relaxed);
    }
}

void* Allocate(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* AllocateAligned(std::size_t n, std::align_val_t align) {
    const auto nAlign = static_cast<std::size_t>(align);
    void* p = std::aligned_alloc(nAlign, (n + nAlign - 1) / nAlign * nAlign);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void Free(void* p) noexcept {
    NoteFreed(p);
    std::free(p);
}

} // namespace

// Every replaceable form, so that none comes from elsewhere (a sanitizer's runtime).
void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return AllocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return AllocateAligned(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(n, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(n, a);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    Free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Free(p);
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using EResult = CSealedReader::EResult;

// Counts the blocks given back while it lives that held the marker.
class CFreedWatch {
public:
    CFreedWatch() {
        g_nFreedWithMarker = 0;
        g_bWatching = true;
    }
    ~CFreedWatch() { g_bWatching = false; }
    CFreedWatch(const CFreedWatch&) = delete;
    CFreedWatch& operator=(const CFreedWatch&) = delete;
    int Count() const { return g_nFreedWithMarker.load(); }
};

const CSealKey& Key() {
    static const std::unique_ptr<CSealKey> key =
        CSealKey::Derive(u"wipe key", CSealParams::WithNewSalt(CSealParams::kMinOpsLimit,
                                                               CSealParams::kMinMemLimit));
    return *key;
}

// The marker over and over: every piece holds it many times.
Bytes MarkedPlain(std::size_t nSize) {
    Bytes plain(nSize);
    for (std::size_t i = 0; i < nSize; ++i) {
        plain[i] = static_cast<std::uint8_t>(kMarker[i % kMarkerSize]);
    }
    return plain;
}

TEST(SealedReaderWipe, WatchSeesABlockGivenBackWithTheMarker) {
    CFreedWatch watch;
    {
        auto pBlock = std::make_unique<std::vector<char>>(4096, 'x');
        std::memcpy(pBlock->data() + 100, kMarker, kMarkerSize);
        // The block's address escapes, so that it is really allocated.
        std::printf("%s", pBlock->data() == nullptr ? "?" : "");
    }
    EXPECT_EQ(watch.Count(), 1);
}

// Whether the reader read every piece and the final chunk, a few, or none, from memory or
// from a descriptor, or met damage on the way.
TEST(SealedReaderWipe, PlainPiecesAreWipedWhenTheReaderEnds) {
    constexpr std::size_t kChunks = 12;
    const Bytes plain = MarkedPlain((kChunks - 1) * CSealedHeader::kPieceSize + 999);
    const Bytes sealed = CSealedWriter::Seal(Key(), plain);
    Bytes damaged = sealed;
    damaged[CSealedHeader::kSize + 5 * CSealedHeader::kFullChunkSize + 10] ^= 1;
    const struct {
        const char* pszWhat;
        const Bytes* pFile;
        std::size_t nPieces; // read before the reader ends (SIZE_MAX: all, then Finish)
    } cases[] = {
        {"all read", &sealed, SIZE_MAX},
        {"a few read", &sealed, 3},
        {"the first read", &sealed, 1},
        {"begun only", &sealed, 0},
        {"damaged on the way", &damaged, SIZE_MAX},
    };
    for (const bool bFromFd : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.pszWhat) + (bFromFd ? ", descriptor" : ", memory"));
            FILE* pFile = nullptr;
            std::optional<CSealedReader> reader;
            if (bFromFd) {
                pFile = std::tmpfile();
                ASSERT_NE(pFile, nullptr);
                ASSERT_EQ(std::fwrite(c.pFile->data(), 1, c.pFile->size(), pFile), c.pFile->size());
                std::fflush(pFile);
                reader.emplace(::fileno(pFile), c.pFile->size());
            } else {
                reader.emplace(c.pFile->data(), c.pFile->size());
            }
            ASSERT_EQ(reader->ReadHeader(), EResult::Ok);
            ASSERT_EQ(reader->Begin(Key()), EResult::Ok);
            std::span<const std::uint8_t> piece;
            std::size_t nRead = 0;
            while (nRead < c.nPieces && reader->Next(piece) == EResult::Ok && !piece.empty()) {
                ASSERT_NE(::memmem(piece.data(), piece.size(), kMarker, kMarkerSize), nullptr);
                ++nRead;
            }
            if (c.nPieces == SIZE_MAX) {
                EXPECT_EQ(reader->Finish(), c.pFile == &sealed ? EResult::Ok : EResult::Damaged);
            }
            {
                CFreedWatch watch;
                reader.reset();
                EXPECT_EQ(watch.Count(), 0) << "blocks given back with clear store bytes";
            }
            if (pFile != nullptr) {
                std::fclose(pFile);
            }
        }
    }
}

} // namespace
