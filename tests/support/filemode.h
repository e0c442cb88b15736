#pragma once

// The permission bits of a file, for the tests that check how files are created.

#include <filesystem>
#include <sys/stat.h>

// The mode's permission bits (07777) of the file at path, links followed; 0 when there is
// no such file.
inline unsigned ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
