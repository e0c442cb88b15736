#include "store/compactitem.h"

#include "store/storearchive.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace {

constexpr char16_t kReservedFollows = 0x4000;
constexpr char16_t kFlagsFollow = 0x8000;
constexpr std::size_t kStringCount = 3 + 3 * 5;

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

std::u16string_view TakeString(const char16_t*& p) {
    const auto n = static_cast<std::size_t>(CCompactItem::TakeLength(p));
    const std::u16string_view str(p, n);
    p += n;
    return str;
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

std::size_t CCompactItem::PutLength(char16_t* pOut, std::uint64_t nLength) {
    std::size_t n = 0;
    while (nLength >= 0x8000) {
        pOut[n++] = static_cast<char16_t>(0x8000 | (nLength & 0x7FFF));
        nLength >>= 15;
    }
    pOut[n++] = static_cast<char16_t>(nLength);
    return n;
}

std::uint64_t CCompactItem::TakeLength(const char16_t*& p) {
    std::uint64_t nLength = 0;
    for (int nShift = 0;; nShift += 15) {
        const char16_t u = *p++;
        nLength |= std::uint64_t(u & 0x7FFF) << nShift;
        if ((u & 0x8000) == 0) {
            return nLength;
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
    char16_t lengthUnits[kMaxLengthUnits];
    for (const std::u16string* pStr : strings) {
        nUnits += PutLength(lengthUnits, pStr->size()) + pStr->size();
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
    for (const std::u16string* pStr : strings) {
        p += PutLength(p, pStr->size());
        if (!pStr->empty()) {
            std::memcpy(p, pStr->data(), pStr->size() * sizeof(char16_t));
        }
        p += pStr->size();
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

std::size_t CCompactItem::Units() const {
    const char16_t* p = Strings();
    for (std::size_t i = 0; i < kStringCount; ++i) {
        TakeString(p);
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
        pStr->assign(TakeString(p));
    }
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
    return TakeString(p);
}

void CCompactItem::Write(CStoreArchive& ar) const {
    const char16_t* p = m_pBlock.get();
    const SHeader header = TakeHeader(p);
    ar.WriteString(TakeString(p)); // name
    ar.WriteString(TakeString(p)); // description
    ar.WriteInt32(header.m_nReserved);
    ar.WriteString(TakeString(p)); // address
    for (const std::int32_t nFlag : header.m_flags) {
        ar.WriteString(TakeString(p)); // label
        ar.WriteInt32(nFlag);
        ar.WriteString(TakeString(p)); // value
        ar.WriteString(TakeString(p)); // type
    }
}
