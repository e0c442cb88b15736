#pragma once

#include <string>
#include <string_view>

// Decodes single-byte store strings from code page 932 (the Windows form of
// Shift_JIS). A byte sequence that does not decode becomes U+FFFD, one per byte.
std::u16string DecodeCp932(std::string_view bytes);
