// The kill harness's child: loads the store (as a start does, clearing what a killed save
// left), then saves generation after generation until it is killed, writing the number of
// each generation to the report descriptor once its save has returned.
//
//   killsave_child STORE FIRST_GENERATION REPORT_FD

#include "killsavestore.h"
#include "store/passwordfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: killsave_child STORE FIRST_GENERATION REPORT_FD\n");
        return 2;
    }
    const std::uint32_t nFirst = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const int fdReport = std::atoi(argv[3]);
    CPasswordFile file;
    file.m_strPath = argv[1];
    if (!file.Load()) {
        std::fprintf(stderr, "killsave_child: load: %s\n",
                     file.GetLastFailure().Describe().c_str());
        return 3;
    }
    for (std::uint32_t nGen = nFirst;; ++nGen) {
        file.m_data = KillSaveGeneration(nGen);
        if (!file.Save()) {
            std::fprintf(stderr, "killsave_child: save %u: %s\n", nGen,
                         file.GetLastFailure().Describe().c_str());
            return 4;
        }
        ssize_t n;
        do {
            n = ::write(fdReport, &nGen, sizeof(nGen));
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(sizeof(nGen))) {
            return 5;
        }
    }
}
