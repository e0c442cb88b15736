#include "platform/coredump.h"

#include <sys/prctl.h>
#include <sys/resource.h>

bool DisableCoreDumps() {
    const bool bNotDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    // Both limits: a soft limit of 0 alone could be raised again by the process.
    struct rlimit limit {};
    limit.rlim_cur = 0;
    limit.rlim_max = 0;
    const bool bNoCore = ::setrlimit(RLIMIT_CORE, &limit) == 0;
    return bNotDumpable && bNoCore;
}
