#include "protect/cipherkey.h"

#include "platform/securewipe.h"

#include <iterator>

namespace {

// Sign-extends the byte to 32 bits, rotates left by nBits (0 to 31), keeps the low byte.
uint8_t RotateSignExtended(uint8_t b, unsigned nBits) {
    uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
    nBits &= 31;
    if (nBits != 0) {
        u = (u << nBits) | (u >> (32 - nBits));
    }
    return static_cast<uint8_t>(u & 0xFF);
}

const char16_t kHexDigits[] = u"0123456789abcdef";

int HexDigitValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') {
        return ch - u'0';
    }
    if (ch >= u'a' && ch <= u'f') {
        return ch - u'a' + 10;
    }
    if (ch >= u'A' && ch <= u'F') {
        return ch - u'A' + 10;
    }
    return -1;
}

bool IsAsciiSpace(char16_t ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

// Reads a pair of characters the lenient way: leading white space, an optional sign,
// then hexadecimal digits up to the first other character; no digits read as 0.
int ReadHexPair(const char16_t* pch, std::size_t nLen) {
    std::size_t i = 0;
    while (i < nLen && IsAsciiSpace(pch[i])) {
        ++i;
    }
    bool bNegative = false;
    if (i < nLen && (pch[i] == u'+' || pch[i] == u'-')) {
        bNegative = pch[i] == u'-';
        ++i;
    }
    int nValue = 0;
    for (; i < nLen; ++i) {
        int nDigit = HexDigitValue(pch[i]);
        if (nDigit < 0) {
            break;
        }
        nValue = nValue * 16 + nDigit;
    }
    return bNegative ? -nValue : nValue;
}

} // namespace

CCipherKey::CCipherKey(const CCipherKey& other) : m_strMasterKey(other.m_strMasterKey) {
    m_key[0] = other.m_key[0];
    m_key[1] = other.m_key[1];
    m_key[2] = other.m_key[2];
}

CCipherKey& CCipherKey::operator=(const CCipherKey& other) {
    if (this != &other) {
        WipeMasterKey();
        m_strMasterKey = other.m_strMasterKey;
        m_key[0] = other.m_key[0];
        m_key[1] = other.m_key[1];
        m_key[2] = other.m_key[2];
    }
    return *this;
}

CCipherKey::~CCipherKey() {
    Clear();
}

void CCipherKey::WipeMasterKey() {
    // Zero the characters in place before the string shrinks or reallocates, so neither
    // the released heap block nor the reused buffer keeps the old key.
    SecureWipe(m_strMasterKey);
}

namespace {

// Control characters, the space, the grave accent and the braces with the bar between them
// are refused; everything else, every non-ASCII unit and each half of a pair included, is
// allowed.
constexpr SKeyCharRange kKeyCharRanges[] = {
    {0x0000, 0x0020, false}, {0x0021, 0x005F, true},  {0x0060, 0x0060, false},
    {0x0061, 0x007A, true},  {0x007B, 0x007D, false}, {0x007E, 0xFFFF, true},
};

constexpr bool RangesCoverEveryUnit() {
    char16_t chNext = 0;
    for (const SKeyCharRange& range : kKeyCharRanges) {
        if (range.m_chFirst != chNext || range.m_chLast < range.m_chFirst) {
            return false;
        }
        chNext = static_cast<char16_t>(range.m_chLast + 1);
    }
    return kKeyCharRanges[std::size(kKeyCharRanges) - 1].m_chLast == 0xFFFF;
}
static_assert(RangesCoverEveryUnit());

} // namespace

std::span<const SKeyCharRange> CCipherKey::GetCharRanges() {
    return kKeyCharRanges;
}

bool CCipherKey::IsAllowedChar(char16_t ch) {
    for (const SKeyCharRange& range : kKeyCharRanges) {
        if (ch <= range.m_chLast) {
            return range.m_bAllowed;
        }
    }
    return false; // not reached: the last run ends at U+FFFF
}

int CCipherKey::GetCharValue(char16_t ch) {
    // The Base64 values where a character has one, so a key of Base64 characters
    // derives the bytes its Base64 decoding gives; every other unit by its low 6 bits.
    if (ch >= u'A' && ch <= u'Z') {
        return ch - u'A';
    }
    if (ch >= u'a' && ch <= u'z') {
        return ch - u'a' + 26;
    }
    if (ch >= u'0' && ch <= u'9') {
        return ch - u'0' + 52;
    }
    if (ch == u'+') {
        return 62;
    }
    if (ch == u'/') {
        return 63;
    }
    return ch % 64;
}

int CCipherKey::SetMasterKey(const std::u16string& strMasterKey) {
    uint32_t nSum = 0;
    for (std::size_t i = 0; i < strMasterKey.size(); ++i) {
        char16_t ch = strMasterKey[i];
        if (!IsAllowedChar(ch)) {
            SecureWipe(&nSum, sizeof nSum);
            return static_cast<int>(i);
        }
        nSum += static_cast<uint32_t>(GetCharValue(ch)) << (18 - 6 * (i % 4));
    }
    WipeMasterKey();
    m_strMasterKey = strMasterKey;
    m_key[0] = static_cast<uint8_t>((nSum >> 16) & 0xFF);
    m_key[1] = static_cast<uint8_t>((nSum >> 8) & 0xFF);
    m_key[2] = static_cast<uint8_t>(nSum & 0xFF);
    SecureWipe(&nSum, sizeof nSum);
    return -1;
}

int CCipherKey::SetKeyBytesOnly(const std::u16string& strMasterKey) {
    const int nBad = SetMasterKey(strMasterKey);
    if (nBad == -1) {
        WipeMasterKey();
    }
    return nBad;
}

bool CCipherKey::HasSameKeyBytes(const CCipherKey& other) const {
    unsigned nDiff = 0;
    for (int i = 0; i < 3; ++i) {
        nDiff |= static_cast<unsigned>(m_key[i] ^ other.m_key[i]);
    }
    return nDiff == 0;
}

void CCipherKey::Clear() {
    WipeMasterKey();
    SecureWipe(m_key, sizeof m_key);
}

uint8_t CCipherKey::GetKeyByte(int nPos) const {
    // Unsigned arithmetic keeps the period of 32 for every int, negative ones included.
    unsigned nStep = (static_cast<unsigned>(nPos) + 1u) % 32u;
    unsigned nSum = m_key[0] + RotateSignExtended(m_key[1], nStep) +
                    RotateSignExtended(m_key[2], (2u * nStep) % 32u);
    return static_cast<uint8_t>(nSum & 0xFF);
}

std::u16string CCipherKey::Encipher(const std::u16string& strValue) const {
    std::u16string strText;
    strText.reserve(strValue.size() * 2);
    for (std::size_t p = 0; p < strValue.size(); ++p) {
        unsigned b = (GetKeyByte(static_cast<int>(p)) + (strValue[p] & 0xFFu)) & 0xFFu;
        strText.push_back(kHexDigits[b >> 4]);
        strText.push_back(kHexDigits[b & 0xF]);
    }
    return strText;
}

std::u16string CCipherKey::Decipher(const std::u16string& strText) const {
    std::u16string strValue;
    strValue.reserve((strText.size() + 1) / 2);
    for (std::size_t p = 0; 2 * p < strText.size(); ++p) {
        std::size_t nLen = (2 * p + 1 < strText.size()) ? 2 : 1;
        int nNumber = ReadHexPair(strText.data() + 2 * p, nLen);
        int nUnit = (nNumber - GetKeyByte(static_cast<int>(p))) & 0xFF;
        strValue.push_back(static_cast<char16_t>(nUnit));
    }
    return strValue;
}
