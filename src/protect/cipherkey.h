#pragma once

// The master key in effect and the field cipher derived from it. A protected field
// value is held only as the hexadecimal text that Encipher writes.
#include <cstdint>
#include <span>
#include <string>

// One run of code units of the table of a master key's characters: allowed or not.
struct SKeyCharRange {
    char16_t m_chFirst;
    char16_t m_chLast; // included
    bool m_bAllowed;
};

class CCipherKey {
public:
    CCipherKey() = default;
    // Copies hold their own copy of the key and wipe it themselves. No move operations
    // are declared on purpose: a moved-from short string would keep the key's characters
    // in its inline buffer, so moves fall back to copies.
    CCipherKey(const CCipherKey& other);
    CCipherKey& operator=(const CCipherKey& other);
    ~CCipherKey();

    // -1 when every character is allowed (the key is taken), otherwise the 0-based index
    // of the first character that is not allowed (nothing changes).
    int SetMasterKey(const std::u16string& strMasterKey);
    // The same check and key bytes, but the text is not kept (GetMasterKey() is then
    // empty): for a holder that only enciphers and deciphers, such as the main window,
    // whose key text would otherwise sit in memory for the whole run.
    int SetKeyBytesOnly(const std::u16string& strMasterKey);
    const std::u16string& GetMasterKey() const { return m_strMasterKey; }
    // Whether both give the same key bytes (and so decipher every value alike), compared
    // without an early exit.
    bool HasSameKeyBytes(const CCipherKey& other) const;
    // Forgets the key: empty master key (its memory zeroed) and key bytes 0, 0, 0.
    void Clear();

    // Key byte for character position nPos; repeats with period 32.
    uint8_t GetKeyByte(int nPos) const;
    // Two lower-case hex digits per code unit; only each unit's low byte is kept.
    std::u16string Encipher(const std::u16string& strValue) const;
    // Reads the text two characters at a time as hexadecimal; never fails.
    std::u16string Decipher(const std::u16string& strText) const;

    // Whether a code unit may appear in a master key, and its 6-bit value (0 to 63).
    // The value table is part of the store's compatibility: changing it makes every
    // protected value of existing stores decipher to other characters.
    static bool IsAllowedChar(char16_t ch);
    // The table IsAllowedChar reads: runs in ascending order covering U+0000 to U+FFFF,
    // for the texts that tell the user which characters a key may hold.
    static std::span<const SKeyCharRange> GetCharRanges();
    static int GetCharValue(char16_t ch);

private:
    void WipeMasterKey();

    std::u16string m_strMasterKey;
    uint8_t m_key[3] = {0, 0, 0};
};
