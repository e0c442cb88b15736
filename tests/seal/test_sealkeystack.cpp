// The derivation leaves no copy of the derived key on the stack it ran on: libsodium's
// Argon2 keeps its last blocks and the output's hash there, where any later frame (or a
// core file, or a read of the process's memory) would find them.
#include "seal/sealkey.h"

#include <alloca.h>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

// The sanitizer's stack redzones and fake frames move what the derivation left.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLET_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILLET_ASAN 1
#endif

#ifndef QUILLET_ASAN
namespace {

constexpr std::size_t kScanned = 64 * 1024;

// Whether the stack below the caller's frame, where the derivation's frames were, still
// holds the first 16 bytes of the key. The buffer is not written: it is read as the
// derivation left that stack.
__attribute__((noinline)) bool StackBelowHolds(const std::uint8_t* pKey) {
    auto* pStack = static_cast<std::uint8_t*>(alloca(kScanned));
    // The compiler is told the bytes may hold anything: they are read as they are.
    asm volatile("" : : "r"(pStack) : "memory");
    for (std::size_t i = 0; i + 16 <= kScanned; ++i) {
        if (std::memcmp(pStack + i, pKey, 16) == 0) {
            return true;
        }
    }
    return false;
}

__attribute__((noinline)) std::unique_ptr<CSealKey> DeriveHere(const CSealParams& params) {
    return CSealKey::Derive(u"stack key", params);
}

} // namespace
#endif

TEST(SealKey, DerivationLeavesNoCopyOfTheKeyOnTheStack) {
#ifdef QUILLET_ASAN
    GTEST_SKIP() << "the sanitizer's stack redzones move the frames";
#else
    const CSealParams params =
        CSealParams::WithNewSalt(CSealParams::kMinOpsLimit, CSealParams::kMinMemLimit);
    // A first derivation binds the library calls on the way: the dynamic linker's first
    // resolve of a call saves the vector registers (where Argon2's last hash may still be)
    // on the stack, which no wipe inside the derivation can reach.
    ASSERT_NE(DeriveHere(params), nullptr);
    const std::unique_ptr<CSealKey> key = DeriveHere(params);
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(StackBelowHolds(key->Data()));
#endif
}
