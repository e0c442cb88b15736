#pragma once

#include "store/storefailure.h"

#include <exception>
#include <utility>

// Raised by the store archive when reading or writing fails; CPasswordFile turns it
// into its last failure.
class CStoreException : public std::exception {
public:
    explicit CStoreException(CStoreFailure failure) : m_failure(std::move(failure)) {}
    const char* what() const noexcept override { return "store read or write failed"; }

    CStoreFailure m_failure;
};
