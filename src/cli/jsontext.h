#pragma once

// JSON text written by the commands (export, find --json).
#include <string>

// Appends str as a JSON string, quotes included. Valid UTF-16 becomes UTF-8; a code unit
// that is not part of valid UTF-16 (a lone surrogate) and a control character (C1
// included) become \uXXXX escapes, so nothing from a store reaches a terminal as it is.
void AppendJsonString(std::string& strOut, const std::u16string& str);
