/*
 * Builds store bytes by hand and moves stores between records, byte vectors and files. The Put
 * functions append to the caller's vector, so the order of the calls is the layout of the bytes.
 * PutItemRecord and PutHeader rest on PutString and PutInt32.
 */
#pragma once

// Small helpers shared by the store tests: byte builders for hand-made store files.
#include "store/passworddata.h"
#include "store/storearchive.h"

#include "../support/storebuilders.h"
#include "../support/tempdir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline void PutInt32(Bytes& b, std::int32_t n) {
    for (int i = 0; i < 4; ++i) {
        // Low byte first: 100 gives 64 00 00 00 and -1 gives four FF bytes.
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(n) >> (8 * i)));
    }
}

inline void PutRaw(Bytes& b, std::initializer_list<int> bytes) {
    for (int x : bytes) {
        b.push_back(static_cast<std::uint8_t>(x));
    }
}

// A short UTF-16 string in the form the writer uses.
inline void PutString(Bytes& b, const std::u16string& s) {
    // The length is one byte and counts UTF-16 units, so u"()" becomes FF FE FF 02 28 00 29 00.
    PutRaw(b, {0xFF, 0xFE, 0xFF, static_cast<int>(s.size())});
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

inline void PutHeader(Bytes& b, std::int32_t nValue = 100, std::int32_t nReserved = -1,
                      std::int64_t tCreated = 1700000000) {
    PutInt32(b, nValue);
    PutInt32(b, nReserved);
    // The 64-bit time goes low half first; 1700000000 gives 00 F1 53 65, then four zero bytes.
    PutInt32(b, static_cast<std::int32_t>(tCreated));
    PutInt32(b, static_cast<std::int32_t>(tCreated >> 32));
}

// An item record with the given name and default everything else.
inline void PutItemRecord(Bytes& b, const std::u16string& strName) {
    PutString(b, strName);
    PutString(b, u"");
    PutInt32(b, 0);
    PutString(b, u"");
    // No count precedes the five groups, so this bound is part of the layout.
    for (int i = 0; i < 5; ++i) {
        PutString(b, u"");
        PutInt32(b, 0);
        PutString(b, u"");
        PutString(b, u"()");
    }
}

// Serialize also does the reading in ReadFromBytes: the archive's constructor arguments set the
// direction.
inline Bytes WriteToBytes(CPasswordData& data) {
    Bytes out;
    CStoreArchive ar(out);
    data.Serialize(ar);
    ar.Close();
    return out;
}

// On cut input a CStoreException leaves here, and data keeps the records read so far.
inline void ReadFromBytes(CPasswordData& data, const Bytes& bytes) {
    CStoreArchive ar(bytes.data(), bytes.size());
    data.Serialize(ar);
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
