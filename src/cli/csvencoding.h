#pragma once

// The character encodings a password CSV comes in. Browsers and password managers write
// UTF-8, some with a byte order mark; Excel on a Japanese Windows saves "CSV" in code page
// 932 (Shift_JIS), "CSV UTF-8" with a byte order mark, and other tools write UTF-16 with
// one. Without a byte order mark the text is taken as UTF-8 when it is valid UTF-8 (which
// text in another encoding almost never is, beyond ASCII), else as code page 932 when it
// is valid there, else it is refused: no other encoding is guessed.
#include <cstddef>
#include <string>
#include <string_view>

// What was read.
enum class ECsvEncoding { Utf8, Utf8WithBom, Utf16LE, Utf16BE, Cp932 };
// What the user asks for (--encoding): decided as above, or one encoding.
enum class ECsvEncodingChoice { Auto, Utf8, Utf16, Cp932 };

// "UTF-8", "UTF-8 with a byte order mark", "UTF-16LE", "UTF-16BE", "code page 932 (Shift_JIS)".
const char* DescribeCsvEncoding(ECsvEncoding eEncoding);

// The text of bytes as UTF-8, without a byte order mark: a view into bytes when they are
// UTF-8 already, else into strConverted, which then holds the converted text (the caller
// wipes it). A forced UTF-8 is not checked here (the records' fields are, each on its
// own); UTF-16 is taken as its byte order mark says, little-endian without one. False
// with "line L: why" (or why alone) in strError when the bytes are in no encoding taken.
bool DecodeCsvBytes(std::string_view bytes, ECsvEncodingChoice eChoice, std::string& strConverted,
                    std::string_view& text, ECsvEncoding& eRead, std::string& strError);
