#include "protect/charset.h"

#include "platform/securerandom.h"
#include "platform/securewipe.h"

#include <stdexcept>
#include <vector>

namespace {

bool IsMark(unsigned b) {
    return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
           (b >= 0x7B && b <= 0x7E);
}

bool IsInClass(int nFlag, unsigned b) {
    switch (nFlag) {
    case kClassUpper:
        return b >= 0x41 && b <= 0x5A;
    case kClassLower:
        return b >= 0x61 && b <= 0x7A;
    case kClassNumber:
        return b >= 0x30 && b <= 0x39;
    case kClassEmail:
        return b == 0x2D || b == 0x2E || b == 0x5F;
    case kClassMark:
        return IsMark(b);
    case kClassChar:
        return b >= 0x21 && b <= 0xFF;
    case kClassFull:
        return b <= 0xFF;
    default:
        return false;
    }
}

// The class whose letter a code gets when classes are derived from a value.
int DeriveClass(unsigned b) {
    if (b <= 0x20) {
        return kClassFull;
    }
    if (b == 0x2D || b == 0x2E || b == 0x5F) {
        return kClassEmail;
    }
    if (IsMark(b)) {
        return kClassMark;
    }
    if (b >= 0x30 && b <= 0x39) {
        return kClassNumber;
    }
    if (b >= 0x41 && b <= 0x5A) {
        return kClassUpper;
    }
    if (b >= 0x61 && b <= 0x7A) {
        return kClassLower;
    }
    return kClassChar; // 0x7F to 0xFF
}

} // namespace

int CCharSet::FindCode(char16_t ch) const {
    if (ch > 0xFF) {
        return -1;
    }
    for (int i = 0; i < m_nCount; ++i) {
        if (m_codes[i] == ch) {
            return i;
        }
    }
    return -1;
}

std::u16string CCharSet::ToString() const {
    std::u16string str;
    str.reserve(m_nCount);
    for (int i = 0; i < m_nCount; ++i) {
        str.push_back(static_cast<char16_t>(m_codes[i]));
    }
    return str;
}

void CCharSet::AppendCode(uint8_t nCode) {
    if (m_nCount < 256) {
        m_codes[m_nCount++] = nCode;
    }
}

int ParseTypeString(const std::u16string& strType) {
    int nFlags = 0;
    for (const SCharClass& cls : kCharClasses) {
        if (strType.find(cls.m_chLetter) != std::u16string::npos) {
            nFlags |= cls.m_nFlag;
        }
    }
    return nFlags;
}

std::u16string FormatTypeString(int nFlags) {
    std::u16string str = u"(";
    for (const SCharClass& cls : kCharClasses) {
        if (nFlags & cls.m_nFlag) {
            str.push_back(cls.m_chLetter);
        }
    }
    str.push_back(u')');
    return str;
}

std::u16string DeriveTypeString(const std::u16string& strValue) {
    int nFlags = 0;
    for (char16_t ch : strValue) {
        // Units above U+00FF get the letter of their low byte: no class holds them, and
        // the settings dialog only needs some class to pre-select.
        nFlags |= DeriveClass(ch & 0xFFu);
    }
    return FormatTypeString(nFlags);
}

CCharSet BuildCharSet(int nFlags) {
    bool marks[256] = {};
    for (const SCharClass& cls : kCharClasses) {
        if (nFlags & cls.m_nFlag) {
            for (unsigned b = 0; b < 256; ++b) {
                marks[b] = marks[b] || IsInClass(cls.m_nFlag, b);
            }
        }
    }
    CCharSet charSet;
    for (unsigned b = 0; b < 256; ++b) {
        if (marks[b]) {
            charSet.AppendCode(static_cast<uint8_t>(b));
        }
    }
    return charSet;
}

int SmallestClassFlags(const std::u16string& strValue) {
    int nFlags = 0;
    for (char16_t ch : strValue) {
        if (ch > 0xFF) {
            return -1;
        }
        nFlags |= DeriveClass(ch);
    }
    // F holds every code and C every code but the controls and the space, U, L, N and M
    // among them; M holds E. A class that another chosen class holds adds nothing.
    if ((nFlags & kClassFull) != 0) {
        return kClassFull;
    }
    if ((nFlags & kClassChar) != 0) {
        return kClassChar;
    }
    if ((nFlags & kClassMark) != 0) {
        nFlags &= ~kClassEmail;
    }
    return nFlags;
}

bool EncodeToIndices(const CCharSet& charSet, const std::u16string& strValue,
                     std::u16string& strIndices) {
    strIndices.clear();
    for (char16_t ch : strValue) {
        if (ch > 0xFF || charSet.GetCount() == 0) {
            return false;
        }
        int nPos = charSet.FindCode(ch);
        if (nPos < 0) {
            return false;
        }
        strIndices.push_back(static_cast<char16_t>(nPos));
    }
    return true;
}

std::u16string DecodeFromIndices(const CCharSet& charSet, const std::u16string& strIndices) {
    std::u16string strValue;
    strValue.reserve(strIndices.size());
    int nCount = charSet.GetCount();
    for (char16_t u : strIndices) {
        if (nCount == 0) {
            strValue.push_back(u' ');
        } else {
            strValue.push_back(static_cast<char16_t>(charSet.GetCode((u & 0xFF) % nCount)));
        }
    }
    return strValue;
}

std::u16string GeneratePassword(const CCharSet& charSet, int nLength) {
    return GeneratePassword(charSet, nLength, CSecureRandom::Fill);
}

std::u16string GeneratePassword(const CCharSet& charSet, int nLength, const ByteSource& fnSource) {
    int nCount = charSet.GetCount();
    if (nCount <= 0) {
        throw std::invalid_argument("GeneratePassword: empty alphabet");
    }
    std::u16string strValue;
    if (nLength <= 0) {
        return strValue;
    }
    strValue.reserve(nLength);
    // A byte r is used only below the largest multiple of count that fits in 256, so
    // r mod count hits every position equally often; other bytes are drawn again.
    const unsigned nLimit = 256u - (256u % static_cast<unsigned>(nCount));
    std::vector<uint8_t> bytes(static_cast<std::size_t>(nLength));
    std::size_t nNext = bytes.size();
    while (strValue.size() < static_cast<std::size_t>(nLength)) {
        if (nNext == bytes.size()) {
            // Refill only what is still missing; rejections are rare, so this is
            // usually one call. The used bytes are zeroed first: a shrinking resize
            // leaves them in the buffer, past the end the last wipe covers.
            SecureWipe(bytes.data(), bytes.size());
            bytes.resize(static_cast<std::size_t>(nLength) - strValue.size());
            fnSource(bytes.data(), bytes.size());
            nNext = 0;
        }
        unsigned r = bytes[nNext++];
        if (r < nLimit) {
            strValue.push_back(
                static_cast<char16_t>(charSet.GetCode(static_cast<int>(r % nCount))));
        }
    }
    // The drawn bytes determine the password; do not leave them behind.
    SecureWipe(bytes);
    return strValue;
}
