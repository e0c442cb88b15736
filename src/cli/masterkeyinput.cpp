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

int StandardInputFd(const std::istream& in) {
    return (&in == &std::cin) ? STDIN_FILENO : -1;
}

} // namespace

std::size_t CountKeyCharacters(const std::u16string& strKey) {
    return CharacterPosition(strKey, strKey.size()) - 1;
}

bool ReadMasterKey(std::istream& in, std::ostream& err, CCipherKey& key, const char* pszCommand,
                   const char* pszPrompt) {
    const std::string strPrefix = std::string("quillet-cli ") + pszCommand + ": ";
    int nFd = StandardInputFd(in);
    bool bTerminal = CTerminal::IsTerminal(nFd);
    if (bTerminal) {
        err << pszPrompt << std::flush;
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

bool ReadNewMasterKey(std::istream& in, std::ostream& err, CCipherKey& key, const char* pszCommand,
                      const char* pszPrompt, std::size_t nMinChars) {
    if (!ReadMasterKey(in, err, key, pszCommand, pszPrompt)) {
        return false;
    }
    const std::string strPrefix = std::string("quillet-cli ") + pszCommand + ": ";
    if (CountKeyCharacters(key.GetMasterKey()) < nMinChars) {
        key.Clear();
        err << strPrefix << "the new master key must have at least " << nMinChars
            << " characters\n";
        return false;
    }
    if (CTerminal::IsTerminal(StandardInputFd(in))) {
        CCipherKey again;
        if (!ReadMasterKey(in, err, again, pszCommand, "Again: ")) {
            key.Clear();
            return false;
        }
        const std::u16string& a = key.GetMasterKey();
        const std::u16string& b = again.GetMasterKey();
        // Compared whole, whatever the first difference: the time says nothing of the key.
        unsigned nDiffer = a.size() == b.size() ? 0u : 1u;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            nDiffer |= static_cast<unsigned>(a[i] ^ b[i]);
        }
        if (nDiffer != 0) {
            key.Clear();
            err << strPrefix << "the two master keys differ; nothing was changed\n";
            return false;
        }
    }
    return true;
}

const CCipherKey* CCliMasterKey::Get() {
    if (m_eState == EState::NotRead) {
        m_eState = ReadMasterKey(m_in, m_err, m_key, m_pszCommand, m_pszPrompt) ? EState::Read
                                                                                : EState::Failed;
    }
    return m_eState == EState::Read ? &m_key : nullptr;
}
