/*
 * Pairs the given cost limits with a fresh random salt, and stops the build where the header's
 * literal numbers disagree with libsodium's constants.
 */
#include "seal/sealparams.h"

#include "seal/guardedbytes.h"

#include <sodium.h>

static_assert(CSealParams::kSaltSize == crypto_pwhash_SALTBYTES);
static_assert(CSealParams::kMinMemLimit >= crypto_pwhash_MEMLIMIT_MIN);
static_assert(CSealParams::kMinOpsLimit >= crypto_pwhash_OPSLIMIT_MIN);
static_assert(CSealParams::kWriteOpsLimit == crypto_pwhash_OPSLIMIT_MODERATE);
static_assert(CSealParams::kWriteMemLimit == crypto_pwhash_MEMLIMIT_MODERATE);

CSealParams CSealParams::WithNewSalt(std::uint64_t nOpsLimit, std::uint64_t nMemLimit) {
    CSealParams params;
    params.m_nOpsLimit = nOpsLimit;
    params.m_nMemLimit = nMemLimit;
    // Before the salt is drawn: libsodium wants initialising before its other functions are
    // called.
    CGuardedBytes::InitLibrary();
    ::randombytes_buf(params.m_salt.data(), params.m_salt.size());
    return params;
}
