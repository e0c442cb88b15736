// quillet-cli export [--format json|dat] STORE OUT
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "platform/atomicfile.h"
#include "store/passwordfile.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <unistd.h>

namespace {

const char kExportUsage[] = "usage: quillet-cli export [--format json|dat] STORE OUT\n";

// Writes JSON text to a descriptor through a buffer; remembers the first write error.
class CJsonWriter {
public:
    explicit CJsonWriter(int fd) : m_fd(fd) { m_strBuf.reserve(kFlushAt + 4096); }

    void Raw(const char* psz) {
        m_strBuf += psz;
        MaybeFlush();
    }
    void Int(std::int64_t n) { m_strBuf += std::to_string(n); }

    // A JSON string. Valid UTF-16 becomes UTF-8; a code unit that is not part of
    // valid UTF-16 (a lone surrogate) is kept as a \uXXXX escape.
    void String(const std::u16string& str) {
        m_strBuf.push_back('"');
        for (std::size_t i = 0; i < str.size(); ++i) {
            const char16_t c = str[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < str.size() && str[i + 1] >= 0xDC00 &&
                str[i + 1] <= 0xDFFF) {
                m_strBuf += ToUtf8(str.substr(i, 2));
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                Escape(c);
            } else if (c == u'"') {
                m_strBuf += "\\\"";
            } else if (c == u'\\') {
                m_strBuf += "\\\\";
            } else if (c == u'\n') {
                m_strBuf += "\\n";
            } else if (c == u'\r') {
                m_strBuf += "\\r";
            } else if (c == u'\t') {
                m_strBuf += "\\t";
            } else if (c < 0x20) {
                Escape(c);
            } else if (c < 0x80) {
                m_strBuf.push_back(static_cast<char>(c));
            } else {
                m_strBuf += ToUtf8(std::u16string(1, c));
            }
        }
        m_strBuf.push_back('"');
        MaybeFlush();
    }

    bool Finish() {
        Flush();
        return m_nErr == 0;
    }
    int GetError() const { return m_nErr; }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;

    void Escape(char16_t c) {
        static const char kHex[] = "0123456789abcdef";
        const char buf[7] = {
            '\\',          'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF],
            kHex[c & 0xF], '\0'};
        m_strBuf += buf;
    }
    void MaybeFlush() {
        if (m_strBuf.size() >= kFlushAt) {
            Flush();
        }
    }
    void Flush() {
        const char* p = m_strBuf.data();
        std::size_t nLeft = m_strBuf.size();
        while (nLeft > 0 && m_nErr == 0) {
            const ssize_t n = ::write(m_fd, p, nLeft);
            if (n < 0) {
                if (errno != EINTR) {
                    m_nErr = errno;
                }
                continue;
            }
            p += n;
            nLeft -= static_cast<std::size_t>(n);
        }
        m_strBuf.clear();
    }

    int m_fd;
    int m_nErr = 0;
    std::string m_strBuf;
};

void WriteItem(CJsonWriter& w, const CPasswordItem& item) {
    w.Raw("{\"name\":");
    w.String(item.m_strName);
    w.Raw(",\"description\":");
    w.String(item.m_strDescription);
    w.Raw(",\"reserved\":");
    w.Int(item.m_nReserved);
    w.Raw(",\"address\":");
    w.String(item.m_strAddress);
    w.Raw(",\"fields\":[");
    bool bFirst = true;
    for (const CPasswordField& field : item.m_fields) {
        w.Raw(bFirst ? "{\"label\":" : ",{\"label\":");
        bFirst = false;
        w.String(field.m_strLabel);
        w.Raw(",\"protected\":");
        w.Int(field.m_bProtected);
        w.Raw(",\"value\":");
        w.String(field.m_strValue);
        w.Raw(",\"type\":");
        w.String(field.m_strType);
        w.Raw("}");
    }
    w.Raw("]}");
}

// "groups": [...], "items": [...] of one parent, in store order. Depth is bounded by
// the number of groups (a deeper chain would be a cycle, which a loaded store never has).
void WriteLevel(CJsonWriter& w, const CPasswordData& data, std::int32_t nParentID,
                std::size_t nDepth) {
    w.Raw("\"groups\":[");
    CPasswordData::Position pos;
    CPasswordGroup group;
    bool bFirst = true;
    while (data.GetNextChildGroup(pos, nParentID, group)) {
        w.Raw(bFirst ? "\n{\"name\":" : ",\n{\"name\":");
        bFirst = false;
        w.String(group.m_strName);
        w.Raw(",\"description\":");
        w.String(group.m_strDescription);
        w.Raw(",");
        if (nDepth < data.GetGroups().size()) {
            WriteLevel(w, data, group.m_nID, nDepth + 1);
        } else {
            w.Raw("\"groups\":[],\"items\":[]");
        }
        w.Raw("}");
        if (pos.IsNull()) {
            break;
        }
    }
    w.Raw("],\"items\":[");
    bFirst = true;
    CPasswordItem item;
    pos.SetNull();
    while (data.GetNextGroupItem(pos, nParentID, item)) {
        w.Raw(bFirst ? "\n" : ",\n");
        bFirst = false;
        WriteItem(w, item);
        if (pos.IsNull()) {
            break;
        }
    }
    w.Raw("]");
}

bool ExportJson(const CPasswordData& data, const std::string& strOut, std::ostream& err) {
    CAtomicFile file;
    if (!file.Open(strOut)) {
        err << "quillet-cli: " << strOut << ": cannot create: " << file.GetError() << '\n';
        return false;
    }
    CJsonWriter w(file.GetFd());
    w.Raw("{\"header\":{\"value\":");
    w.Int(data.m_nHeaderValue);
    w.Raw(",\"reserved\":");
    w.Int(data.m_nReserved);
    w.Raw(",\"created\":");
    w.Int(data.m_tCreated);
    w.Raw("},\n");
    WriteLevel(w, data, 0, 0);
    w.Raw("}\n");
    if (!w.Finish()) {
        err << "quillet-cli: " << strOut << ": cannot write: " << std::strerror(w.GetError())
            << '\n';
        file.Abort();
        return false;
    }
    if (!file.Commit()) {
        err << "quillet-cli: " << strOut << ": cannot write: " << file.GetError() << '\n';
        return false;
    }
    return true;
}

bool ExportDat(CPasswordFile& store, const std::string& strOut, std::ostream& err) {
    // Through the store's own save path, so a round trip can be checked from outside.
    CPasswordFile out;
    out.m_strPath = strOut;
    std::swap(out.m_data, store.m_data);
    if (!out.Save()) {
        err << "quillet-cli: " << strOut << ": " << out.GetLastFailure().Describe() << '\n';
        return false;
    }
    return true;
}

} // namespace

int RunExport(const std::vector<std::string>& args, std::istream& /*in*/, std::ostream& out,
              std::ostream& err) {
    std::string strFormat = "json";
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") {
            out << kExportUsage;
            return kExitOk;
        }
        if (arg == "--format" && i + 1 < args.size()) {
            strFormat = args[++i];
        } else if (arg.rfind("--format=", 0) == 0) {
            strFormat = arg.substr(9);
        } else if (!arg.empty() && arg[0] == '-') {
            err << kExportUsage;
            return kExitUsage;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2 || (strFormat != "json" && strFormat != "dat")) {
        err << kExportUsage;
        return kExitUsage;
    }
    CPasswordFile store;
    if (!LoadStoreOrReport(store, paths[0], err)) {
        return kExitFailure;
    }
    const bool bOk = strFormat == "dat" ? ExportDat(store, paths[1], err)
                                        : ExportJson(store.m_data, paths[1], err);
    return bOk ? kExitOk : kExitFailure;
}
