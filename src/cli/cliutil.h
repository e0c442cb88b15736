#pragma once

// Helpers shared by the quillet-cli commands.
#include <iosfwd>
#include <string>

class CPasswordFile;

// UTF-16 to UTF-8; a code unit that is not part of valid UTF-16 becomes U+FFFD.
std::string ToUtf8(const std::u16string& str);
// Strict UTF-8 to UTF-16; false on any malformed sequence (overlong forms, surrogates,
// code points above U+10FFFF, cut-off sequences).
bool FromUtf8(const std::string& str, std::u16string& out);
// For listings on a terminal: as ToUtf8, with control characters shown as '?', so
// names from a store cannot move the cursor or change the terminal.
std::string ToDisplayText(const std::u16string& str);
// A group's or item's name as ls lists it and as show's paths spell it: '\' is
// written "\\" and '/' is written "\/", so that '/' alone separates names.
std::u16string EscapeName(const std::u16string& str);
// Loads an existing store at strPath into file (never creates one). On failure
// writes "quillet-cli: <path>: <reason>" to err and returns false.
bool LoadStoreOrReport(CPasswordFile& file, const std::string& strPath, std::ostream& err);
