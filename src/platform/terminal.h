#pragma once

// Reading a secret line from standard input, without echo when it is a terminal.
#include <iosfwd>
#include <string>

class CTerminal {
public:
    static bool IsTerminal(int nFd);
    // Reads one line from in (without its line end). When nFd is a terminal, echo is
    // off on it while the line is read (the line end is still echoed) and restored
    // afterwards, also when a signal ends the process meanwhile (Ctrl-C, a kill).
    // False at the end of input with nothing read.
    static bool ReadLineWithoutEcho(std::istream& in, int nFd, std::string& strLine);
};
