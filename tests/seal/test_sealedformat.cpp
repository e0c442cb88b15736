// The sealed store's format, checked byte by byte against its description: the header's
// fields, the chunks' sizes and tags, the first chunk's associated data, read with
// libsodium directly (not through our reader); then our reader on wrong keys, cut files
// and flipped bytes in every region; then the stream over many chunks, read and sealed
// beside the caller.
#include "seal/sealedheader.h"
#include "seal/sealedreader.h"
#include "seal/sealedwriter.h"
#include "seal/sealkey.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using EResult = CSealedReader::EResult;

constexpr std::size_t kHeader = 72;
constexpr std::size_t kFull = 65553;

// Cheap limits for speed; one test below derives with the written ones.
CSealParams SmallParams(std::uint8_t nSaltSeed = 1) {
    CSealParams params;
    params.m_nOpsLimit = 1;
    params.m_nMemLimit = 8192;
    for (std::size_t i = 0; i < params.m_salt.size(); ++i) {
        params.m_salt[i] = static_cast<std::uint8_t>(nSaltSeed + i);
    }
    return params;
}

const CSealKey& Key() {
    static const std::unique_ptr<CSealKey> key = CSealKey::Derive(u"master key", SmallParams());
    return *key;
}

// Bytes that never repeat a piece: a piece put in another's place (the reader's places
// are reused every few chunks) cannot pass for it.
Bytes Plain(std::size_t nSize) {
    Bytes b(nSize);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < nSize; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b[i] = static_cast<std::uint8_t>(x >> 56);
    }
    return b;
}

std::uint64_t Le(const Bytes& b, std::size_t nAt, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) {
        v = (v << 8) | b[nAt + i];
    }
    return v;
}

// Opens the file with our reader and reads it to its end: the first failure.
EResult ReadAll(const Bytes& file, const CSealKey& key, std::uint64_t* pOffset = nullptr,
                Bytes* pPlain = nullptr) {
    CSealedReader reader(file.data(), file.size());
    EResult e = reader.ReadHeader();
    if (e == EResult::Ok) {
        e = reader.Begin(key);
    }
    std::span<const std::uint8_t> piece;
    while (e == EResult::Ok && (e = reader.Next(piece)) == EResult::Ok && !piece.empty()) {
        if (pPlain != nullptr) {
            pPlain->insert(pPlain->end(), piece.begin(), piece.end());
        }
    }
    if (e == EResult::Ok) {
        e = reader.Finish();
    }
    if (pOffset != nullptr) {
        *pOffset = e == EResult::Ok ? 0 : reader.GetFailureOffset();
    }
    return e;
}

} // namespace

TEST(SealedFormat, HeaderFieldsAreWhereTheFormatPutsThem) {
    const Bytes file = CSealedWriter::Seal(Key(), Plain(100));
    ASSERT_EQ(file.size(), kHeader + 100 + 17);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "QUILSEAL");
    EXPECT_EQ(Le(file, 8, 4), 1u);  // format version
    EXPECT_EQ(Le(file, 12, 4), 2u); // crypto_pwhash_ALG_ARGON2ID13
    EXPECT_EQ(Le(file, 16, 8), 1u);
    EXPECT_EQ(Le(file, 24, 8), 8192u);
    const CSealParams params = SmallParams();
    EXPECT_TRUE(std::equal(params.m_salt.begin(), params.m_salt.end(), file.begin() + 32));
    // A fresh stream header at every seal, the same salt and limits.
    const Bytes again = CSealedWriter::Seal(Key(), Plain(100));
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 48, again.begin()));
    EXPECT_FALSE(std::equal(file.begin() + 48, file.begin() + 72, again.begin() + 48));
    EXPECT_NE(file, again);
}

TEST(SealedFormat, WrittenLimitsAreTheModeratePresetAndReadLimitsBoundTheCost) {
    EXPECT_EQ(CSealParams::kWriteOpsLimit, 3u);
    EXPECT_EQ(CSealParams::kWriteMemLimit, 268435456u);
    const CSealParams fresh = CSealParams::WithNewSalt();
    EXPECT_EQ(fresh.m_nOpsLimit, 3u);
    EXPECT_EQ(fresh.m_nMemLimit, 268435456u);
    EXPECT_NE(fresh.m_salt, CSealParams::WithNewSalt().m_salt);

    struct SCase {
        std::uint64_t nOps, nMem;
        bool bReadable;
        std::size_t nBadAt;
    };
    const SCase cases[] = {
        {1, 8192, true, 0},          {10, 1073741824, true, 0}, {0, 8192, false, 16},
        {11, 8192, false, 16},       {1, 8191, false, 24},      {1, 1073741825, false, 24},
        {~0ull, 1 << 20, false, 16}, {3, ~0ull, false, 24},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.nOps) + " " + std::to_string(c.nMem));
        CSealedHeader header;
        header.m_params.m_nOpsLimit = c.nOps;
        header.m_params.m_nMemLimit = c.nMem;
        Bytes file(kHeader + 18);
        header.Write(file.data());
        CSealedReader reader(file.data(), file.size());
        const EResult e = reader.ReadHeader();
        EXPECT_EQ(e == EResult::Ok, c.bReadable);
        if (!c.bReadable) {
            EXPECT_EQ(e, EResult::Damaged);
            EXPECT_EQ(reader.GetFailureOffset(), c.nBadAt);
        }
    }
}

// Each chunk read with libsodium itself: lengths from the file's size, TAG_MESSAGE but for
// the last, TAG_FINAL last, the 72 header bytes as the first chunk's associated data.
TEST(SealedFormat, ChunksAre64KiBPiecesWithTheFinalTagLast) {
    struct SCase {
        std::size_t nPlain;
        std::vector<std::size_t> chunks; // ciphertext lengths
    };
    const SCase cases[] = {
        {1, {18}},
        {65535, {65552}},
        {65536, {kFull}},
        {65537, {kFull, 18}},
        {131072, {kFull, kFull}},
        {131073, {kFull, kFull, 18}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nPlain);
        const Bytes plain = Plain(c.nPlain);
        const Bytes file = CSealedWriter::Seal(Key(), plain);
        std::size_t nTotal = kHeader;
        for (std::size_t n : c.chunks) {
            nTotal += n;
        }
        ASSERT_EQ(file.size(), nTotal);
        EXPECT_EQ(CSealedHeader::SealedSizeOf(c.nPlain), nTotal);

        crypto_secretstream_xchacha20poly1305_state st;
        ASSERT_EQ(
            crypto_secretstream_xchacha20poly1305_init_pull(&st, file.data() + 48, Key().Data()),
            0);
        Bytes out;
        std::size_t nAt = kHeader;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            Bytes piece(c.chunks[i]);
            unsigned long long nPiece = 0;
            unsigned char nTag = 0xFF;
            ASSERT_EQ(crypto_secretstream_xchacha20poly1305_pull(
                          &st, piece.data(), &nPiece, &nTag, file.data() + nAt, c.chunks[i],
                          i == 0 ? file.data() : nullptr, i == 0 ? kHeader : 0),
                      0)
                << "chunk " << i;
            EXPECT_EQ(nTag, i + 1 == c.chunks.size()
                                ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
            EXPECT_EQ(nPiece, c.chunks[i] - 17);
            out.insert(out.end(), piece.begin(),
                       piece.begin() + static_cast<std::ptrdiff_t>(nPiece));
            nAt += c.chunks[i];
        }
        EXPECT_EQ(out, plain);
        // And our reader gives the same bytes back.
        Bytes read;
        EXPECT_EQ(ReadAll(file, Key(), nullptr, &read), EResult::Ok);
        EXPECT_EQ(read, plain);
    }
    // No bytes, no sealed store: a sealed file always has its final chunk.
    EXPECT_TRUE(CSealedWriter::Seal(Key(), {}).empty());
}

TEST(SealedFormat, FirstChunkAuthenticatesTheWholeHeader) {
    const Bytes file = CSealedWriter::Seal(Key(), Plain(70000));
    ASSERT_EQ(ReadAll(file, Key()), EResult::Ok);
    // Without the header as associated data, libsodium itself refuses the first chunk.
    crypto_secretstream_xchacha20poly1305_state st;
    crypto_secretstream_xchacha20poly1305_init_pull(&st, file.data() + 48, Key().Data());
    Bytes piece(kFull);
    unsigned char nTag = 0;
    EXPECT_NE(crypto_secretstream_xchacha20poly1305_pull(&st, piece.data(), nullptr, &nTag,
                                                         file.data() + kHeader, kFull, nullptr, 0),
              0);
    // Any header byte changed: a damaged header, or a first chunk that fails (wrong key).
    for (std::size_t i = 0; i < kHeader; ++i) {
        SCOPED_TRACE(i);
        Bytes bad = file;
        bad[i] ^= 0x01;
        std::uint64_t nOffset = 0;
        const EResult e = ReadAll(bad, Key(), &nOffset);
        // The limits after the flip (opslimit 1, memlimit 8192 before it).
        const std::uint64_t nOps = i >= 16 && i < 24 ? 1 ^ (1ull << (8 * (i - 16))) : 1;
        const std::uint64_t nMem = i >= 24 && i < 32 ? 8192 ^ (1ull << (8 * (i - 24))) : 8192;
        if (i < 16) {
            EXPECT_EQ(e, EResult::Damaged); // magic, version, algorithm
            EXPECT_EQ(nOffset, i < 8 ? 0u : i < 12 ? 8u : 12u);
        } else if (nOps < 1 || nOps > 10) {
            EXPECT_EQ(e, EResult::Damaged);
            EXPECT_EQ(nOffset, 16u);
        } else if (nMem > 1073741824) {
            EXPECT_EQ(e, EResult::Damaged);
            EXPECT_EQ(nOffset, 24u);
        } else {
            // Limits still in range, the salt, the stream header: read, and refused by the
            // first chunk's authentication.
            EXPECT_EQ(e, EResult::WrongKey);
            EXPECT_EQ(nOffset, kHeader);
        }
    }
}

TEST(SealedFormat, WrongKeyFailsTheFirstChunk) {
    const Bytes file = CSealedWriter::Seal(Key(), Plain(200000));
    for (const std::u16string& str : {std::u16string(u"master kez"), std::u16string(u"Master key"),
                                      std::u16string(u"master key "), std::u16string()}) {
        const std::unique_ptr<CSealKey> wrong = CSealKey::Derive(str, SmallParams());
        ASSERT_NE(wrong, nullptr);
        std::uint64_t nOffset = 0;
        EXPECT_EQ(ReadAll(file, *wrong, &nOffset), EResult::WrongKey);
        EXPECT_EQ(nOffset, kHeader);
    }
    // The right text with another salt is another key.
    const std::unique_ptr<CSealKey> salted = CSealKey::Derive(u"master key", SmallParams(9));
    EXPECT_EQ(ReadAll(file, *salted), EResult::WrongKey);
}

// Cut at and around every chunk boundary of a three-chunk file.
TEST(SealedFormat, TruncatedFileIsDamagedWithTheOffsetOfTheMissingChunk) {
    const Bytes file = CSealedWriter::Seal(Key(), Plain(2 * 65536 + 1)); // chunks: full, full, 18
    const std::size_t nSecond = kHeader + kFull, nThird = kHeader + 2 * kFull;
    struct SCase {
        std::size_t nCut;
        EResult eResult;
        std::uint64_t nOffset;
    };
    const SCase cases[] = {
        {0, EResult::Truncated, 0},
        {8, EResult::Truncated, 0},
        {71, EResult::Truncated, 0},
        {72, EResult::Truncated, 72}, // no chunk at all
        {73, EResult::Truncated, 72}, // a first chunk shorter than a chunk can be
        {72 + 17, EResult::Truncated, 72},
        {72 + 18, EResult::WrongKey, 72}, // the first chunk cut: fails as a wrong key would
        {nSecond - 1, EResult::WrongKey, 72},
        {nSecond, EResult::Truncated, nSecond}, // ends after a TAG_MESSAGE chunk
        {nSecond + 17, EResult::Truncated, nSecond},
        {nSecond + 18, EResult::Damaged, nSecond},
        {nThird - 1, EResult::Damaged, nSecond},
        {nThird, EResult::Truncated, nThird},
        {nThird + 17, EResult::Truncated, nThird},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nCut);
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.nCut));
        std::uint64_t nOffset = 0;
        EXPECT_EQ(ReadAll(cut, Key(), &nOffset), c.eResult);
        EXPECT_EQ(nOffset, c.nOffset);
    }
    EXPECT_EQ(ReadAll(file, Key()), EResult::Ok);
}

TEST(SealedFormat, FlippedByteInEachRegionIsFoundAtItsChunk) {
    const Bytes file = CSealedWriter::Seal(Key(), Plain(2 * 65536 + 500));
    const std::size_t nSecond = kHeader + kFull, nThird = kHeader + 2 * kFull;
    struct SCase {
        const char* pszRegion;
        std::size_t nAt;
        EResult eResult;
        std::uint64_t nOffset;
    };
    const SCase cases[] = {
        {"first chunk's tag byte", kHeader, EResult::WrongKey, kHeader},
        {"first chunk's body", kHeader + 30000, EResult::WrongKey, kHeader},
        {"first chunk's MAC", nSecond - 1, EResult::WrongKey, kHeader},
        {"second chunk's tag byte", nSecond, EResult::Damaged, nSecond},
        {"second chunk's body", nSecond + 40000, EResult::Damaged, nSecond},
        {"second chunk's MAC", nThird - 5, EResult::Damaged, nSecond},
        {"last chunk's body", nThird + 100, EResult::Damaged, nThird},
        {"last byte", file.size() - 1, EResult::Damaged, nThird},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszRegion);
        Bytes bad = file;
        bad[c.nAt] ^= 0x80;
        std::uint64_t nOffset = 0;
        EXPECT_EQ(ReadAll(bad, Key(), &nOffset), c.eResult);
        EXPECT_EQ(nOffset, c.nOffset);
    }
    // Chunks in another order, or one left out in the middle, fail where the order breaks.
    Bytes swapped = CSealedWriter::Seal(Key(), Plain(3 * 65536 + 10));
    std::swap_ranges(swapped.begin() + static_cast<std::ptrdiff_t>(nSecond),
                     swapped.begin() + static_cast<std::ptrdiff_t>(nThird),
                     swapped.begin() + static_cast<std::ptrdiff_t>(nThird));
    std::uint64_t nOffset = 0;
    EXPECT_EQ(ReadAll(swapped, Key(), &nOffset), EResult::Damaged);
    EXPECT_EQ(nOffset, nSecond);
    Bytes dropped = CSealedWriter::Seal(Key(), Plain(3 * 65536 + 10));
    dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(nSecond),
                  dropped.begin() + static_cast<std::ptrdiff_t>(nThird));
    EXPECT_EQ(ReadAll(dropped, Key(), &nOffset), EResult::Damaged);
    EXPECT_EQ(nOffset, nSecond);
}

// Files that only a foreign writer makes: a final tag before the end, a last chunk that is
// not final, a tag the format does not use.
TEST(SealedFormat, UnexpectedTagsAreDamage) {
    const auto build = [](std::vector<unsigned char> tags) {
        CSealedHeader header;
        header.m_params = Key().GetParams();
        crypto_secretstream_xchacha20poly1305_state st;
        crypto_secretstream_xchacha20poly1305_init_push(&st, header.m_stream.data(), Key().Data());
        Bytes file(kHeader);
        header.Write(file.data());
        const Bytes piece = Plain(65536);
        for (std::size_t i = 0; i < tags.size(); ++i) {
            Bytes chunk(kFull);
            crypto_secretstream_xchacha20poly1305_push(&st, chunk.data(), nullptr, piece.data(),
                                                       piece.size(), i == 0 ? file.data() : nullptr,
                                                       i == 0 ? kHeader : 0, tags[i]);
            file.insert(file.end(), chunk.begin(), chunk.end());
        }
        return file;
    };
    constexpr unsigned char M = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    constexpr unsigned char F = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    constexpr unsigned char P = crypto_secretstream_xchacha20poly1305_TAG_PUSH;
    struct SCase {
        const char* pszName;
        std::vector<unsigned char> tags;
        EResult eResult;
        std::uint64_t nOffset;
    };
    const SCase cases[] = {
        {"as written", {M, F}, EResult::Ok, 0},
        {"data after the final chunk", {F, M}, EResult::Damaged, kHeader + kFull},
        {"no final chunk", {M, M}, EResult::Truncated, kHeader + 2 * kFull},
        {"a push tag", {M, P, F}, EResult::Damaged, kHeader + kFull},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::uint64_t nOffset = 0;
        EXPECT_EQ(ReadAll(build(c.tags), Key(), &nOffset), c.eResult);
        EXPECT_EQ(nOffset, c.nOffset);
    }
}

TEST(SealKey, MasterKeyTextIsUtf8WithLoneSurrogatesAsWtf8) {
    struct SCase {
        std::u16string str;
        Bytes bytes;
    };
    const SCase cases[] = {
        {u"", {}},
        {u"aZ9", {'a', 'Z', '9'}},
        {u"\u00E9", {0xC3, 0xA9}},
        {u"\u3042", {0xE3, 0x81, 0x82}},                         // あ
        {u"\xD83D\xDE00", {0xF0, 0x9F, 0x98, 0x80}},             // a pair: one code point
        {u"\xD800", {0xED, 0xA0, 0x80}},                         // lone high surrogate
        {u"\xDC00x", {0xED, 0xB0, 0x80, 'x'}},                   // lone low surrogate
        {u"\xD83Dz", {0xED, 0xA0, 0xBD, 'z'}},                   // high, then no low
        {u"\xDE00\xD83D", {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD}}, // low before high: two lone
    };
    for (const SCase& c : cases) {
        const CGuardedBytes got = CSealKey::MasterKeyBytes(c.str);
        ASSERT_TRUE(got.IsValid());
        EXPECT_EQ(Bytes(got.Data(), got.Data() + got.Size()), c.bytes);
    }
    // The derivation takes exactly those bytes: libsodium on them gives the same key.
    const CSealParams params = SmallParams();
    const std::unique_ptr<CSealKey> key = CSealKey::Derive(u"\u3042\xD800", params);
    const unsigned char text[] = {0xE3, 0x81, 0x82, 0xED, 0xA0, 0x80};
    unsigned char expected[32];
    ASSERT_EQ(crypto_pwhash(expected, 32, reinterpret_cast<const char*>(text), sizeof(text),
                            params.m_salt.data(), 1, 8192, crypto_pwhash_ALG_ARGON2ID13),
              0);
    EXPECT_EQ(std::memcmp(key->Data(), expected, 32), 0);
}

TEST(SealKey, ComparesTypedKeysWithTheHeldOne) {
    EXPECT_TRUE(Key().IsKeyOf(u"master key"));
    EXPECT_FALSE(Key().IsKeyOf(u"master kez"));
    EXPECT_FALSE(Key().IsKeyOf(u""));
    const std::unique_ptr<CSealKey> same = CSealKey::Derive(u"master key", SmallParams());
    const std::unique_ptr<CSealKey> salted = CSealKey::Derive(u"master key", SmallParams(5));
    EXPECT_TRUE(Key().Matches(*same));
    EXPECT_FALSE(Key().Matches(*salted));
    // Limits out of the readable range are never derived.
    CSealParams huge = SmallParams();
    huge.m_nMemLimit = CSealParams::kMaxMemLimit + 1;
    EXPECT_EQ(CSealKey::Derive(u"master key", huge), nullptr);
}

// A store of many chunks, more than are opened ahead of the reader: every piece handed out
// holds its own bytes (none overwritten by a chunk opened ahead), from memory and from a
// descriptor alike, and a chunk that fails far into the file is met at its own offset,
// after every piece before it, and stays the answer.
TEST(SealedStream, ManyChunksComeOutInOrderAndAFailureFarInStaysAtItsChunk) {
    constexpr std::size_t kChunks = 23;
    const Bytes plain = Plain((kChunks - 1) * 65536 + 300);
    const Bytes file = CSealedWriter::Seal(Key(), plain);
    ASSERT_EQ(file.size(), kHeader + (kChunks - 1) * kFull + 300 + 17);
    constexpr std::size_t kBadChunk = 19;
    Bytes bad = file;
    bad[kHeader + kBadChunk * kFull + 1000] ^= 0x01;

    const auto toFd = [](const Bytes& bytes) {
        FILE* pFile = std::tmpfile();
        EXPECT_NE(pFile, nullptr);
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), pFile), bytes.size());
        std::fflush(pFile);
        return pFile;
    };
    for (const bool bFromFd : {false, true}) {
        for (const bool bDamaged : {false, true}) {
            SCOPED_TRACE(std::string(bFromFd ? "descriptor" : "memory") +
                         (bDamaged ? ", damaged" : ""));
            const Bytes& bytes = bDamaged ? bad : file;
            FILE* pFile = bFromFd ? toFd(bytes) : nullptr;
            CSealedReader reader = bFromFd ? CSealedReader(::fileno(pFile), bytes.size())
                                           : CSealedReader(bytes.data(), bytes.size());
            ASSERT_EQ(reader.ReadHeader(), EResult::Ok);
            ASSERT_EQ(reader.Begin(Key()), EResult::Ok);
            std::size_t nAt = 0;
            std::span<const std::uint8_t> piece;
            EResult e;
            while ((e = reader.Next(piece)) == EResult::Ok && !piece.empty()) {
                ASSERT_LE(nAt + piece.size(), plain.size());
                // The first pieces are checked late: the reader opens the chunks after them
                // up to its last free place and waits there (taking no place still handed
                // out). The others at once: the caller catches up with the reader and waits
                // for each chunk as it is opened (never taking one before).
                if (nAt < 8 * 65536) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                ASSERT_TRUE(std::equal(piece.begin(), piece.end(),
                                       plain.begin() + static_cast<std::ptrdiff_t>(nAt)))
                    << "piece at " << nAt;
                nAt += piece.size();
            }
            if (bDamaged) {
                EXPECT_EQ(e, EResult::Damaged);
                EXPECT_EQ(nAt, kBadChunk * 65536);
                EXPECT_EQ(reader.GetFailureOffset(), kHeader + kBadChunk * kFull);
                EXPECT_EQ(reader.Next(piece), EResult::Damaged);
                EXPECT_TRUE(piece.empty());
                EXPECT_EQ(reader.Finish(), EResult::Damaged);
            } else {
                EXPECT_EQ(e, EResult::Ok);
                EXPECT_EQ(nAt, plain.size());
                EXPECT_EQ(reader.Finish(), EResult::Ok);
            }
            if (pFile != nullptr) {
                std::fclose(pFile);
            }
        }
    }
    // A reader left after a few pieces stops cleanly, whether its second thread is still
    // opening chunks or already waits for free places (a reader that is not woken to stop
    // hangs here).
    for (const int nPause : {0, 20}) {
        SCOPED_TRACE(nPause);
        CSealedReader early(file.data(), file.size());
        ASSERT_EQ(early.ReadHeader(), EResult::Ok);
        ASSERT_EQ(early.Begin(Key()), EResult::Ok);
        std::span<const std::uint8_t> piece;
        EXPECT_EQ(early.Next(piece), EResult::Ok);
        EXPECT_EQ(early.Next(piece), EResult::Ok);
        std::this_thread::sleep_for(std::chrono::milliseconds(nPause));
    }
}

// The writer seals large stores beside its caller: the same bytes as sealing piece by
// piece in any write sizes, and an output that raises stops the sealing, with the failure
// back in the caller's Write or Finish and no output after it.
TEST(SealedStream, WriterGivesTheOutputsFailureBackAndWritesNothingAfterIt) {
    const Bytes plain = Plain(17 * 65536 + 5);
    for (const std::size_t nStep : {std::size_t{1000}, std::size_t{65536}, plain.size()}) {
        SCOPED_TRACE(nStep);
        Bytes out;
        CSealedWriter writer(Key(), [&out](const std::uint8_t* p, std::size_t n) {
            out.insert(out.end(), p, p + n);
        });
        for (std::size_t i = 0; i < plain.size(); i += nStep) {
            writer.Write(plain.data() + i, std::min(nStep, plain.size() - i));
        }
        ASSERT_TRUE(writer.Finish());
        Bytes back;
        EXPECT_EQ(ReadAll(out, Key(), nullptr, &back), EResult::Ok);
        EXPECT_EQ(back, plain);
    }
    for (const int nFailAt : {1, 2, 6, 18, 19}) { // output calls: header, then 18 chunks
        SCOPED_TRACE(nFailAt);
        int nCalls = 0;
        int nAfter = 0;
        bool bRaised = false;
        {
            CSealedWriter writer(Key(), [&](const std::uint8_t*, std::size_t) {
                if (bRaised) {
                    ++nAfter;
                }
                if (++nCalls == nFailAt) {
                    bRaised = true;
                    throw std::runtime_error("disk full");
                }
            });
            bool bCaught = false;
            try {
                for (std::size_t i = 0; i < plain.size(); i += 4096) {
                    writer.Write(plain.data() + i, std::min<std::size_t>(4096, plain.size() - i));
                }
                writer.Finish();
            } catch (const std::runtime_error& e) {
                bCaught = true;
                EXPECT_STREQ(e.what(), "disk full");
            }
            EXPECT_TRUE(bCaught);
        }
        EXPECT_EQ(nCalls, nFailAt);
        EXPECT_EQ(nAfter, 0);
    }
    // A writer dropped before its Finish (the caller failed) stops without waiting on
    // anything.
    {
        CSealedWriter writer(Key(), [](const std::uint8_t*, std::size_t) {});
        writer.Write(plain.data(), plain.size());
    }
}
