#pragma once

// A broken invariant in a fuzz target: names the check, then aborts so that libFuzzer
// keeps the input.
#include "store/passworddata.h"
#include "store/storearchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// The store bytes of a data set, as a save writes them.
inline std::vector<std::uint8_t> WriteStore(CPasswordData& data) {
    std::vector<std::uint8_t> out;
    CStoreArchive ar(out);
    data.Serialize(ar);
    ar.Close();
    return out;
}
