#pragma once

#include <string>
#include <vector>

// Peak memory of benchmark runs, read from the kernel's high-water mark (VmHWM).

// This process's peak resident size in KiB, or -1.
long OwnPeak();

// The peak resident size, in KiB, of a fresh copy of this program (re-executed from
// /proc/self/exe) started with the arguments and, last, the number of a descriptor to
// which it writes its own OwnPeak() in decimal; -1 when the child failed. The child
// reports its own mark because the rusage of a child also counts the pages it shared with
// this process between fork and exec.
long PeakOfChild(const std::vector<std::string>& args);

// In such a child: writes its peak to nOutFd and closes it; 0, or 1 when the write failed.
int ReportPeak(int nOutFd);
