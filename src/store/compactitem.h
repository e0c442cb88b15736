#pragma once

#include "store/passworditem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class CStoreArchive;

// An item as the data set holds it: the two ids inline and everything else in one heap
// block of 16-bit units. A CPasswordItem holds 18 strings of its own (632 bytes before any
// text, and a heap block for every string the small-string buffer cannot hold); a store of
// 100,000 items would then take about three times its file size.
//
// The block, in units:
//   a header word: bits 0-4 set where field 1-5 is protected with the flag 1;
//     bit 14: the reserved value follows (2 units, low half first), else it is 0;
//     bit 15: the five flags follow in full (10 units), and bits 0-4 are unused;
//   then the 18 strings in the order of the item record (name, description, address, and
//   label, value and type of each field), each as a number and its text. The number is
//   the length times two, plus one where the text is narrow: every code unit of it lies
//   below 0x100 and it is held one byte per code unit (padded to whole units). Enciphered
//   values, addresses and type strings are narrow and take half the room. The name is
//   always held wide, so that it can be read in place.
// A number takes 15 bits per unit, lowest first; the top bit marks that another unit
// follows. Lengths below 16384 therefore take one unit, and any length has a form.
class CCompactItem {
public:
    // Holds every field of the item, the ids included.
    explicit CCompactItem(const CPasswordItem& item);
    // Copies hold blocks of their own (a data set may be copied whole).
    CCompactItem(const CCompactItem& other);
    CCompactItem& operator=(const CCompactItem& other);
    CCompactItem(CCompactItem&&) noexcept = default;
    CCompactItem& operator=(CCompactItem&&) noexcept = default;
    ~CCompactItem() = default;

    // Every field of the item, the ids included; the strings of out are reused.
    void Decode(CPasswordItem& out) const;
    CPasswordItem ToItem() const;
    // A string of the block as it lies there, read without a copy: wide code units, or
    // narrow ones of one byte each. Valid while this record holds its block.
    struct SStoredText {
        const char16_t* m_pWide = nullptr;
        const unsigned char* m_pNarrow = nullptr;
        std::size_t m_nLength = 0;

        std::size_t size() const { return m_nLength; }
        char16_t operator[](std::size_t i) const { return m_pWide ? m_pWide[i] : m_pNarrow[i]; }
        std::u16string ToString() const;
    };
    // Only the value and type string of each protected field, in place, for walks over the
    // whole store that need nothing else; the rows as bits 0-4 (field 1 is bit 0). The
    // entries of the other rows are left as they were.
    unsigned GetProtectedFields(SStoredText (&values)[5], SStoredText (&types)[5]) const;
    // Every string of the block in place, in the order of the item record: name,
    // description, address, then label, value and type of each field (kStringCount in
    // all); the protected rows as bits 0-4 (field 1 is bit 0), as GetProtectedFields.
    static constexpr std::size_t kStringCount = 3 + 3 * 5;
    unsigned GetStrings(SStoredText (&strings)[kStringCount]) const;
    // The name in place: valid while this record holds its block.
    std::u16string_view GetName() const;

    // Zeroes the block in place (its texts), for a data set that is wiped.
    void Wipe();

    // The item record of the store file (everything but the ids), streamed from the block.
    void Write(CStoreArchive& ar) const;

    // The units a string's number takes (at most kMaxNumberUnits) written to pOut, and
    // the number read back from units; exposed so that every form can be checked.
    static constexpr std::size_t kMaxNumberUnits = 5; // 75 bits cover any 64-bit number
    static std::size_t PutNumber(char16_t* pOut, std::uint64_t nNumber);
    static std::uint64_t TakeNumber(const char16_t*& p);

    std::int32_t m_nGroupID = 0; // -1: deleted
    std::int32_t m_nID = 0;

private:
    // The block's string part starts after the header word and its extra units.
    const char16_t* Strings() const;
    // The block's size in code units.
    std::size_t Units() const;

    std::unique_ptr<char16_t[]> m_pBlock;
};
