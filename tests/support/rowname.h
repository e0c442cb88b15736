#pragma once

// Names the rows of a parameterised test after their pszName (letters, digits and
// underscores), so that a failure says which case broke:
//
//   INSTANTIATE_TEST_SUITE_P(Table, Suite, testing::Values(SCase{"Empty", ...}, ...), SRowName());

#include <gtest/gtest.h>

#include <string>

struct SRowName {
    template <typename TCase>
    std::string operator()(const testing::TestParamInfo<TCase>& row) const {
        return row.param.pszName;
    }
};
