/*
 * Makes the whole process ignore SIGXFSZ, a setting exec preserves.
 */
#include "platform/filesizelimit.h"

#include <csignal>

void IgnoreFileSizeSignal() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXFSZ, &sa, nullptr);
}
