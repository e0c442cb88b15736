/*
 * Seals a data set into memory and later turns those bytes back into one. Make collects the pieces
 * WriteSealed hands out into one vector and keeps the key's salt and limits. Open derives a key
 * from them, has the reader's Begin check it, and feeds the opened pieces to the data set's own
 * Serialize.
 */
#include "store/lockedsnapshot.h"

#include "seal/sealedreader.h"
#include "seal/sealkey.h"
#include "store/passworddata.h"
#include "store/passwordfileparts.h"
#include "store/storearchive.h"
#include "store/storeexception.h"

#include <span>

std::unique_ptr<CLockedSnapshot> CLockedSnapshot::Make(CPasswordData& data, const CSealKey& key) {
    std::unique_ptr<CLockedSnapshot> pSnapshot(new CLockedSnapshot());
    pSnapshot->m_params = key.GetParams();
    std::vector<std::uint8_t>& bytes = pSnapshot->m_bytes;
    try {
        passwordfileparts::WriteSealed(data, key, [&bytes](const std::uint8_t* p, std::size_t n) {
            bytes.insert(bytes.end(), p, p + n);
        });
    } catch (const CStoreException&) {
        return nullptr;
    }
    return pSnapshot;
}

CLockedSnapshot::EOpen CLockedSnapshot::Open(std::u16string_view strMasterKey, CPasswordData& data,
                                             std::unique_ptr<CSealKey>& pKey) const {
    // A null key is Failed and not WrongKey: the typed text has not been tried yet.
    std::unique_ptr<CSealKey> pTyped = CSealKey::Derive(strMasterKey, m_params);
    if (pTyped == nullptr) {
        return EOpen::Failed;
    }
    CSealedReader reader(m_bytes.data(), m_bytes.size());
    if (reader.ReadHeader() != CSealedReader::EResult::Ok) {
        return EOpen::Failed;
    }
    const CSealedReader::EResult eBegin = reader.Begin(*pTyped);
    if (eBegin == CSealedReader::EResult::WrongKey) {
        return EOpen::WrongKey;
    }
    if (eBegin != CSealedReader::EResult::Ok) {
        return EOpen::Failed;
    }
    // Read into a local data set, so that a failure partway leaves the caller's data and key as
    // they were.
    CPasswordData read;
    try {
        CStoreArchive ar(
            [&reader]() {
                std::span<const std::uint8_t> piece;
                const CSealedReader::EResult e = reader.Next(piece);
                if (e != CSealedReader::EResult::Ok) {
                    throw CStoreException(passwordfileparts::SealedFailure(reader, e));
                }
                return piece;
            },
            reader.GetPlainSize());
        read.Serialize(ar);
        ar.Close();
        // Pieces that parse are not enough: the reader must also confirm the end before anything
        // is handed out.
        if (reader.Finish() != CSealedReader::EResult::Ok) {
            return EOpen::Failed;
        }
    } catch (const CStoreException&) {
        return EOpen::Failed;
    }
    data = std::move(read);
    pKey = std::move(pTyped);
    return EOpen::Opened;
}
