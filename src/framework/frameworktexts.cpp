/*
 * Keeps the one table in a function-local static, built with its defaults on first use.
 */
#include "framework/frameworktexts.h"

namespace {

SFrameworkTexts& Table() {
    static SFrameworkTexts texts;
    return texts;
}

} // namespace

const SFrameworkTexts& FrameworkTexts() {
    return Table();
}

void SetFrameworkTexts(const SFrameworkTexts& texts) {
    Table() = texts;
}
