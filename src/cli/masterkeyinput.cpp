#include "cli/masterkeyinput.h"

#include "cli/cliutil.h"
#include "platform/securewipe.h"
#include "platform/terminal.h"
#include "protect/cipherkey.h"

#include <iostream>
#include <unistd.h>

namespace {

// The 1-based character position of a UTF-16 index (a surrogate pair counts once).
std::size_t CharacterPosition(const std::u16string& str, std::size_t nIndex) {
    std::size_t nPos = 1;
    for (std::size_t i = 0; i < nIndex && i < str.size(); ++i) {
        bool bSecondHalf = str[i] >= 0xDC00 && str[i] <= 0xDFFF && i > 0 && str[i - 1] >= 0xD800 &&
                           str[i - 1] <= 0xDBFF;
        if (!bSecondHalf) {
            ++nPos;
        }
    }
    return nPos;
}

} // namespace

bool ReadMasterKey(std::istream& in, std::ostream& err, CCipherKey& key, const char* pszCommand) {
    const std::string strPrefix = std::string("quillet-cli ") + pszCommand + ": ";
    int nFd = (&in == &std::cin) ? STDIN_FILENO : -1;
    bool bTerminal = CTerminal::IsTerminal(nFd);
    if (bTerminal) {
        err << "Master key: " << std::flush;
    }
    std::string strLine;
    bool bRead = CTerminal::ReadLineWithoutEcho(in, nFd, strLine);
    if (!bRead) {
        SecureWipe(strLine);
        err << strPrefix << "no master key on standard input\n";
        return false;
    }
    std::u16string strKey;
    bool bValid = FromUtf8(strLine, strKey);
    SecureWipe(strLine);
    if (!bValid) {
        SecureWipe(strKey);
        err << strPrefix << "the master key is not valid UTF-8\n";
        return false;
    }
    int nBad = key.SetMasterKey(strKey);
    if (nBad >= 0) {
        // Name the position only: the character is part of the secret.
        err << strPrefix
            << "the master key has a character that is not allowed at "
               "position "
            << CharacterPosition(strKey, static_cast<std::size_t>(nBad))
            << " (control characters, space, ` { | } are not allowed)\n";
        SecureWipe(strKey);
        return false;
    }
    SecureWipe(strKey);
    return true;
}
