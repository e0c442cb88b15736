// libFuzzer target for the settings file as the application reads and rewrites it at
// start-up: the input is the file's content. Loading takes the eight settings and the
// host; saving writes the eight settings back and keeps every other line. Checks:
// - the text reads back as it is written (a second pass changes nothing);
// - a file over the size limit is neither read nor written;
// - after the save, the eight keys read back as the values written, the host and
//   every other key of the file read as before, and the text written is stable.
#include "app/appsetting.h"
#include "platform/profilefile.h"

#include "fuzzcheck.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char* const kSettingKeys[][2] = {
    {"MainDialog", "TopMost"},      {"MainDialog", "TaskBar"},
    {"MainDialog", "InitShow"},     {"MainDialogDeactive", "HalfTone"},
    {"MainDialogDeactive", "Alfa"}, {"MainDialogDeactive", "Shrink"},
    {"MassterKey", "Asked"},        {"Hide", "DataType"},
};

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsSettingKey(const std::string& strSection, const std::string& strKey) {
    for (const auto& key : kSettingKeys) {
        if (EqualsNoCase(strSection, key[0]) && EqualsNoCase(strKey, key[1])) {
            return true;
        }
    }
    return false;
}

// Every (section, key) the text might hold, read loosely: the words before '=' under the
// last line that starts with '['. Only used to ask the profile, so a pair too many is
// harmless.
std::vector<std::pair<std::string, std::string>> CandidateKeys(const std::string& strText) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string strSection;
    std::size_t nStart = 0;
    while (nStart <= strText.size() && keys.size() < 64) {
        std::size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos) {
            nEnd = strText.size();
        }
        std::string strLine = strText.substr(nStart, nEnd - nStart);
        const std::size_t nFirst = strLine.find_first_not_of(" \t\r\f\v");
        if (nFirst != std::string::npos && strLine[nFirst] == '[') {
            const std::size_t nClose = strLine.find(']', nFirst);
            strSection = strLine.substr(
                nFirst + 1, nClose == std::string::npos ? std::string::npos : nClose - nFirst - 1);
            const std::size_t b = strSection.find_first_not_of(" \t\r\f\v");
            const std::size_t e = strSection.find_last_not_of(" \t\r\f\v");
            strSection = b == std::string::npos ? std::string() : strSection.substr(b, e - b + 1);
        } else if (const std::size_t nEq = strLine.find('='); nEq != std::string::npos) {
            std::string strKey = strLine.substr(0, nEq);
            const std::size_t b = strKey.find_first_not_of(" \t\r\f\v");
            const std::size_t e = strKey.find_last_not_of(" \t\r\f\v");
            strKey = b == std::string::npos ? std::string() : strKey.substr(b, e - b + 1);
            keys.emplace_back(strSection, strKey);
        }
        nStart = nEnd + 1;
    }
    return keys;
}

const std::string& Folder() {
    static const std::string strFolder = [] {
        char szTemplate[] = "/dev/shm/fuzz-profile-XXXXXX";
        if (::mkdtemp(szTemplate) == nullptr) {
            char szFallback[] = "/tmp/fuzz-profile-XXXXXX";
            FUZZ_CHECK(::mkdtemp(szFallback) != nullptr);
            return std::string(szFallback);
        }
        return std::string(szTemplate);
    }();
    return strFolder;
}

void WriteFile(const std::string& strPath, const std::string& strText) {
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    std::size_t nDone = 0;
    while (nDone < strText.size()) {
        const ssize_t n = ::write(fd, strText.data() + nDone, strText.size() - nDone);
        FUZZ_CHECK(n > 0);
        nDone += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string strText(reinterpret_cast<const char*>(pData), nSize);

    // The text as written reads back into the same text.
    CProfileFile first;
    first.FromText(strText);
    const std::string strWritten = first.ToText();
    CProfileFile second;
    second.FromText(strWritten);
    FUZZ_CHECK(second.ToText() == strWritten);

    // Start-up: load, then save at once.
    const std::string strPath = Folder() + "/Quillet.ini";
    WriteFile(strPath, strText);
    CAppSetting setting;
    setting.m_strPath = strPath;
    if (nSize > CProfileFile::kMaxSize) {
        // Too large to be a settings file: not read, and not written over.
        FUZZ_CHECK(!setting.Load() && !setting.Save());
        return 0;
    }
    FUZZ_CHECK(setting.Load());
    const CAppSetting loaded = setting;
    const auto candidates = CandidateKeys(strText);
    std::vector<std::pair<bool, std::string>> before;
    for (const auto& [strSection, strKey] : candidates) {
        std::string strValue;
        const bool bFound = first.GetString(strSection, strKey, strValue);
        before.emplace_back(bFound, strValue);
        // Reading the file and reading the text agree.
        std::string strSecond;
        FUZZ_CHECK(second.GetString(strSection, strKey, strSecond) == bFound &&
                   strSecond == strValue);
    }
    FUZZ_CHECK(setting.Save()); // the folder is ours: the save must succeed

    CProfileFile saved;
    FUZZ_CHECK(saved.Read(strPath));
    CAppSetting again;
    again.m_strPath = strPath;
    again.Load();
    FUZZ_CHECK(again.TopMost == loaded.TopMost && again.TaskBar == loaded.TaskBar &&
               again.InitShow == loaded.InitShow && again.HalfTone == loaded.HalfTone &&
               again.Alfa == loaded.Alfa && again.Shrink == loaded.Shrink &&
               again.Asked == loaded.Asked && again.DataType == loaded.DataType &&
               again.m_strHost == loaded.m_strHost);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& [strSection, strKey] = candidates[i];
        if (IsSettingKey(strSection, strKey)) {
            continue;
        }
        std::string strValue;
        const bool bFound = saved.GetString(strSection, strKey, strValue);
        FUZZ_CHECK(bFound == before[i].first && strValue == before[i].second);
    }
    // A second start-up leaves the file as the first one wrote it.
    const std::string strAfterFirst = saved.ToText();
    FUZZ_CHECK(again.Save());
    CProfileFile savedAgain;
    FUZZ_CHECK(savedAgain.Read(strPath) && savedAgain.ToText() == strAfterFirst);
    return 0;
}
