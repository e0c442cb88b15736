#pragma once

#include <string_view>

// The order in which the tree lists the nodes of one level by their labels: alphabetical
// as Japanese users read it, the collation of the Japanese locale (ICU's, which the window's
// tree control sorts with too) taking case and kana (あ and ア) as equal, and among labels
// equal so, their code units compared one by one. Negative, 0 or positive as a comes
// before, with or after b. Where the collation cannot be had, code units alone.
int CompareLabels(std::u16string_view a, std::u16string_view b);
