#pragma once

// The reason of a failed store load or save, worded for the user from the string table.

#include <QString>

struct CStoreFailure;

// One reason (or, for a store with too many groups, the reason and what the user can do
// about it on a second line). The system's error text and the byte offset are kept as
// they are.
QString StoreFailureText(const CStoreFailure& failure);
