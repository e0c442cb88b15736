#pragma once

// The store described by the JSON text that quillet-cli export writes, read back into a
// data set.
#include <string>
#include <string_view>

class CPasswordData;

// Fills a freshly constructed data set from the JSON text: the header values, then the
// groups and items level by level, numbered as a load of the store file numbers them.
// Every member the export writes must be there, once, with the type and range the store
// holds (32-bit values, a 64-bit creation time, exactly five fields per item); other
// members are refused, and so are more groups than a store may hold (1000). False with
// "line L, column C: why" in strError; data is then to be thrown away.
bool ReadStoreJson(std::string_view text, CPasswordData& data, std::string& strError);
