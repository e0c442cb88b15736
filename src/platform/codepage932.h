#pragma once

#include <string>
#include <string_view>

// Decodes single-byte store strings from code page 932 (the Windows form of
// Shift_JIS). A byte sequence that does not decode becomes U+FFFD, one per byte.
std::u16string DecodeCp932(std::string_view bytes);
// The same for text whose encoding is not known for sure: false at the first byte that
// is no character of code page 932 (a byte unused, a lead byte without its trail byte, a
// pair unassigned), with that byte's offset in nBad; out is then incomplete.
bool DecodeCp932Strict(std::string_view bytes, std::u16string& out, std::size_t& nBad);
