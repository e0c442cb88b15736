/*
 * Checks that CSecureRandom fills a buffer completely or throws. Scripted readers passed to
 * FillWith play an interrupted, a slow, a failing and a stuck source, and Fill is then run against
 * the real one.
 */
#include "platform/securerandom.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

TEST(SecureRandom, FillsWholeBufferAcrossInterruptsAndShortReads) {
    // A reader that is interrupted once, then hands out at most 3 bytes a call.
    int nCalls = 0;
    // Counts from 1, so a byte that was never written still shows as the buffer's initial 0.
    uint8_t nNext = 1;
    CSecureRandom::ReadFn fnRead = [&](void* p, std::size_t n) -> long {
        if (nCalls++ == 0) {
            errno = EINTR;
            return -1;
        }
        // The last request may be for fewer than 3 bytes, and writing more would overrun the
        // buffer.
        std::size_t nGive = n < 3 ? n : 3;
        for (std::size_t i = 0; i < nGive; ++i) {
            static_cast<uint8_t*>(p)[i] = nNext++;
        }
        return static_cast<long>(nGive);
    };
    std::vector<uint8_t> buf(10, 0);
    CSecureRandom::FillWith(fnRead, buf.data(), buf.size());
    EXPECT_EQ(buf, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // One interrupted call, then 3 + 3 + 3 + 1 bytes: five calls for ten bytes.
    EXPECT_EQ(nCalls, 5);
}

TEST(SecureRandom, ReaderFailureIsAnErrorNotShortOutput) {
    uint8_t buf[8];
    CSecureRandom::ReadFn fnFail = [](void*, std::size_t) -> long {
        errno = ENOSYS;
        return -1;
    };
    try {
        CSecureRandom::FillWith(fnFail, buf, sizeof buf);
        FAIL() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOSYS);
    }
    // A reader that returns 0 makes no progress, so retrying it as a short read would loop
    // forever.
    CSecureRandom::ReadFn fnStuck = [](void*, std::size_t) -> long { return 0; };
    EXPECT_THROW(CSecureRandom::FillWith(fnStuck, buf, sizeof buf), std::system_error);
}

TEST(SecureRandom, KernelSourceGivesDifferentBytesEachTime) {
    std::vector<uint8_t> a(64, 0), b(64, 0);
    CSecureRandom::Fill(a.data(), a.size());
    CSecureRandom::Fill(b.data(), b.size());
    // 512 random bits matching, or all zero, would mean no randomness at all.
    EXPECT_NE(a, b);
    EXPECT_NE(a, std::vector<uint8_t>(64, 0));
    // A null buffer is accepted when the length is 0.
    CSecureRandom::Fill(nullptr, 0);
}
