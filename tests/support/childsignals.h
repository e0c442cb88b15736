#pragma once

// For a test's forked child that stands for a program started from a terminal: the
// signals back to their defaults and none blocked. A test run started in the background
// by a script (cmd &) has SIGINT and SIGQUIT ignored, and a child keeps what it inherits,
// so a Ctrl-C or SIGINT the test sends would then be lost and its wait never end.

#include <csignal>
#include <initializer_list>

inline void ResetInheritedSignals() {
    for (int nSignal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) {
        signal(nSignal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
