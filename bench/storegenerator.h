#pragma once

#include "store/passworddata.h"

#include <cstddef>

// Fills an empty data set with nItems items spread over up to 1000 groups (nested
// up to a few levels), with realistic names, addresses and field contents and one
// protected password per item. Deterministic for a given count.
void GenerateStore(CPasswordData& data, std::size_t nItems);
