#pragma once

// Quillet.ini as the application writes it, for the tests that compare a settings file.

#include <string>

// The keys in the order they are written, each at its default. strHead stands for the
// first section line and its TopMost key: a file's own spelling of them, another value,
// or a comment line that the save kept.
inline std::string DefaultSettingsText(const std::string& strHead = "[MainDialog]\n"
                                                                    "TopMost=1\n") {
    return strHead + "TaskBar=0\n"
                     "InitShow=0\n"
                     "[MainDialogDeactive]\n"
                     "HalfTone=0\n"
                     "Alfa=0\n"
                     "Shrink=0\n"
                     "[MassterKey]\n"
                     "Asked=1\n"
                     "[Hide]\n"
                     "DataType=1\n"
                     "[Guards]\n"
                     "ClipboardSeconds=20\n"
                     "IdleMinutes=10\n"
                     "LockOnSessionLock=1\n";
}
