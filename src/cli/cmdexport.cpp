// quillet-cli export [--format json|dat] STORE OUT
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/jsontext.h"
#include "cli/masterkeyinput.h"
#include "cli/tempfileguard.h"
#include "platform/atomicfile.h"
#include "platform/securewipe.h"
#include "seal/sealedwriter.h"
#include "store/passwordfile.h"
#include "store/storearchive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kExportHelp[] =
    "\n"
    "Writes the whole store to OUT: as JSON (the default) or, with --format dat, in the\n"
    "store file's own format. Protected values are written as the store holds them,\n"
    "enciphered. The store itself is only read.\n"
    "\n"
    "A sealed store is opened with the master key, read as one line from standard input\n"
    "(without echo, after a prompt on standard error, when that is a terminal); a wrong\n"
    "key ends the export with status 1 and nothing written. --format dat of a sealed\n"
    "store writes it sealed, under the same key; the JSON holds its names in the clear.\n"
    "\n"
    "OUT '-' is standard output. An OUT that is a regular file, or does not exist yet,\n"
    "is replaced once the export is complete (a link is followed and stays); a device,\n"
    "a pipe or a terminal is written into as it is. Store data in its own format is\n"
    "not written to a terminal. OUT may not be the store itself (the same path, a link\n"
    "to it, or another name of the same file): that is refused with status 2, and\n"
    "nothing is written.\n"
    "\n"
    "A file is replaced through a new file beside it, private (0600) while it is written;\n"
    "it takes the mode of the file it replaces only once it is complete. A folder that\n"
    "takes no new file refuses the export, and OUT is left as it was. Interrupted\n"
    "(SIGINT, SIGTERM, SIGHUP), the export removes its new file; one that a killed\n"
    "export left is removed by the next export to the same OUT.\n"
    "\n"
    "JSON: {\"header\": {\"value\", \"reserved\", \"created\"}, \"groups\": [...],\n"
    "\"items\": [...]}; a group has \"name\", \"description\", \"groups\" and \"items\"; an\n"
    "item has \"name\", \"description\", \"reserved\", \"address\" and \"fields\", five of\n"
    "{\"label\", \"protected\", \"value\", \"type\"}; everything in store order.\n";

const SCliOption kExportOptions[] = {
    {.m_szLong = "--format",
     .m_takes = ECliTakes::OneOf,
     .m_szValue = "json|dat",
     .m_szDefault = "json",
     .m_szHelp = "JSON, or the store file's own format"},
};

const SCliArgument kExportArguments[] = {
    {.m_szName = "STORE", .m_szHelp = "the store file, only read"},
    {.m_szName = "OUT", .m_szHelp = "the file to write, or '-' for standard output"},
};

// Where an export goes: a file descriptor, or a stream (standard output). Remembers
// the first failure.
class CSink {
public:
    explicit CSink(int fd) : m_fd(fd) {}
    explicit CSink(std::ostream& os) : m_pStream(&os) {}

    void Write(const char* p, std::size_t nLeft) {
        if (m_bFailed) {
            return;
        }
        if (m_pStream != nullptr) {
            m_pStream->write(p, static_cast<std::streamsize>(nLeft));
            m_bFailed = !*m_pStream;
            return;
        }
        while (nLeft > 0) {
            const ssize_t n = ::write(m_fd, p, nLeft);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                m_nErr = errno;
                m_bFailed = true;
                return;
            }
            p += n;
            nLeft -= static_cast<std::size_t>(n);
        }
    }
    // Flushes a stream; true when everything was written.
    bool Finish() {
        if (m_pStream != nullptr && !m_bFailed) {
            m_bFailed = !m_pStream->flush();
        }
        return !m_bFailed;
    }
    std::string Describe() const {
        return m_nErr != 0 ? std::string("cannot write: ") + std::strerror(m_nErr)
                           : std::string("cannot write");
    }

private:
    int m_fd = -1;
    std::ostream* m_pStream = nullptr;
    bool m_bFailed = false;
    int m_nErr = 0;
};

// Writes JSON text to a sink through a buffer.
class CJsonWriter {
public:
    explicit CJsonWriter(CSink& sink) : m_sink(sink) { m_strBuf.reserve(kFlushAt + 4096); }

    void Raw(const char* psz) {
        m_strBuf += psz;
        MaybeFlush();
    }
    void Int(std::int64_t n) { m_strBuf += std::to_string(n); }

    // A JSON string (jsontext.h).
    void String(const std::u16string& str) {
        AppendJsonString(m_strBuf, str);
        MaybeFlush();
    }

    bool Finish() {
        Flush();
        return m_sink.Finish();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;

    void MaybeFlush() {
        if (m_strBuf.size() >= kFlushAt) {
            Flush();
        }
    }
    void Flush() {
        m_sink.Write(m_strBuf.data(), m_strBuf.size());
        m_strBuf.clear();
    }

    CSink& m_sink;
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
    bool bFirst = true;
    for (const CPasswordGroup& group : data.ChildGroups(nParentID)) {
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
    }
    w.Raw("],\"items\":[");
    bFirst = true;
    for (const CItemView& item : data.GroupItems(nParentID)) {
        w.Raw(bFirst ? "\n" : ",\n");
        bFirst = false;
        WriteItem(w, item.ToItem());
    }
    w.Raw("]");
}

// The JSON text of the whole store.
bool WriteJson(const CPasswordData& data, CSink& sink) {
    CJsonWriter w(sink);
    w.Raw("{\"header\":{\"value\":");
    w.Int(data.m_nHeaderValue);
    w.Raw(",\"reserved\":");
    w.Int(data.m_nReserved);
    w.Raw(",\"created\":");
    w.Int(data.m_tCreated);
    w.Raw("},\n");
    WriteLevel(w, data, 0, 0);
    w.Raw("}\n");
    return w.Finish();
}

// The store file's bytes, made in memory first: writing them cannot fail half-way
// through the store's own writer. Sealed under pSealKey when it is given.
bool WriteDat(CPasswordData& data, const CSealKey* pSealKey, CSink& sink) {
    std::vector<std::uint8_t> bytes;
    CStoreArchive ar(bytes);
    data.Serialize(ar);
    ar.Close();
    if (pSealKey != nullptr) {
        std::vector<std::uint8_t> plain = std::move(bytes);
        bytes = CSealedWriter::Seal(*pSealKey, plain);
        SecureWipe(plain.data(), plain.size());
    }
    sink.Write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return sink.Finish();
}

// A sealed store's .dat is sealed under its key: exported, it stays as closed as the store.
bool WriteExport(CPasswordFile& store, bool bJson, CSink& sink) {
    return bJson ? WriteJson(store.m_data, sink) : WriteDat(store.m_data, store.GetSealKey(), sink);
}

// JSON, or a sealed store's .dat, to a file that replaces OUT once it is complete.
bool ExportToFile(CPasswordFile& store, bool bJson, const std::string& strOut, std::ostream& err) {
    // Never in place, where the folder takes no new file: a failure or a kill part-way
    // would leave OUT half old, half new.
    CAtomicFile file;
    if (!file.Open(strOut, CAtomicFile::EPrevious::Discard, CAtomicFile::EInPlace::Refused)) {
        err << "quillet-cli: " << strOut << ": cannot create: " << file.GetError();
        if (file.GetFailedStep() == CAtomicFile::EStep::Create &&
            (file.GetErrno() == EACCES || file.GetErrno() == EPERM)) {
            err << " (OUT is only ever replaced whole; it was left as it was)";
        }
        err << '\n';
        return false;
    }
    CSink sink(file.GetFd());
    if (!WriteExport(store, bJson, sink)) {
        err << "quillet-cli: " << strOut << ": " << sink.Describe() << '\n';
        file.Abort();
        return false;
    }
    if (!file.Commit()) {
        err << "quillet-cli: " << strOut << ": cannot write: " << file.GetError() << '\n';
        return false;
    }
    ReportNotDurable("quillet-cli export", strOut, file.IsDurable() ? "" : file.GetError(), err);
    return true;
}

bool ExportDatFile(CPasswordFile& store, const std::string& strOut, std::ostream& err) {
    if (store.IsSealed()) {
        // Sealed with the key held: no second derivation.
        return ExportToFile(store, false, strOut, err);
    }
    // Through the store's own save path, so a round trip can be checked from outside.
    CPasswordFile out;
    out.m_strPath = strOut;
    out.SetKeepBackup(false); // an export is a copy; "<store>.bak" belongs to Quillet's save
    std::swap(out.m_data, store.m_data);
    if (!out.Save()) {
        err << "quillet-cli: " << strOut << ": " << out.GetLastFailure().Describe() << '\n';
        return false;
    }
    ReportNotDurable("quillet-cli export", strOut, out.GetDurabilityFailure(), err);
    return true;
}

bool IsFileToReplace(const struct stat& st) {
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// An OUT that exists and is neither a regular file nor a folder (a device, a pipe, a
// terminal, also through a link) is written into as it is: replacing it would turn
// /dev/null, or a pipe someone reads from, into a plain file. Its descriptor, or -1:
// with bFailed when it cannot be opened, otherwise for an OUT to replace as a file.
int OpenNode(const std::string& strOut, std::ostream& err, bool& bFailed) {
    bFailed = false;
    struct stat st {};
    if (::stat(strOut.c_str(), &st) != 0 || IsFileToReplace(st)) {
        return -1;
    }
    // No O_CREAT and no O_TRUNC: nothing is made or cut here.
    const int fd = ::open(strOut.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        err << "quillet-cli: " << strOut << ": cannot open: " << std::strerror(errno) << '\n';
        bFailed = true;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || IsFileToReplace(st)) {
        ::close(fd); // it became a file meanwhile: replace it as one
        return -1;
    }
    return fd;
}

// Store bytes hold names as they are; on a terminal they could be control sequences.
bool RefuseDatOnTerminal(bool bJson, int fd, std::ostream& err, const std::string& strOut) {
    if (bJson || fd < 0 || ::isatty(fd) != 1) {
        return false;
    }
    err << "quillet-cli export: " << strOut
        << ": store data is not written to a terminal; use --format json or redirect it\n";
    return true;
}

// True when OUT names the store's own file: the same path, a link to it, another
// name of it (a hard link), or standard output opened on it. Compared by device and
// inode, which every one of these shares.
bool IsOutputTheStore(const std::string& strStore, const std::string& strOut, bool bProcessStdout) {
    struct stat stStore {};
    if (::stat(strStore.c_str(), &stStore) != 0) {
        return false; // the load reports it
    }
    struct stat stOut {};
    const int nResult = strOut == "-" ? (bProcessStdout ? ::fstat(STDOUT_FILENO, &stOut) : -1)
                                      : ::stat(strOut.c_str(), &stOut);
    return nResult == 0 && stOut.st_dev == stStore.st_dev && stOut.st_ino == stStore.st_ino;
}

bool Export(CPasswordFile& store, bool bJson, const std::string& strOut, std::ostream& out,
            bool bProcessStdout, std::ostream& err) {
    if (strOut == "-") {
        if (RefuseDatOnTerminal(bJson, bProcessStdout ? STDOUT_FILENO : -1, err,
                                "standard output")) {
            return false;
        }
        CSink sink(out);
        if (!WriteExport(store, bJson, sink)) {
            err << "quillet-cli: standard output: " << sink.Describe() << '\n';
            return false;
        }
        return true;
    }
    bool bFailed = false;
    const int fd = OpenNode(strOut, err, bFailed);
    if (bFailed) {
        return false;
    }
    if (fd < 0) {
        CTempFileGuard guard;
        return bJson ? ExportToFile(store, true, strOut, err) : ExportDatFile(store, strOut, err);
    }
    if (RefuseDatOnTerminal(bJson, fd, err, strOut)) {
        ::close(fd);
        return false;
    }
    CSink sink(fd);
    bool bOk = WriteExport(store, bJson, sink);
    std::string strWhy = sink.Describe();
    if (::close(fd) != 0 && bOk && errno != EINTR) {
        strWhy = std::string("cannot write: ") + std::strerror(errno);
        bOk = false;
    }
    if (!bOk) {
        err << "quillet-cli: " << strOut << ": " << strWhy << '\n';
    }
    return bOk;
}

int CmdExport(const CCliArgs& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string& strStore = args.Get("STORE");
    const std::string& strOut = args.Get("OUT");
    // Checked before anything is read or written: export must never write over its store.
    const bool bProcessStdout = &out == &std::cout;
    if (IsOutputTheStore(strStore, strOut, bProcessStdout)) {
        return args.UsageError(
            err, (strOut == "-" ? std::string("standard output") : "'" + strOut + "'") +
                     " is the store itself; nothing was written");
    }
    // A run killed while it wrote OUT left its new file beside it, with the store's names
    // in the clear. Only beside a file that an export replaces: a device is written into.
    struct stat stOut {};
    if (strOut != "-" && (::stat(strOut.c_str(), &stOut) != 0 || S_ISREG(stOut.st_mode))) {
        CAtomicFile::RemoveLeftovers(strOut);
    }
    CPasswordFile store(CPasswordFile::EAccess::ReadOnly); // also a store of 1000+ groups
    CCliMasterKey key(in, err, "export");                  // a sealed store's only
    if (!LoadStoreOrReport(store, strStore, err, key)) {
        return kExitFailure;
    }
    const bool bOk =
        Export(store, args.GetValue("--format") == "json", strOut, out, bProcessStdout, err);
    return bOk ? kExitOk : kExitFailure;
}

} // namespace

const SCliCommand kExportCommand{
    "export",       "write the store as JSON or .dat (OUT - is stdout)",
    kExportOptions, kExportArguments,
    kExportHelp,    CmdExport};
