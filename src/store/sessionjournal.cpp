/*
 * Keeps a data set on disk beside its store's identity, so that a later run can find it and tell
 * which state of the store it belongs to. PathFor gives the journal's name, CWrite::Run writes it
 * and Read checks it and loads it back. The layout is magic, header, store bytes plain or sealed,
 * then a hash over all before it; Run and Read must agree on it field by field. Read also keeps
 * the raw store bytes, which WriteRecoveryCopy turns into a store file without needing the key.
 */
#include "store/sessionjournal.h"

#include "platform/atomicfile.h"
#include "platform/userfolders.h"
#include "seal/guardedbytes.h"
#include "seal/sealedreader.h"
#include "seal/sealedwriter.h"
#include "store/storearchive.h"
#include "store/storeexception.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The part after the last slash: "/a/pw" gives "pw", and a path without a slash comes back whole.
std::string BaseName(const std::string& strPath) {
    const std::size_t nSlash = strPath.find_last_of('/');
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

// Lowest byte first on whatever machine runs this: 0x01020304 goes out as 04 03 02 01.
// CFieldReader::Take puts the bytes together in the same order.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    }
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t n) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    }
}

// Reads the journal's header fields in order; any read past the end fails them all.
class CFieldReader {
public:
    CFieldReader(const std::uint8_t* p, std::size_t n) : m_p(p), m_nSize(n) {}
    bool Ok() const { return m_bOk; }
    std::size_t Offset() const { return m_nAt; }
    std::uint64_t Take(int nBytes) {
        // The subtraction cannot wrap, since m_nAt only moves after this check has passed. With 3
        // bytes left, Take(4) returns 0 and clears m_bOk, and later reads then fail too, even ones
        // that would fit.
        if (!m_bOk || m_nSize - m_nAt < static_cast<std::size_t>(nBytes)) {
            m_bOk = false;
            return 0;
        }
        std::uint64_t n = 0;
        for (int i = 0; i < nBytes; ++i) {
            n |= static_cast<std::uint64_t>(m_p[m_nAt + static_cast<std::size_t>(i)]) << (8 * i);
        }
        m_nAt += static_cast<std::size_t>(nBytes);
        return n;
    }
    std::string TakeBytes(std::uint64_t n) {
        // The length comes from the file, so it is compared in 64 bits before it is narrowed or
        // added: a huge value fails here and allocates nothing.
        if (!m_bOk || m_nSize - m_nAt < n) {
            m_bOk = false;
            return {};
        }
        std::string str(reinterpret_cast<const char*>(m_p + m_nAt), static_cast<std::size_t>(n));
        m_nAt += static_cast<std::size_t>(n);
        return str;
    }

private:
    const std::uint8_t* m_p;
    std::size_t m_nSize;
    std::size_t m_nAt = 0;
    bool m_bOk = true;
};

// The whole regular file at strPath; false with errno when it cannot be read (ENOENT: none).
bool ReadWholeFile(const std::string& strPath, std::vector<std::uint8_t>& bytes) {
    // O_NONBLOCK keeps the open from waiting on a pipe that lies under this name; the type check
    // below then turns it away.
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // close may change errno, so the value to report is held over it. Anything but a regular
        // file ends as EINVAL, which keeps it apart from the ENOENT that Read takes for no
        // journal.
        const int nErr = errno == 0 ? EINVAL : errno;
        ::close(fd);
        errno = S_ISREG(st.st_mode) ? nErr : EINVAL;
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t nAt = 0;
    while (nAt < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + nAt, bytes.size() - nAt, static_cast<off_t>(nAt));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes before the expected size means the file shrank after fstat. pread sets no
        // errno for that, so EIO stands in for it.
        if (n <= 0) {
            const int nErr = n < 0 ? errno : EIO;
            ::close(fd);
            errno = nErr;
            return false;
        }
        nAt += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

} // namespace

// Takes the marks by which a store file is known again. stat follows links, so they are those of
// the file a link leads to. When stat fails, whatever the reason, the base comes back as it was
// constructed.
CSessionJournal::SBase CSessionJournal::SBase::OfFile(const std::string& strPath) {
    SBase base;
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) {
        return base;
    }
    base.m_bExists = true;
    base.m_nDevice = static_cast<std::uint64_t>(st.st_dev);
    base.m_nInode = static_cast<std::uint64_t>(st.st_ino);
    base.m_nSize = static_cast<std::uint64_t>(st.st_size);
    // One number for the whole time: 2 s and 5 ns give 2000000005.
    base.m_nModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL +
                         static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return base;
}

// Gives one spelling to the paths that lead to the same store, since PathFor hashes the text. A
// step that fails falls back to the path as far as it was resolved, so there is always a result.
std::string CSessionJournal::CanonicalStorePath(const std::string& strStorePath) {
    std::string strResolved;
    if (!CAtomicFile::ResolveLinks(strStorePath, strResolved)) {
        strResolved = strStorePath;
    }
    // The folder made absolute and free of links and dots; the file itself need not exist.
    const std::size_t nSlash = strResolved.find_last_of('/');
    // "pw" gives ".", "/pw" gives "/" and "/a/b/pw" gives "/a/b".
    const std::string strFolder = nSlash == std::string::npos ? "."
                                  : nSlash == 0               ? "/"
                                                              : strResolved.substr(0, nSlash);
    char buffer[PATH_MAX];
    if (::realpath(strFolder.c_str(), buffer) == nullptr) {
        return strResolved;
    }
    const std::string strReal = buffer;
    // The root already ends in a slash; without this case "/pw" would become "//pw" and hash to
    // another name.
    return (strReal == "/" ? "" : strReal) + "/" + BaseName(strResolved);
}

// Stores of the same name in different folders, such as /a/pw and /b/pw, are told apart by the
// hash of the whole path. A change to the hash or to CanonicalStorePath would leave journals
// already written under names no longer looked for.
std::string CSessionJournal::PathFor(const std::string& strStorePath,
                                     const std::string& strFolder) {
    // FNV-1a, 64 bits: a name, not a secret (the store's name stands beside it anyway).
    const std::string strCanonical = CanonicalStorePath(strStorePath);
    std::uint64_t nHash = 14695981039346656037ULL;
    for (const char c : strCanonical) {
        // Through unsigned char, because a signed char of 0x80 or more would spread its sign over
        // the upper bits and make the name depend on the platform.
        nHash ^= static_cast<unsigned char>(c);
        nHash *= 1099511628211ULL;
    }
    // Sixteen digits, padded with zeros, and the terminator.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(nHash));
    return strFolder + "/" + BaseName(strCanonical) + ".journal-" + hex;
}

// Where the journal's bytes go: the new file and the hash over everything written to it.
struct CSessionJournal::CWrite::SOutput {
    int m_fd = -1;
    crypto_generichash_state m_hash{};
    void Write(const std::uint8_t* p, std::size_t n) {
        ::crypto_generichash_update(&m_hash, p, n);
        // A write that fails leaves by exception, through the archive or the sealer that called,
        // to the catch in Run, which drops the new file.
        if (!CAtomicFile::WriteAll(m_fd, p, n)) {
            CStoreFailure failure;
            failure.m_eKind = CStoreFailure::EKind::CannotWrite;
            failure.m_strSystemError = std::strerror(errno);
            throw CStoreException(failure);
        }
    }
};

CSessionJournal::CWrite::CWrite(std::string strJournalPath, const SBase& base,
                                std::string strStorePath, CPasswordData data, const CSealKey* pKey)
    : CWrite(std::move(strJournalPath), base, std::move(strStorePath),
             std::make_shared<CPasswordData>(std::move(data)), pKey) {}

// The data set is shared here, not copied, and is serialized only in Run: whoever else holds it
// must leave it unchanged until Run is done. The constructor above moves the data into a set of
// its own instead.
CSessionJournal::CWrite::CWrite(std::string strJournalPath, const SBase& base,
                                std::string strStorePath, std::shared_ptr<CPasswordData> pData,
                                const CSealKey* pKey)
    : m_strPath(std::move(strJournalPath)), m_base(base), m_strStorePath(std::move(strStorePath)),
      m_pData(std::move(pData)), m_pOutput(std::make_unique<SOutput>()) {
    // The key is used only here; Run goes by whether m_pSealer exists. The sink writes through
    // m_pOutput, which has no descriptor until Run sets one, so no byte may reach it earlier.
    if (pKey != nullptr) {
        SOutput* pOutput = m_pOutput.get();
        m_pSealer = std::make_unique<CSealedWriter>(
            *pKey, [pOutput](const std::uint8_t* p, std::size_t n) { pOutput->Write(p, n); });
    }
}

// Defined here, where SOutput is complete, as its unique_ptr needs to delete it.
CSessionJournal::CWrite::~CWrite() = default;

// Writes the journal to a new file that takes the name only at Commit, so a failure before that
// leaves an earlier journal in place. On false, m_strError says why.
bool CSessionJournal::CWrite::Run() {
    CGuardedBytes::InitLibrary();
    const std::size_t nSlash = m_strPath.find_last_of('/');
    // A bare name or one directly under the root has no folder to make.
    if (nSlash != std::string::npos && nSlash > 0) {
        if (const int nErr = MakeFolders(m_strPath.substr(0, nSlash)); nErr != 0) {
            m_strError = std::string("cannot make the journal's folder: ") + std::strerror(nErr);
            return false;
        }
    }
    CAtomicFile file;
    if (!file.Open(m_strPath, CAtomicFile::EPrevious::Discard, CAtomicFile::EInPlace::Refused)) {
        m_strError = file.GetError();
        return false;
    }
    // Private whatever mode a file put in its place had.
    ::fchmod(file.GetFd(), 0600);
    SOutput& out = *m_pOutput;
    // The descriptor and the fresh hash state must both be set before the first Write, sealed or
    // plain.
    out.m_fd = file.GetFd();
    ::crypto_generichash_init(&out.m_hash, nullptr, 0, kHashSize);
    try {
        // After the magic come 48 bytes of fixed fields, then the path: a path of 10 bytes makes
        // 58. The header stays plain even when the store is sealed, so Read can give the base and
        // the store's path without a key.
        std::vector<std::uint8_t> header(std::begin(kMagic), std::end(kMagic));
        PutU32(header, kVersion);
        PutU32(header, m_pSealer ? 1U : 0U);
        PutU32(header, m_base.m_bExists ? 1U : 0U);
        PutU64(header, m_base.m_nDevice);
        PutU64(header, m_base.m_nInode);
        PutU64(header, m_base.m_nSize);
        // A time before 1970 is negative; the cast keeps its bits and Read casts them back.
        PutU64(header, static_cast<std::uint64_t>(m_base.m_nModifiedNs));
        PutU32(header, static_cast<std::uint32_t>(m_strStorePath.size()));
        header.insert(header.end(), m_strStorePath.begin(), m_strStorePath.end());
        out.Write(header.data(), header.size());
        if (m_pSealer) {
            CSealedWriter& sealer = *m_pSealer;
            CStoreArchive ar(
                [&sealer](const std::uint8_t* p, std::size_t n) { sealer.Write(p, n); });
            m_pData->Serialize(ar);
            ar.Close();
            sealer.Finish();
        } else {
            CStoreArchive ar([&out](const std::uint8_t* p, std::size_t n) { out.Write(p, n); });
            m_pData->Serialize(ar);
            ar.Close();
        }
        std::uint8_t hash[kHashSize];
        ::crypto_generichash_final(&out.m_hash, hash, kHashSize);
        // Straight to the file and not through out.Write: the hash state is final by now, and the
        // hash does not cover itself.
        if (!CAtomicFile::WriteAll(out.m_fd, hash, kHashSize)) {
            throw CStoreException(CStoreFailure{CStoreFailure::EKind::CannotWrite, 0,
                                                std::strerror(errno), "the journal's hash"});
        }
    } catch (const CStoreException& e) {
        m_strError = e.m_failure.Describe();
        file.Abort();
        return false;
    }
    // The folder's sync comes after the file has its name, so when only that step fails the
    // journal is there whole and counts as written.
    if (!file.Commit() && file.GetFailedStep() != CAtomicFile::EStep::SyncFolder) {
        m_strError = file.GetError();
        return false;
    }
    return true;
}

// Checks from the outside in: magic, hash, header, then the store. The hash takes no key, so
// damage to the file shows before a key is asked for. NeedsKey and WrongKey leave the base, the
// store's path and the raw bytes filled in, and the caller can call again with a key.
CSessionJournal::ERead CSessionJournal::Read(const std::string& strPath, const CSealKey* pKey,
                                             SContent& out) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(strPath, bytes)) {
        if (errno == ENOENT) {
            return ERead::Missing;
        }
        out.m_strDetail = std::string("cannot read it: ") + std::strerror(errno);
        return ERead::Damaged;
    }
    const auto damaged = [&out](const char* pszWhy) {
        out.m_strDetail = pszWhy;
        return ERead::Damaged;
    };
    // The length test also keeps the unsigned subtractions below from wrapping.
    if (bytes.size() < sizeof kMagic + kHashSize ||
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return damaged("not a session journal");
    }
    CGuardedBytes::InitLibrary();
    const std::size_t nHashed = bytes.size() - kHashSize;
    std::uint8_t hash[kHashSize];
    ::crypto_generichash(hash, kHashSize, bytes.data(), nHashed, nullptr, 0);
    if (::sodium_memcmp(hash, bytes.data() + nHashed, kHashSize) != 0) {
        return damaged("its hash does not match its content");
    }
    // The reader's range ends before the hash, so a path length that is too large cannot reach
    // into it.
    CFieldReader fields(bytes.data() + sizeof kMagic, nHashed - sizeof kMagic);
    const std::uint64_t nVersion = fields.Take(4);
    const std::uint64_t nFlags = fields.Take(4);
    out.m_base.m_bExists = fields.Take(4) != 0;
    out.m_base.m_nDevice = fields.Take(8);
    out.m_base.m_nInode = fields.Take(8);
    out.m_base.m_nSize = fields.Take(8);
    out.m_base.m_nModifiedNs = static_cast<std::int64_t>(fields.Take(8));
    out.m_strStorePath = fields.TakeBytes(fields.Take(4));
    // One test after all the fields is enough, since a failed read yields zero or an empty string
    // and the failure sticks.
    if (!fields.Ok()) {
        return damaged("its header is cut short");
    }
    if (nVersion != kVersion || nFlags > 1) {
        return damaged("another version of the journal");
    }
    out.m_bSealed = nFlags == 1;
    // Offset counts from behind the magic, so its size is added back.
    const std::size_t nStart = sizeof kMagic + fields.Offset();
    out.m_storeBytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(nStart),
                            bytes.begin() + static_cast<std::ptrdiff_t>(nHashed));
    out.m_data = CPasswordData();
    try {
        if (!out.m_bSealed) {
            CStoreArchive ar(out.m_storeBytes.data(), out.m_storeBytes.size());
            out.m_data.Serialize(ar);
            // The records must use up the bytes exactly; a plain store with something after it is
            // not what Run wrote.
            if (ar.GetOffset() != out.m_storeBytes.size()) {
                return damaged("bytes follow its store");
            }
            return ERead::Ok;
        }
        if (pKey == nullptr) {
            return ERead::NeedsKey;
        }
        CSealedReader reader(out.m_storeBytes.data(), out.m_storeBytes.size());
        CSealedReader::EResult eResult = reader.ReadHeader();
        if (eResult == CSealedReader::EResult::Ok) {
            eResult = reader.Begin(*pKey);
        }
        if (eResult == CSealedReader::EResult::WrongKey) {
            return ERead::WrongKey;
        }
        if (eResult != CSealedReader::EResult::Ok) {
            return damaged("its sealed store does not open");
        }
        CStoreArchive ar(
            [&reader]() {
                std::span<const std::uint8_t> piece;
                // The archive takes its bytes from this callback, so an exception is the way to
                // stop Serialize in the middle of a record.
                if (reader.Next(piece) != CSealedReader::EResult::Ok) {
                    throw CStoreException(CStoreFailure{CStoreFailure::EKind::FormatError,
                                                        reader.GetFailureOffset(),
                                                        {},
                                                        reader.GetFailureDetail()});
                }
                return piece;
            },
            reader.GetPlainSize());
        out.m_data.Serialize(ar);
        // Stricter than OpenSealedImpl, which lets authentic bytes follow the records: here the
        // records must fill the plain size, and the sealed stream must end properly as well.
        if (ar.GetOffset() != reader.GetPlainSize() ||
            reader.Finish() != CSealedReader::EResult::Ok) {
            return damaged("its sealed store does not end where it should");
        }
    } catch (const CStoreException& e) {
        out.m_strDetail = e.m_failure.Describe();
        // Drops the records read before the failure, so that half a store is not taken for a whole
        // one.
        out.m_data = CPasswordData();
        return ERead::Damaged;
    }
    return ERead::Ok;
}

// A journal that is already gone counts as removed.
bool CSessionJournal::Remove(const std::string& strPath) {
    return ::unlink(strPath.c_str()) == 0 || errno == ENOENT;
}

// Moves the journal to a free name in its own folder, where a hard link can reach. Taken names get
// -1 to -99 added; after those, or on an error, the result is empty.
std::string CSessionJournal::SetAside(const std::string& strPath, const std::string& strWhy,
                                      std::time_t when) {
    const std::string strBase = strPath + "." + strWhy + "-" + CAtomicFile::TimeStamp(when);
    for (int n = 0; n < 100; ++n) {
        const std::string strName = n == 0 ? strBase : strBase + "-" + std::to_string(n);
        // A hard link then the removal: an existing name is never replaced.
        if (::link(strPath.c_str(), strName.c_str()) == 0) {
            ::unlink(strPath.c_str());
            return strName;
        }
        // Only a taken name is worth another number; other errors would come again.
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

// Writes just the store bytes that Read left in content, without the journal's header and hash, so
// the copy is a store file itself and a sealed one stays sealed. Returns its path, or an empty
// string with strError set.
std::string CSessionJournal::WriteRecoveryCopy(const SContent& content,
                                               const std::string& strFolder,
                                               const std::string& strStorePath, std::time_t when,
                                               std::string& strError) {
    if (const int nErr = MakeFolders(strFolder); nErr != 0) {
        strError = std::strerror(nErr);
        return {};
    }
    const std::string strBase = strFolder + "/" + BaseName(CanonicalStorePath(strStorePath));
    CAtomicFile copy;
    if (!copy.CreateNumbered(strBase + ".recovery-" + CAtomicFile::TimeStamp(when), strBase)) {
        strError = copy.GetError();
        return {};
    }
    if (!CAtomicFile::WriteAll(copy.GetFd(), content.m_storeBytes.data(),
                               content.m_storeBytes.size())) {
        strError = std::strerror(errno);
        copy.Abort();
        return {};
    }
    // As in Run, a failed sync of the folder alone leaves a complete copy.
    if (!copy.Commit() && copy.GetFailedStep() != CAtomicFile::EStep::SyncFolder) {
        strError = copy.GetError();
        return {};
    }
    // Asked of the file, since the name may have been given a number.
    return copy.GetTargetPath();
}
