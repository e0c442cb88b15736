// libFuzzer target for a data field's type string and the values it governs, as they come
// from a store: the type string, a clear value and a stored (enciphered) value are all
// outside text. Input: one byte n, then UTF-16LE units: the first n % 64 of them are the
// type string, the rest split in half into the clear value and the stored value.
// Checks: the classes read back from their written form; the alphabet is strictly
// ascending and empty only without classes; a value that encodes decodes to itself,
// directly and through the field cipher; a stored value of any form decodes to characters
// of the alphabet; the classes derived from a value cover it.
#include "protect/charset.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"

#include "fuzzcheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const CCipherKey& Key() {
    static const CCipherKey key = [] {
        CCipherKey k;
        FUZZ_CHECK(k.SetMasterKey(u"fuzz-key") == -1);
        return k;
    }();
    return key;
}

void CheckAlphabet(const CCharSet& charSet, int nFlags) {
    FUZZ_CHECK(charSet.GetCount() >= 0 && charSet.GetCount() <= 256);
    FUZZ_CHECK((charSet.GetCount() == 0) == (nFlags == 0));
    for (int i = 1; i < charSet.GetCount(); ++i) {
        FUZZ_CHECK(charSet.GetCode(i - 1) < charSet.GetCode(i));
    }
    for (int i = 0; i < charSet.GetCount(); ++i) {
        FUZZ_CHECK(charSet.FindCode(charSet.GetCode(i)) == i);
    }
}

bool InAlphabet(const CCharSet& charSet, const std::u16string& str) {
    for (char16_t ch : str) {
        if (charSet.FindCode(ch) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 1) {
        return 0;
    }
    std::u16string strUnits;
    for (std::size_t i = 1; i + 1 < nSize; i += 2) {
        strUnits.push_back(static_cast<char16_t>(pData[i] | (pData[i + 1] << 8)));
    }
    const std::size_t nType = std::min<std::size_t>(pData[0] % 64, strUnits.size());
    const std::u16string strType = strUnits.substr(0, nType);
    const std::size_t nRest = strUnits.size() - nType;
    const std::u16string strClear = strUnits.substr(nType, nRest / 2);
    const std::u16string strStored = strUnits.substr(nType + nRest / 2);

    const int nFlags = ParseTypeString(strType);
    FUZZ_CHECK((nFlags & ~kClassAll) == 0);
    const std::u16string strFormatted = FormatTypeString(nFlags);
    FUZZ_CHECK(ParseTypeString(strFormatted) == nFlags);
    FUZZ_CHECK((strFormatted.size() > 2) == (nFlags != 0));
    const CCharSet charSet = BuildCharSet(nFlags);
    CheckAlphabet(charSet, nFlags);

    // A clear value: encodes exactly when every character is in the alphabet, and then
    // comes back unchanged, directly and through the cipher.
    std::u16string strIndices;
    const bool bEncoded = EncodeToIndices(charSet, strClear, strIndices);
    FUZZ_CHECK(bEncoded == InAlphabet(charSet, strClear));
    if (bEncoded) {
        for (char16_t u : strIndices) {
            FUZZ_CHECK(u < charSet.GetCount());
        }
        FUZZ_CHECK(DecodeFromIndices(charSet, strIndices) == strClear);
    }
    std::u16string strEnciphered;
    const bool bProtected = EncodeProtectedValue(Key(), strType, strClear, strEnciphered);
    FUZZ_CHECK(bProtected == bEncoded);
    FUZZ_CHECK(!bProtected || DecodeProtectedValue(Key(), strType, strEnciphered) == strClear);

    // Positions of any form decode, one character each, to characters of the alphabet.
    const std::u16string strDecoded = DecodeFromIndices(charSet, strStored);
    FUZZ_CHECK(strDecoded.size() == strStored.size());
    FUZZ_CHECK(charSet.GetCount() == 0 ? strDecoded.find_first_not_of(u' ') == std::u16string::npos
                                       : InAlphabet(charSet, strDecoded));
    // A stored value of any form (another writer, a damaged store) decodes without error.
    const std::u16string strShown = DecodeProtectedValue(Key(), strType, strStored);
    FUZZ_CHECK(charSet.GetCount() == 0 || InAlphabet(charSet, strShown));

    // The derived classes are in written form and cover every character up to U+00FF.
    const std::u16string strDerived = DeriveTypeString(strClear);
    FUZZ_CHECK(FormatTypeString(ParseTypeString(strDerived)) == strDerived);
    bool bNarrow = true;
    for (char16_t ch : strClear) {
        bNarrow = bNarrow && ch <= 0xFF;
    }
    std::u16string strDerivedIndices;
    FUZZ_CHECK(bNarrow == EncodeToIndices(BuildCharSet(ParseTypeString(strDerived)), strClear,
                                          strDerivedIndices));
    return 0;
}
