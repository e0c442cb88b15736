/*
 * Turns a field value into its stored hexadecimal text and back: the type string selects an
 * alphabet, characters become positions in it, and the key enciphers those positions.
 */
#include "protect/protectedvalue.h"

#include "platform/securewipe.h"
#include "protect/charset.h"
#include "protect/cipherkey.h"

#include <algorithm>

std::u16string DecodeProtectedValue(const CCipherKey& key, const std::u16string& strType,
                                    const std::u16string& strStored) {
    const CCharSet charSet = BuildCharSet(ParseTypeString(strType));
    std::u16string strIndices = key.Decipher(strStored);
    // A position past the alphabet wraps modulo its size, so a wrong key gives wrong text, not an
    // error.
    std::u16string strClear = DecodeFromIndices(charSet, strIndices);
    SecureWipe(strIndices);
    return strClear;
}

bool EncodeProtectedValue(const CCipherKey& key, const std::u16string& strType,
                          const std::u16string& strClear, std::u16string& strStored) {
    const CCharSet charSet = BuildCharSet(ParseTypeString(strType));
    std::u16string strIndices;
    const bool bEncoded = EncodeToIndices(charSet, strClear, strIndices);
    // Runs after a failed encoding too: "12x" under "(N)" stores the four digits for "12" and
    // returns false.
    strStored = key.Encipher(strIndices);
    SecureWipe(strIndices);
    return bEncoded;
}

bool ProtectedValueFitsKey(const CCipherKey& key, const std::u16string& strType,
                           const std::u16string& strStored) {
    return ProtectedValueFitsKey(key, BuildCharSet(ParseTypeString(strType)), strStored);
}

bool ProtectedValueFitsKey(const CCipherKey& key, const CCharSet& charSet,
                           const std::u16string& strStored) {
    std::u16string strIndices = key.Decipher(strStored);
    // Needs more than 8 bits: the full class counts 256, which every deciphered byte fits. With
    // ten digits, 9 fits and 10 does not; empty text always fits.
    const auto nCount = static_cast<char16_t>(charSet.GetCount());
    const bool bFits = std::all_of(strIndices.begin(), strIndices.end(),
                                   [nCount](char16_t nIndex) { return nIndex < nCount; });
    SecureWipe(strIndices);
    return bFits;
}
