#include "store/compactitem.h"

#include "platform/securewipe.h"

#include "store/storearchive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace {

constexpr char16_t kReservedFollows = 0x4000;
constexpr char16_t kFlagsFollow = 0x8000;
constexpr std::size_t kStringCount = CCompactItem::kStringCount;

// The 18 strings of an item in the order of its record.
template <typename TItem> auto StringsOf(TItem& item) {
    using TString =
        std::conditional_t<std::is_const_v<TItem>, const std::u16string, std::u16string>;
    std::array<TString*, kStringCount> strings{&item.m_strName, &item.m_strDescription,
                                               &item.m_strAddress};
    std::size_t n = 3;
    for (auto& field : item.m_fields) {
        strings[n++] = &field.m_strLabel;
        strings[n++] = &field.m_strValue;
        strings[n++] = &field.m_strType;
    }
    return strings;
}

void PutInt32(char16_t*& p, std::int32_t n) {
    const auto u = static_cast<std::uint32_t>(n);
    *p++ = static_cast<char16_t>(u & 0xFFFF);
    *p++ = static_cast<char16_t>(u >> 16);
}

std::int32_t TakeInt32(const char16_t*& p) {
    const std::uint32_t u = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 16);
    p += 2;
    return static_cast<std::int32_t>(u);
}

// One string of a block: wide code units, or narrow ones of one byte each.
using SText = CCompactItem::SStoredText;

SText TakeText(const char16_t*& p) {
    // Nearly every length takes one unit: read it here, the general way only past that.
    std::uint64_t nNumber = *p;
    if ((nNumber & 0x8000) == 0) {
        ++p;
    } else {
        nNumber = CCompactItem::TakeNumber(p);
    }
    SText text;
    text.m_nLength = static_cast<std::size_t>(nNumber >> 1);
    if (nNumber & 1) {
        text.m_pNarrow = reinterpret_cast<const unsigned char*>(p);
        p += (text.m_nLength + 1) / 2;
    } else {
        text.m_pWide = p;
        p += text.m_nLength;
    }
    return text;
}

// Four code units as one 64-bit value.
std::uint64_t Load4(const char16_t* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Little-endian hosts only: the unit of the lowest address is in the lowest bits.
void StoreLow4(std::uint64_t x, unsigned char* pDst) {
    const auto packed = static_cast<std::uint32_t>(
        (x & 0xFF) | ((x >> 8) & 0xFF00) | ((x >> 16) & 0xFF0000) | ((x >> 24) & 0xFF000000));
    std::memcpy(pDst, &packed, sizeof packed);
}

// Whether every code unit lies below 0x100. Four units at a time, the last four overlapping
// the ones before: the load packs every string of the store, most of them short, and a
// unit-by-unit loop made it a third slower.
bool IsNarrow(const std::u16string& str) {
    const char16_t* p = str.data();
    const std::size_t n = str.size();
    std::uint64_t nAll = 0;
    if (n >= 4) {
        for (std::size_t i = 0; i + 4 < n; i += 4) {
            nAll |= Load4(p + i);
        }
        nAll |= Load4(p + n - 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            nAll |= p[i];
        }
    }
    return (nAll & 0xFF00FF00FF00FF00u) == 0; // the high byte of every unit
}

// The low bytes of n code units, in the same way.
void Narrow(const char16_t* pSrc, std::size_t n, unsigned char* pDst) {
    if (std::endian::native == std::endian::little && n >= 4) {
        for (std::size_t i = 0; i + 4 < n; i += 4) {
            StoreLow4(Load4(pSrc + i), pDst + i);
        }
        StoreLow4(Load4(pSrc + n - 4), pDst + n - 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            pDst[i] = static_cast<unsigned char>(pSrc[i]);
        }
    }
}

// The units a string takes in a block, its number included.
std::size_t UnitsFor(const std::u16string& str, bool bNarrow) {
    char16_t number[CCompactItem::kMaxNumberUnits];
    const std::size_t nText = bNarrow ? (str.size() + 1) / 2 : str.size();
    return CCompactItem::PutNumber(number, (std::uint64_t(str.size()) << 1) | bNarrow) + nText;
}

char16_t* PutText(char16_t* p, const std::u16string& str, bool bNarrow) {
    p += CCompactItem::PutNumber(p, (std::uint64_t(str.size()) << 1) | bNarrow);
    if (!bNarrow) {
        if (!str.empty()) {
            std::memcpy(p, str.data(), str.size() * sizeof(char16_t));
        }
        return p + str.size();
    }
    auto* pBytes = reinterpret_cast<unsigned char*>(p);
    Narrow(str.data(), str.size(), pBytes);
    if (str.size() % 2 != 0) {
        pBytes[str.size()] = 0; // the padding byte: no block holds an undefined byte
    }
    return p + (str.size() + 1) / 2;
}

void AssignText(std::u16string& str, const SText& text) {
    if (text.m_pWide != nullptr) {
        str.assign(text.m_pWide, text.m_nLength);
    } else {
        // Widened in place: assign() from a range of bytes would build a temporary string,
        // a heap block for every text longer than the small-string buffer.
        str.resize(text.m_nLength);
        std::copy(text.m_pNarrow, text.m_pNarrow + text.m_nLength, str.begin());
    }
}

void WriteText(CStoreArchive& ar, const SText& text) {
    if (text.m_pWide != nullptr) {
        ar.WriteString(std::u16string_view(text.m_pWide, text.m_nLength));
    } else {
        ar.WriteLatin1String(
            std::string_view(reinterpret_cast<const char*>(text.m_pNarrow), text.m_nLength));
    }
}

// The header word's fields, read from the front of a block.
struct SHeader {
    std::int32_t m_nReserved = 0;
    std::array<std::int32_t, 5> m_flags{};
};

SHeader TakeHeader(const char16_t*& p) {
    SHeader header;
    const char16_t word = *p++;
    if (word & kReservedFollows) {
        header.m_nReserved = TakeInt32(p);
    }
    for (std::size_t i = 0; i < header.m_flags.size(); ++i) {
        header.m_flags[i] = (word & kFlagsFollow) ? TakeInt32(p) : (word >> i) & 1;
    }
    return header;
}

} // namespace

std::size_t CCompactItem::PutNumber(char16_t* pOut, std::uint64_t nNumber) {
    std::size_t n = 0;
    while (nNumber >= 0x8000) {
        pOut[n++] = static_cast<char16_t>(0x8000 | (nNumber & 0x7FFF));
        nNumber >>= 15;
    }
    pOut[n++] = static_cast<char16_t>(nNumber);
    return n;
}

std::uint64_t CCompactItem::TakeNumber(const char16_t*& p) {
    std::uint64_t nNumber = 0;
    for (int nShift = 0;; nShift += 15) {
        const char16_t u = *p++;
        nNumber |= std::uint64_t(u & 0x7FFF) << nShift;
        if ((u & 0x8000) == 0) {
            return nNumber;
        }
    }
}

CCompactItem::CCompactItem(const CPasswordItem& item)
    : m_nGroupID(item.m_nGroupID), m_nID(item.m_nID) {
    // Flags of 0 and 1, the only ones the program sets, fit in the header word.
    char16_t header = 0;
    bool bPlainFlags = true;
    for (std::size_t i = 0; i < item.m_fields.size(); ++i) {
        const std::int32_t nFlag = item.m_fields[i].m_bProtected;
        if (nFlag == 1) {
            header = static_cast<char16_t>(header | (1u << i));
        } else if (nFlag != 0) {
            bPlainFlags = false;
        }
    }
    std::size_t nUnits = 1;
    if (!bPlainFlags) {
        header = kFlagsFollow;
        nUnits += 2 * item.m_fields.size();
    }
    if (item.m_nReserved != 0) {
        header |= kReservedFollows;
        nUnits += 2;
    }
    const auto strings = StringsOf(item);
    std::array<bool, kStringCount> narrow{};
    for (std::size_t i = 0; i < kStringCount; ++i) {
        narrow[i] = i != 0 && IsNarrow(*strings[i]); // the name is read in place: wide
        nUnits += UnitsFor(*strings[i], narrow[i]);
    }

    m_pBlock = std::make_unique_for_overwrite<char16_t[]>(nUnits);
    char16_t* p = m_pBlock.get();
    *p++ = header;
    if (header & kReservedFollows) {
        PutInt32(p, item.m_nReserved);
    }
    if (header & kFlagsFollow) {
        for (const CPasswordField& field : item.m_fields) {
            PutInt32(p, field.m_bProtected);
        }
    }
    for (std::size_t i = 0; i < kStringCount; ++i) {
        p = PutText(p, *strings[i], narrow[i]);
    }
}

CCompactItem::CCompactItem(const CCompactItem& other)
    : m_nGroupID(other.m_nGroupID), m_nID(other.m_nID) {
    if (!other.m_pBlock) {
        return; // moved from
    }
    const std::size_t nUnits = other.Units();
    m_pBlock = std::make_unique_for_overwrite<char16_t[]>(nUnits);
    std::memcpy(m_pBlock.get(), other.m_pBlock.get(), nUnits * sizeof(char16_t));
}

CCompactItem& CCompactItem::operator=(const CCompactItem& other) {
    if (this != &other) {
        *this = CCompactItem(other);
    }
    return *this;
}

void CCompactItem::Wipe() {
    if (m_pBlock) {
        SecureWipe(m_pBlock.get(), Units() * sizeof(char16_t));
    }
}

std::size_t CCompactItem::Units() const {
    const char16_t* p = Strings();
    for (std::size_t i = 0; i < kStringCount; ++i) {
        TakeText(p);
    }
    return static_cast<std::size_t>(p - m_pBlock.get());
}

void CCompactItem::Decode(CPasswordItem& out) const {
    const char16_t* p = m_pBlock.get();
    const SHeader header = TakeHeader(p);
    out.m_nGroupID = m_nGroupID;
    out.m_nID = m_nID;
    out.m_nReserved = header.m_nReserved;
    for (std::size_t i = 0; i < header.m_flags.size(); ++i) {
        out.m_fields[i].m_bProtected = header.m_flags[i];
    }
    for (std::u16string* pStr : StringsOf(out)) {
        AssignText(*pStr, TakeText(p));
    }
}

std::u16string CCompactItem::SStoredText::ToString() const {
    std::u16string str;
    AssignText(str, *this);
    return str;
}

unsigned CCompactItem::GetProtectedFields(SStoredText (&values)[5], SStoredText (&types)[5]) const {
    const char16_t* p = m_pBlock.get();
    const SHeader header = TakeHeader(p);
    unsigned nRows = 0;
    for (std::size_t i = 0; i < header.m_flags.size(); ++i) {
        nRows |= header.m_flags[i] != 0 ? 1u << i : 0u;
    }
    if (nRows == 0) {
        return 0;
    }
    // The strings not needed are stepped over here, where the step is inlined: a walk over
    // the whole store spends most of its time on them.
    const auto skip = [&p] {
        std::uint64_t nNumber = *p;
        if ((nNumber & 0x8000) == 0) {
            ++p;
        } else {
            nNumber = CCompactItem::TakeNumber(p);
        }
        const std::size_t nLength = static_cast<std::size_t>(nNumber >> 1);
        p += (nNumber & 1) ? (nLength + 1) / 2 : nLength;
    };
    skip(); // name
    skip(); // description
    skip(); // address
    for (std::size_t i = 0; i < header.m_flags.size(); ++i) {
        skip(); // label
        if (nRows & (1u << i)) {
            values[i] = TakeText(p);
            types[i] = TakeText(p);
        } else {
            skip();
            skip();
        }
    }
    return nRows;
}

unsigned CCompactItem::GetStrings(SStoredText (&strings)[kStringCount]) const {
    const char16_t* p = m_pBlock.get();
    const SHeader header = TakeHeader(p);
    unsigned nRows = 0;
    for (std::size_t i = 0; i < header.m_flags.size(); ++i) {
        nRows |= header.m_flags[i] != 0 ? 1u << i : 0u;
    }
    for (SStoredText& text : strings) {
        text = TakeText(p);
    }
    return nRows;
}

CPasswordItem CCompactItem::ToItem() const {
    CPasswordItem item;
    Decode(item);
    return item;
}

const char16_t* CCompactItem::Strings() const {
    const char16_t* p = m_pBlock.get();
    TakeHeader(p);
    return p;
}

std::u16string_view CCompactItem::GetName() const {
    const char16_t* p = Strings();
    const SText name = TakeText(p); // always wide
    return std::u16string_view(name.m_pWide, name.m_nLength);
}

void CCompactItem::Write(CStoreArchive& ar) const {
    const char16_t* p = m_pBlock.get();
    const SHeader header = TakeHeader(p);
    WriteText(ar, TakeText(p)); // name
    WriteText(ar, TakeText(p)); // description
    ar.WriteInt32(header.m_nReserved);
    WriteText(ar, TakeText(p)); // address
    for (const std::int32_t nFlag : header.m_flags) {
        WriteText(ar, TakeText(p)); // label
        ar.WriteInt32(nFlag);
        WriteText(ar, TakeText(p)); // value
        WriteText(ar, TakeText(p)); // type
    }
}
