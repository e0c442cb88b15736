#pragma once

// The session journal: the state of a run's data set, written after its changes to a file
// of the user's data folder (never beside the store, whose folder may be synced), so that a
// run killed before its exit's save loses nothing that reached the journal. One journal per
// store, named from a hash of the store's path with its links followed; removed once the
// exit has saved the store.
//
// The file, integers little-endian:
//   "QUILJRNL", uint32 version 1, uint32 flags (bit 0: the store part is sealed),
//   the store file the session started from (uint32 exists, uint64 device, inode, size,
//   int64 modification time in nanoseconds), uint32 length and the store's path (bytes),
//   then the store part: the data set as a whole store file (plain, or sealed under the
//   store's key), and last the BLAKE2b-256 hash of every byte before it.
// The store part alone is a store file as Load and OpenSealed read it: a journal that is
// not restored is kept as a recovery copy by copying that part out.
//
// It is written atomically (a new file renamed over the old one), mode 0600: a kill at any
// moment leaves the previous journal or the new one, never a mixture.

#include "store/passworddata.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class CSealKey;
class CSealedWriter;

class CSessionJournal {
public:
    // The store file a session started from: which file it was, as the system tells it.
    struct SBase {
        bool m_bExists = false;
        std::uint64_t m_nDevice = 0;
        std::uint64_t m_nInode = 0;
        std::uint64_t m_nSize = 0;
        std::int64_t m_nModifiedNs = 0;

        // The file at the path, its links followed; no file when it cannot be reached.
        static SBase OfFile(const std::string& strPath);
        bool operator==(const SBase&) const = default;
    };

    // The store's path with its links followed and made absolute (the path itself when it
    // cannot be resolved): what names the journal.
    static std::string CanonicalStorePath(const std::string& strStorePath);
    // The journal of the store in the folder: "<store's name>.journal-<16 hex digits of a
    // hash of the canonical path>".
    static std::string PathFor(const std::string& strStorePath, const std::string& strFolder);

    // One write of the journal, prepared on the caller's thread from a copy of the data set
    // (and, for a sealed store, a sealing stream made with the key there, so the key may go
    // before the write runs), and run on any thread.
    class CWrite {
    public:
        CWrite(std::string strJournalPath, const SBase& base, std::string strStorePath,
               CPasswordData data, const CSealKey* pKey);
        // The same over a data set that the caller brings up to date before Run (a mirror
        // kept on the writing thread).
        CWrite(std::string strJournalPath, const SBase& base, std::string strStorePath,
               std::shared_ptr<CPasswordData> pData, const CSealKey* pKey);
        ~CWrite();
        CWrite(const CWrite&) = delete;
        CWrite& operator=(const CWrite&) = delete;

        // Writes and renames the journal into place; false with GetError() when it failed
        // (the previous journal is then as it was).
        bool Run();
        const std::string& GetError() const { return m_strError; }

    private:
        struct SOutput;
        std::string m_strPath;
        SBase m_base;
        std::string m_strStorePath;
        std::shared_ptr<CPasswordData> m_pData;
        std::unique_ptr<SOutput> m_pOutput;
        std::unique_ptr<CSealedWriter> m_pSealer;
        std::string m_strError;
    };

    enum class ERead {
        Ok,
        Missing,  // no journal
        Damaged,  // not a journal, cut short, its hash or store part does not check
        NeedsKey, // sealed, and no key was given
        WrongKey, // sealed under another key (the key changed after it was written)
    };
    struct SContent {
        SBase m_base;
        std::string m_strStorePath;
        bool m_bSealed = false;
        std::vector<std::uint8_t> m_storeBytes; // the store part: a store file as it stands
        CPasswordData m_data;
        std::string m_strDetail; // why it is damaged, in a few English words
    };
    // Reads the journal at strPath; a sealed one opens under pKey.
    static ERead Read(const std::string& strPath, const CSealKey* pKey, SContent& out);

    // Removes the journal; true when none is left (also when there was none).
    static bool Remove(const std::string& strPath);
    // Renames the journal aside as "<journal>.<strWhy>-YYYYMMDD-HHMMSS" (numbered when that
    // is taken), so that a new journal does not replace it; the new name, empty on failure.
    static std::string SetAside(const std::string& strPath, const std::string& strWhy,
                                std::time_t when);
    // Writes the store part as a recovery copy of the store in the folder, named as the
    // store's other recovery copies ("<store's name>.recovery-YYYYMMDD-HHMMSS"); its path,
    // empty with strError on failure.
    static std::string WriteRecoveryCopy(const SContent& content, const std::string& strFolder,
                                         const std::string& strStorePath, std::time_t when,
                                         std::string& strError);

    static constexpr char kMagic[8] = {'Q', 'U', 'I', 'L', 'J', 'R', 'N', 'L'};
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kHashSize = 32;
};
