/*
 * Reads the running program's path from /proc, whatever its length.
 */
#include "platform/executablepath.h"

#include <unistd.h>
#include <vector>

std::string GetExecutablePath() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            return {};
        }
        // readlink cuts silently, so a result that fills the buffer may be incomplete.
        if (static_cast<std::size_t>(n) < buf.size()) {
            return std::string(buf.data(), static_cast<std::size_t>(n));
        }
        buf.resize(buf.size() * 2); // truncated: try a larger buffer
    }
}
