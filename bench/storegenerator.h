#pragma once

#include "store/passworddata.h"

#include <cstddef>

// The master key the generated passwords are protected with; a window opened on a
// generated store must be given it (bench_window.sh types it too), or the start-up check
// of the protected values asks whether it is the right one.
inline constexpr char16_t kBenchMasterKey[] = u"Bench_Key-42";

// Fills an empty data set with nItems items spread over up to 1000 groups (nested
// up to a few levels), with realistic names, addresses and field contents and one
// protected password per item, enciphered under kBenchMasterKey. Deterministic for a
// given count.
void GenerateStore(CPasswordData& data, std::size_t nItems);
