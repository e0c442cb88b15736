#pragma once

// The master key of the commands that decipher or encipher fields, read from standard
// input as one line.
#include <iosfwd>

class CCipherKey;

// Reads the master key line from in and sets it into key, or writes why not to err as
// "quillet-cli <command>: ..." and returns false. When in is the process's standard input
// and a terminal, a prompt goes to err first and the line is read without echo. Every
// copy of the key made here is wiped.
bool ReadMasterKey(std::istream& in, std::ostream& err, CCipherKey& key, const char* pszCommand);
