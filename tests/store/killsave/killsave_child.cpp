// The kill harness's child: loads the store (as a start does, clearing what a killed save
// left), says so on the report descriptor (kKillSaveLoaded), then saves generation after
// generation until it is killed, writing the number of each generation to the report
// descriptor once its save has returned. With a recovery
// folder, a store whose folder takes no new file is saved there, as Quillet does. With
// --sealed, the store is opened with kKillSaveKey and saved sealed (sealed first if it is
// not yet). With --journal, the store is left as it is: each generation is a commit of the
// session's data set, written to the session journal at JOURNAL as the main window writes
// it (a copy handed to a thread of its own), and reported once that write has returned.
//
//   killsave_child [--journal] [--sealed] STORE FIRST_GENERATION REPORT_FD
//                  [RECOVERY_FOLDER | JOURNAL]

#include "killsavestore.h"
#include "seal/sealparams.h"
#include "store/passwordfile.h"
#include "store/sessionjournal.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

bool Report(int fd, std::uint32_t nValue) {
    ssize_t n;
    do {
        n = ::write(fd, &nValue, sizeof(nValue));
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof(nValue));
}

} // namespace

int main(int argc, char** argv) {
    const bool bJournal = argc > 1 && std::string(argv[1]) == "--journal";
    if (bJournal) {
        --argc;
        ++argv;
    }
    const bool bSealed = argc > 1 && std::string(argv[1]) == "--sealed";
    if (bSealed) {
        --argc;
        ++argv;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: killsave_child [--sealed] STORE FIRST_GENERATION REPORT_FD "
                             "[RECOVERY_FOLDER]\n");
        return 2;
    }
    const std::uint32_t nFirst = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const int fdReport = std::atoi(argv[3]);
    CPasswordFile file;
    file.m_strPath = argv[1];
    if (argc == 5 && !bJournal) {
        file.SetRecoveryFolder(argv[4]);
    }
    // The store's own cheap limits are the ones written here: not derived again.
    file.SetNewSealParams([] {
        return CSealParams::WithNewSalt(CSealParams::kMinOpsLimit, CSealParams::kMinMemLimit);
    });
    const bool bLoaded = file.Load();
    if (bSealed && !bLoaded && file.IsKeyNeeded()) {
        if (file.OpenSealed(kKillSaveKey) != CPasswordFile::EOpen::Opened) {
            std::fprintf(stderr, "killsave_child: open sealed: %s\n",
                         file.GetLastFailure().Describe().c_str());
            return 3;
        }
    } else if (!bLoaded) {
        std::fprintf(stderr, "killsave_child: load: %s\n",
                     file.GetLastFailure().Describe().c_str());
        return 3;
    }
    if (bSealed && !file.IsSealed() &&
        !file.EnableSealing(kKillSaveKey, CSealParams::WithNewSalt(CSealParams::kMinOpsLimit,
                                                                   CSealParams::kMinMemLimit))) {
        return 3;
    }
    if (!Report(fdReport, kKillSaveLoaded)) {
        return 5;
    }
    if (bJournal) {
        if (argc != 5) {
            return 2;
        }
        const CSessionJournal::SBase base = CSessionJournal::SBase::OfFile(file.m_strPath);
        for (std::uint32_t nGen = nFirst;; ++nGen) {
            file.m_data = KillSaveGeneration(nGen);
            CSessionJournal::CWrite write(argv[4], base, file.m_strPath, file.m_data,
                                          file.GetSealKey());
            bool bOk = false;
            std::thread([&] { bOk = write.Run(); }).join();
            if (!bOk) {
                std::fprintf(stderr, "killsave_child: journal %u: %s\n", nGen,
                             write.GetError().c_str());
                return 4;
            }
            if (!Report(fdReport, nGen)) {
                return 5;
            }
        }
    }
    for (std::uint32_t nGen = nFirst;; ++nGen) {
        file.m_data = KillSaveGeneration(nGen);
        if (!file.Save()) {
            std::fprintf(stderr, "killsave_child: save %u: %s\n", nGen,
                         file.GetLastFailure().Describe().c_str());
            return 4;
        }
        if (!Report(fdReport, nGen)) {
            return 5;
        }
    }
}
