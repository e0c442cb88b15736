#pragma once

// A core file holds whatever the process had in memory: the master key and deciphered
// values among it. Each program turns core dumps off for itself at start, before any key
// is read: the process is made not dumpable (which also keeps other processes of the
// same user from attaching to it or reading its memory through /proc) and its core size
// limit is set to 0. True when both took effect.
bool DisableCoreDumps();
