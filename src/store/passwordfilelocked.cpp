// A sealed store while its window is locked: the data set sealed into memory and wiped
// with the key, then read back with the key typed again.
#include "store/passwordfile.h"

#include "seal/sealkey.h"
#include "store/lockedsnapshot.h"

bool CPasswordFile::LockSealed() {
    if (m_pSealKey == nullptr || m_pLocked != nullptr) {
        return false;
    }
    std::unique_ptr<CLockedSnapshot> pSnapshot = CLockedSnapshot::Make(m_data, *m_pSealKey);
    if (pSnapshot == nullptr) {
        return false;
    }
    m_pLocked = std::move(pSnapshot);
    m_data.Wipe();
    m_pSealKey.reset(); // sodium_free wipes it
    return true;
}

CPasswordFile::EOpen CPasswordFile::UnlockSealed(std::u16string_view strMasterKey) {
    if (m_pLocked == nullptr) {
        return EOpen::Failed;
    }
    std::unique_ptr<CSealKey> pKey;
    switch (m_pLocked->Open(strMasterKey, m_data, pKey)) {
    case CLockedSnapshot::EOpen::Opened:
        break;
    case CLockedSnapshot::EOpen::WrongKey:
        return EOpen::WrongKey;
    case CLockedSnapshot::EOpen::Failed:
        return EOpen::Failed;
    }
    m_pSealKey = std::move(pKey);
    m_pLocked.reset();
    return EOpen::Opened;
}
