#pragma once

// Comma-separated values as RFC 4180 writes them, and as web browsers export their
// saved passwords: fields separated by commas, records by line ends (CRLF, LF or a lone
// CR); a field in double quotes may hold commas, line ends and doubled quotes ("");
// a UTF-8 byte order mark at the start is skipped. Fields are returned as their bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SCsvRecord {
    std::size_t m_nLine = 0; // the 1-based line on which the record starts
    std::vector<std::string> m_fields;
};

// The longest record taken, in bytes (its line end not counted): a password list's line
// holds a name, an address, a user name, a password and a note; a megabyte is far more
// than a note anyone keeps.
constexpr std::size_t kMaxCsvRecordBytes = std::size_t{1} << 20;

// Splits text into records; empty lines are skipped. False with "line L, column C: why"
// in strError when the text breaks the quoting rules: a quoted field that is not
// closed, a character after a closing quote other than a comma or a line end, or a
// quote inside a field that does not start with one; and for a record longer than
// kMaxCsvRecordBytes (at its start). Columns count characters.
bool ReadCsv(std::string_view text, std::vector<SCsvRecord>& records, std::string& strError);
