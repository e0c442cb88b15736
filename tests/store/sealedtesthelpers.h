#pragma once

// Helpers of the sealed store's tests: a small derivation cost (the written limits cost
// about a second and 256 MiB per key) and the plain bytes a sealed file holds.
#include "seal/sealedreader.h"
#include "seal/sealkey.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// Cheap derivation limits with a fresh salt.
inline CSealParams CheapSealParams() {
    return CSealParams::WithNewSalt(CSealParams::kMinOpsLimit, CSealParams::kMinMemLimit);
}

// The plain store bytes of a sealed file under the master key (derived with the file's own
// salt and limits); empty when it does not open whole.
inline std::vector<std::uint8_t> UnsealBytes(const std::vector<std::uint8_t>& file,
                                             std::u16string_view strMasterKey) {
    CSealedReader reader(file.data(), file.size());
    if (reader.ReadHeader() != CSealedReader::EResult::Ok) {
        return {};
    }
    const std::unique_ptr<CSealKey> key =
        CSealKey::Derive(strMasterKey, reader.GetHeader().m_params);
    if (key == nullptr || reader.Begin(*key) != CSealedReader::EResult::Ok) {
        return {};
    }
    std::vector<std::uint8_t> plain;
    std::span<const std::uint8_t> piece;
    while (reader.Next(piece) == CSealedReader::EResult::Ok && !piece.empty()) {
        plain.insert(plain.end(), piece.begin(), piece.end());
    }
    if (reader.Finish() != CSealedReader::EResult::Ok) {
        return {};
    }
    return plain;
}
