#include "find/labelorder.h"

#include <unicode/ucol.h>

#include <memory>

namespace {

struct SCloseCollator {
    void operator()(UCollator* pCollator) const { ucol_close(pCollator); }
};
using CCollatorPtr = std::unique_ptr<UCollator, SCloseCollator>;

// The collation the tree sorts with: the Japanese locale's, normalized, secondary strength
// (letter case is a tertiary difference, and so are kana for this locale), digits as
// characters, punctuation not ignored.
CCollatorPtr OpenCollator() {
    UErrorCode status = U_ZERO_ERROR;
    CCollatorPtr pCollator(ucol_open("ja_JP", &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    const struct {
        UColAttribute m_eAttribute;
        UColAttributeValue m_eValue;
    } attributes[] = {
        {UCOL_NORMALIZATION_MODE, UCOL_ON},
        {UCOL_STRENGTH, UCOL_SECONDARY},
        {UCOL_NUMERIC_COLLATION, UCOL_OFF},
        {UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE},
    };
    for (const auto& attribute : attributes) {
        ucol_setAttribute(pCollator.get(), attribute.m_eAttribute, attribute.m_eValue, &status);
    }
    return U_FAILURE(status) ? nullptr : std::move(pCollator);
}

const UCollator* Collator() {
    static const CCollatorPtr pCollator = OpenCollator();
    return pCollator.get();
}

// Letters, digits and spaces of ASCII only: the collation orders these as their small
// forms' code units (space, then digits, then letters), a shorter text before a longer one
// it begins.
bool IsPlainAscii(std::u16string_view str) {
    for (const char16_t c : str) {
        const bool bPlain = c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                            (c >= u'A' && c <= u'Z');
        if (!bPlain) {
            return false;
        }
    }
    return true;
}

int Sign(int n) {
    return (n > 0) - (n < 0);
}

int CompareCollated(std::u16string_view a, std::u16string_view b) {
    if (a.empty() || b.empty()) {
        return Sign(static_cast<int>(!a.empty()) - static_cast<int>(!b.empty()));
    }
    if (IsPlainAscii(a) && IsPlainAscii(b)) {
        const auto lower = [](char16_t c) {
            return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
        };
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (lower(a[i]) != lower(b[i])) {
                return lower(a[i]) < lower(b[i]) ? -1 : 1;
            }
        }
        return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
    }
    const UCollator* pCollator = Collator();
    if (pCollator == nullptr) {
        return 0;
    }
    return Sign(ucol_strcoll(
        pCollator, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size())));
}

} // namespace

int CompareLabels(std::u16string_view a, std::u16string_view b) {
    const int nOrder = CompareCollated(a, b);
    if (nOrder != 0) {
        return nOrder;
    }
    return Sign(a.compare(b));
}
