#pragma once

// What the files of CPasswordFile share (passwordfile.cpp: loading, saving, backups and
// conflicts; passwordfilecreate.cpp: the store of a first start; passwordfilesealed.cpp: the
// sealed store). Not for use outside them.

#include "platform/atomicfile.h"
#include "seal/sealedreader.h"
#include "seal/sealedwriter.h"
#include "store/storefailure.h"

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

class CPasswordData;
class CSealKey;

namespace passwordfileparts {

// Closes a descriptor on every way out.
class CFdCloser {
public:
    explicit CFdCloser(int fd) : m_fd(fd) {}
    ~CFdCloser() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CFdCloser(const CFdCloser&) = delete;
    CFdCloser& operator=(const CFdCloser&) = delete;

private:
    int m_fd;
};

CStoreFailure::EKind KindOfStep(CAtomicFile::EStep eStep);
std::string SystemErrorText(int nErr);
// Whether the open file begins with the sealed store's magic.
bool BeginsSealed(int fd);
// A failed read of a sealed store, as a store failure.
CStoreFailure SealedFailure(const CSealedReader& reader, CSealedReader::EResult eResult);
// Writes all n bytes at fd, counting them into nOffset; a failure throws a CStoreException.
void WriteOrThrow(int fd, const std::uint8_t* p, std::size_t n, std::uint64_t& nOffset);
// The data set's store bytes, sealed under the key, handed to output piece by piece.
void WriteSealed(CPasswordData& data, const CSealKey& key, const CSealedWriter::Output& output);
// Whether the sealed file at strPath opens under the key to exactly these plain bytes.
bool SealedFileHolds(const std::string& strPath, const CSealKey& key,
                     const std::vector<std::uint8_t>& bytes);

} // namespace passwordfileparts
