#include "platform/profilefile.h"

#include "platform/atomicfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v';
}

std::string Trim(const std::string& str) {
    std::size_t nBegin = 0;
    std::size_t nEnd = str.size();
    while (nBegin < nEnd && IsBlank(str[nBegin])) {
        ++nBegin;
    }
    while (nEnd > nBegin && IsBlank(str[nEnd - 1])) {
        --nEnd;
    }
    return str.substr(nBegin, nEnd - nBegin);
}

char ToLowerAscii(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The name of a section header line, false when the line is not one.
bool ParseSectionLine(const std::string& strLine, std::string& strName) {
    const std::string strTrimmed = Trim(strLine);
    if (strTrimmed.empty() || strTrimmed[0] != '[') {
        return false;
    }
    const std::size_t nClose = strTrimmed.find(']');
    strName =
        Trim(strTrimmed.substr(1, nClose == std::string::npos ? std::string::npos : nClose - 1));
    return true;
}

// The key and value of a "key=value" line; comments and lines without "=" are not keys.
bool ParseKeyLine(const std::string& strLine, std::string& strKey, std::string& strValue) {
    const std::string strTrimmed = Trim(strLine);
    if (strTrimmed.empty() || strTrimmed[0] == ';') {
        return false;
    }
    const std::size_t nEq = strTrimmed.find('=');
    if (nEq == std::string::npos) {
        return false;
    }
    strKey = Trim(strTrimmed.substr(0, nEq));
    strValue = Trim(strTrimmed.substr(nEq + 1));
    return true;
}

} // namespace

int CProfileFile::ParseLeadingInt(const std::string& strValue) {
    std::size_t i = 0;
    while (i < strValue.size() && IsBlank(strValue[i])) {
        ++i;
    }
    bool bNegative = false;
    if (i < strValue.size() && (strValue[i] == '-' || strValue[i] == '+')) {
        bNegative = strValue[i] == '-';
        ++i;
    }
    long long nValue = 0;
    for (; i < strValue.size() && strValue[i] >= '0' && strValue[i] <= '9'; ++i) {
        nValue = nValue * 10 + (strValue[i] - '0');
        if (nValue > static_cast<long long>(INT_MAX) + 1) {
            nValue = static_cast<long long>(INT_MAX) + 1; // saturate, keep reading digits
        }
    }
    if (bNegative) {
        nValue = -nValue;
    }
    if (nValue > INT_MAX) {
        return INT_MAX;
    }
    if (nValue < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(nValue);
}

void CProfileFile::FromText(const std::string& strText) {
    m_lines.clear();
    m_strNewline = "\n";
    m_bFinalNewline = true;
    std::string str = strText;
    // A UTF-8 byte order mark before the first section would hide its header. Every one
    // goes at once: dropping one per rewrite would change the file at every start.
    while (str.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        str.erase(0, 3);
    }
    if (str.empty()) {
        return;
    }
    const std::size_t nFirstNewline = str.find('\n');
    if (nFirstNewline != std::string::npos && nFirstNewline > 0 && str[nFirstNewline - 1] == '\r') {
        m_strNewline = "\r\n";
    }
    m_bFinalNewline = str.back() == '\n';
    std::size_t nStart = 0;
    while (nStart < str.size()) {
        std::size_t nEnd = str.find('\n', nStart);
        if (nEnd == std::string::npos) {
            nEnd = str.size();
        }
        std::string strLine = str.substr(nStart, nEnd - nStart);
        // Only a file of "\r\n" lines has its carriage returns taken as line ends, and only
        // before a "\n"; elsewhere a line keeps its own, or each rewrite would drop one.
        if (m_strNewline == "\r\n" && nEnd < str.size() && !strLine.empty() &&
            strLine.back() == '\r') {
            strLine.pop_back();
        }
        m_lines.push_back(strLine);
        nStart = nEnd + 1;
    }
}

std::string CProfileFile::ToText() const {
    std::string strText;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        strText += m_lines[i];
        if (i + 1 < m_lines.size() || m_bFinalNewline) {
            strText += m_strNewline;
        }
    }
    return strText;
}

bool CProfileFile::Read(const std::string& strPath) {
    std::string strText;
    const bool bRead = ReadText(strPath, strText);
    FromText(strText);
    return bRead;
}

bool CProfileFile::ReadText(const std::string& strPath, std::string& strText) {
    m_strError.clear();
    m_eReadFailure = EReadFailure::None;
    m_nErrno = 0;
    m_identity = CFileIdentity();
    strText.clear();
    const auto fail = [&](EReadFailure eFailure, int nErr) {
        m_eReadFailure = eFailure;
        m_nErrno = nErr;
        switch (eFailure) {
        case EReadFailure::NotRegularFile:
            m_strError = "not a regular file";
            break;
        case EReadFailure::TooLarge:
            m_strError = "larger than " + std::to_string(kMaxSize) + " bytes";
            break;
        default:
            m_strError = std::strerror(nErr);
            break;
        }
        m_identity = CFileIdentity();
        strText.clear();
        return false;
    };
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true; // no file yet: every key takes its default
        }
        return fail(EReadFailure::System, errno);
    }
    struct SCloser {
        int fd;
        ~SCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(EReadFailure::System, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(EReadFailure::NotRegularFile, 0);
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kMaxSize) {
        return fail(EReadFailure::TooLarge, 0);
    }
    // The identity as found before reading: a writer that changes the file meanwhile makes
    // it differ from the file at the next save, which then keeps that file.
    m_identity = CFileIdentity::OfFd(fd);
    // Up to one byte past the bound, which tells a file that grew since fstat from one that
    // fits; the buffer starts at the size found and grows only for a growing file.
    strText.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t nDone = 0;
    for (;;) {
        if (nDone == strText.size()) {
            if (nDone > kMaxSize) {
                break;
            }
            strText.resize(std::min(nDone * 2, kMaxSize + 1));
        }
        const ssize_t n = ::read(fd, strText.data() + nDone, strText.size() - nDone);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(EReadFailure::System, errno);
        }
        if (n == 0) {
            break;
        }
        nDone += static_cast<std::size_t>(n);
    }
    if (nDone > kMaxSize) {
        return fail(EReadFailure::TooLarge, 0);
    }
    strText.resize(nDone);
    return true;
}

bool CProfileFile::Write(const std::string& strPath) {
    m_strError.clear();
    m_eWriteFailure = EWriteFailure::None;
    m_nWriteErrno = 0;
    const auto fail = [this](const CAtomicFile& file) {
        m_strError = file.GetError();
        m_nWriteErrno = file.GetErrno();
        // A folder that refuses a new file beside a file that is there: the one case in
        // which writing in place would have been possible, and is not done.
        struct stat st {};
        const bool bRefused =
            file.GetFailedStep() == CAtomicFile::EStep::Create &&
            (m_nWriteErrno == EACCES || m_nWriteErrno == EPERM || m_nWriteErrno == EROFS) &&
            ::stat(file.GetTargetPath().c_str(), &st) == 0;
        m_eWriteFailure = bRefused ? EWriteFailure::FolderRefusesNewFiles : EWriteFailure::System;
        return false;
    };
    CAtomicFile file;
    if (!file.Open(strPath, CAtomicFile::EPrevious::Discard, CAtomicFile::EInPlace::Refused)) {
        return fail(file);
    }
    const std::string strText = ToText();
    if (!CAtomicFile::WriteAll(file.GetFd(), strText.data(), strText.size())) {
        const int nErr = errno;
        file.Abort();
        m_strError = std::string("write failed: ") + std::strerror(nErr);
        m_nWriteErrno = nErr;
        m_eWriteFailure = EWriteFailure::System;
        return false;
    }
    if (!file.Commit()) {
        return fail(file);
    }
    if (!file.IsDurable()) {
        m_strError = file.GetError(); // written, but its name may not be on disk yet
    }
    // What the next save compares with: the file now at the path is the one written here.
    m_identity = CFileIdentity::OfPath(file.GetTargetPath());
    return true;
}

int CProfileFile::FindSection(const std::string& strSection) const {
    std::string strName;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (ParseSectionLine(m_lines[i], strName) && EqualsNoCase(strName, strSection)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CProfileFile::SectionEnd(int nSection) const {
    std::string strName;
    int i = nSection + 1;
    while (i < static_cast<int>(m_lines.size()) && !ParseSectionLine(m_lines[i], strName)) {
        ++i;
    }
    return i;
}

int CProfileFile::FindKey(int nSection, const std::string& strKey) const {
    const int nEnd = SectionEnd(nSection);
    std::string strName;
    std::string strValue;
    for (int i = nSection + 1; i < nEnd; ++i) {
        if (ParseKeyLine(m_lines[i], strName, strValue) && EqualsNoCase(strName, strKey)) {
            return i;
        }
    }
    return -1;
}

bool CProfileFile::GetString(const std::string& strSection, const std::string& strKey,
                             std::string& strValue) const {
    const int nSection = FindSection(strSection);
    if (nSection < 0) {
        return false;
    }
    const int nLine = FindKey(nSection, strKey);
    if (nLine < 0) {
        return false;
    }
    std::string strName;
    return ParseKeyLine(m_lines[nLine], strName, strValue);
}

int CProfileFile::GetInt(const std::string& strSection, const std::string& strKey,
                         int nDefault) const {
    std::string strValue;
    if (!GetString(strSection, strKey, strValue)) {
        return nDefault;
    }
    return ParseLeadingInt(strValue);
}

void CProfileFile::SetString(const std::string& strSection, const std::string& strKey,
                             const std::string& strValue) {
    const std::string strLine = strKey + "=" + strValue;
    const int nSection = FindSection(strSection);
    if (nSection < 0) {
        m_lines.push_back("[" + strSection + "]");
        m_lines.push_back(strLine);
        m_bFinalNewline = true;
        return;
    }
    const int nLine = FindKey(nSection, strKey);
    if (nLine >= 0) {
        m_lines[nLine] = strLine;
        return;
    }
    // Add after the section's last non-blank line, so a blank line that separates it from
    // the next section stays where it is.
    int nInsert = SectionEnd(nSection);
    while (nInsert > nSection + 1 && Trim(m_lines[nInsert - 1]).empty()) {
        --nInsert;
    }
    m_lines.insert(m_lines.begin() + nInsert, strLine);
    if (nInsert == static_cast<int>(m_lines.size()) - 1) {
        m_bFinalNewline = true;
    }
}

void CProfileFile::SetInt(const std::string& strSection, const std::string& strKey, int nValue) {
    SetString(strSection, strKey, std::to_string(nValue));
}
