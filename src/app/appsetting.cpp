#include "app/appsetting.h"

#include "platform/atomicfile.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace {

struct SSettingKey {
    int CAppSetting::*pField;
    const char* pszSection;
    const char* pszKey;
    int nDefault;
};

// The settings file's layout, in the order the keys are written. The names are spelled
// as earlier versions wrote them ("MassterKey", "Alfa"), so existing files keep working.
const SSettingKey kKeys[] = {
    {&CAppSetting::TopMost, "MainDialog", "TopMost", 1},
    {&CAppSetting::TaskBar, "MainDialog", "TaskBar", 0},
    {&CAppSetting::InitShow, "MainDialog", "InitShow", 0},
    {&CAppSetting::HalfTone, "MainDialogDeactive", "HalfTone", 0},
    {&CAppSetting::Alfa, "MainDialogDeactive", "Alfa", 0},
    {&CAppSetting::Shrink, "MainDialogDeactive", "Shrink", 0},
    {&CAppSetting::Asked, "MassterKey", "Asked", 1},
    {&CAppSetting::DataType, "Hide", "DataType", 1},
    {&CAppSetting::ClipboardSeconds, "Guards", "ClipboardSeconds", 20},
    {&CAppSetting::IdleMinutes, "Guards", "IdleMinutes", 10},
    {&CAppSetting::LockOnSessionLock, "Guards", "LockOnSessionLock", 1},
};

const char kSealedSection[] = "SealedStores";

std::string SealedKey(int nIndex) {
    return "Store" + std::to_string(nIndex + 1);
}

int InRange(int nValue, int nMax) {
    return nValue < 0 ? 0 : nValue > nMax ? nMax : nValue;
}

} // namespace

int CAppSetting::ClipboardSecondsInEffect() const {
    return InRange(ClipboardSeconds, kMaxClipboardSeconds);
}

int CAppSetting::IdleMinutesInEffect() const {
    return InRange(IdleMinutes, kMaxIdleMinutes);
}

bool CAppSetting::Load() {
    CProfileFile profile;
    std::string strText;
    const bool bRead = profile.ReadText(m_strPath, strText);
    profile.FromText(strText); // a file not read reads as empty: every key its default
    for (const SSettingKey& key : kKeys) {
        this->*key.pField = profile.GetInt(key.pszSection, key.pszKey, key.nDefault);
    }
    if (!profile.GetString("Update", "Host", m_strHost)) {
        m_strHost.clear();
    }
    m_sealedStores.clear();
    m_nSealedSlots = 0;
    for (int i = 0; i < kMaxSealedStores; ++i) {
        std::string strStore;
        if (profile.GetString(kSealedSection, SealedKey(i), strStore)) {
            m_nSealedSlots = i + 1;
            if (!strStore.empty()) {
                m_sealedStores.push_back(strStore);
            }
        }
    }
    // Whatever is at the path and could not be read (a pipe, a device, a folder, a huge
    // or forbidden file) is not ours to replace.
    m_bLeaveAlone = !bRead;
    m_eReadFailure = profile.GetReadFailure();
    m_nReadErrno = profile.GetErrno();
    m_known = profile.GetIdentity();
    m_strKnownText = strText;
    return bRead;
}

void CAppSetting::CopyValuesFrom(const CAppSetting& other) {
    for (const SSettingKey& key : kKeys) {
        this->*key.pField = other.*key.pField;
    }
}

bool CAppSetting::Save() {
    m_eSaveFailure = ESaveFailure::None;
    m_nSaveErrno = 0;
    m_strConflictCopy.clear();
    if (m_bLeaveAlone) {
        m_eSaveFailure = ESaveFailure::NotLoaded;
        return false;
    }
    CProfileFile profile;
    std::string strText;
    const bool bRead = profile.ReadText(m_strPath, strText);
    m_eReadFailure = profile.GetReadFailure();
    m_nReadErrno = profile.GetErrno();
    if (!bRead) {
        // Rewriting a file that cannot be read would drop its other lines.
        m_eSaveFailure = ESaveFailure::Unreadable;
        return false;
    }
    profile.FromText(strText);
    // Another program (a second Quillet, a sync tool, an editor) has written the file since
    // this run read or wrote it: keep its version before this one goes over it. The same
    // bytes written again lose nothing and need no copy.
    const CFileIdentity& found = profile.GetIdentity();
    if (found.Exists() && found != m_known && strText != m_strKnownText &&
        !KeepConflictCopy(strText)) {
        return false;
    }
    for (const SSettingKey& key : kKeys) {
        profile.SetInt(key.pszSection, key.pszKey, this->*key.pField);
    }
    const int nSealed = static_cast<int>(m_sealedStores.size());
    for (int i = 0; i < std::max(nSealed, m_nSealedSlots); ++i) {
        profile.SetString(kSealedSection, SealedKey(i),
                          i < nSealed ? m_sealedStores[static_cast<std::size_t>(i)] : "");
    }
    if (!profile.Write(m_strPath)) {
        m_eSaveFailure =
            profile.GetWriteFailure() == CProfileFile::EWriteFailure::FolderRefusesNewFiles
                ? ESaveFailure::FolderRefusesNewFiles
                : ESaveFailure::Write;
        m_nSaveErrno = profile.GetWriteErrno();
        return false;
    }
    m_known = profile.GetIdentity();
    m_strKnownText = profile.ToText();
    m_nSealedSlots = std::max(nSealed, m_nSealedSlots);
    return true;
}

bool CAppSetting::IsSealedStore(const std::string& strPath) const {
    return std::find(m_sealedStores.begin(), m_sealedStores.end(), strPath) != m_sealedStores.end();
}

void CAppSetting::SetSealedStore(const std::string& strPath, bool bSealed) {
    std::erase(m_sealedStores, strPath);
    // A path a line of the file cannot hold is not remembered.
    if (bSealed && !strPath.empty() && strPath.find_first_of("\r\n") == std::string::npos) {
        m_sealedStores.insert(m_sealedStores.begin(), strPath);
        if (m_sealedStores.size() > static_cast<std::size_t>(kMaxSealedStores)) {
            m_sealedStores.resize(kMaxSealedStores);
        }
    }
}

bool CAppSetting::KeepConflictCopy(const std::string& strText) {
    const auto fail = [this](int nErr) {
        m_eSaveFailure = ESaveFailure::ConflictCopy;
        m_nSaveErrno = nErr;
        return false;
    };
    // Beside the file itself, as the store keeps its backup: a linked settings file has its
    // copy where the file lives.
    std::string strFile;
    if (!CAtomicFile::ResolveLinks(m_strPath, strFile)) {
        return fail(errno);
    }
    // Written under a new file's name beside the settings file, then given the first free
    // conflict name: never a half copy, never over another copy.
    CAtomicFile copy;
    if (!copy.CreateConflictCopy(strFile, std::time(nullptr))) {
        return fail(copy.GetErrno());
    }
    if (!CAtomicFile::WriteAll(copy.GetFd(), strText.data(), strText.size())) {
        const int nErr = errno;
        copy.Abort();
        return fail(nErr);
    }
    // Synced before it takes its name, so the copy is whole on disk before the file it
    // keeps is replaced.
    if (!copy.Commit()) {
        return fail(copy.GetErrno());
    }
    m_strConflictCopy = copy.GetTargetPath();
    return true;
}
