#include "cli/masterkeyinput.h"

#include "cli/cliutil.h"
#include "platform/securewipe.h"
#include "platform/terminal.h"
#include "protect/cipherkey.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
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

// The bytes of one key line, handed on one at a time: from the process's standard input
// straight through read(2), so that no stdio buffer keeps the key for the rest of the run
// and nothing after the line end is taken from the descriptor (the next key's line stays
// there), or from another stream (the tests' string streams). At most
// kMaxMasterKeyLineBytes + 1 of them: a longer line is cut there (IsCut).
class CKeyLineBuffer : public std::streambuf {
public:
    CKeyLineBuffer(std::istream& in, int nFd)
        : m_pSource(nFd >= 0 ? nullptr : in.rdbuf()), m_nFd(nFd) {}
    ~CKeyLineBuffer() override { SecureWipe(&m_ch, sizeof(m_ch)); }
    CKeyLineBuffer(const CKeyLineBuffer&) = delete;
    CKeyLineBuffer& operator=(const CKeyLineBuffer&) = delete;

    bool IsCut() const { return m_bCut; }
    int GetReadErrno() const { return m_nErrno; }

protected:
    int_type underflow() override {
        if (m_nDelivered > kMaxMasterKeyLineBytes) {
            m_bCut = true;
            return traits_type::eof();
        }
        if (m_pSource != nullptr) {
            const int_type c = m_pSource->sbumpc();
            if (traits_type::eq_int_type(c, traits_type::eof())) {
                return c;
            }
            m_ch = traits_type::to_char_type(c);
        } else {
            ssize_t n = 0;
            do {
                n = ::read(m_nFd, &m_ch, 1);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                m_nErrno = n < 0 ? errno : 0;
                return traits_type::eof();
            }
        }
        ++m_nDelivered;
        setg(&m_ch, &m_ch, &m_ch + 1);
        return traits_type::to_int_type(m_ch);
    }

private:
    std::streambuf* m_pSource;
    int m_nFd;
    char m_ch = 0;
    std::size_t m_nDelivered = 0;
    bool m_bCut = false;
    int m_nErrno = 0;
};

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
    // Room for the longest line taken, so that no copy of a shorter buffer is left behind
    // as the line grows.
    strLine.reserve(kMaxMasterKeyLineBytes + 1);
    CKeyLineBuffer buffer(in, nFd);
    std::istream line(&buffer);
    bool bRead = CTerminal::ReadLineWithoutEcho(line, nFd, strLine);
    if (!bRead || buffer.IsCut() || strLine.size() > kMaxMasterKeyLineBytes) {
        const bool bCut = bRead;
        SecureWipe(strLine);
        if (bCut) {
            err << strPrefix << "the master key line is longer than " << kMaxMasterKeyLineBytes
                << " bytes\n";
        } else if (buffer.GetReadErrno() != 0 && buffer.GetReadErrno() != EBADF) {
            // (EBADF: standard input is closed, which is no key either.)
            err << strPrefix << "cannot read the master key from standard input: "
                << std::strerror(buffer.GetReadErrno()) << '\n';
        } else {
            err << strPrefix << "no master key on standard input\n";
        }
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
