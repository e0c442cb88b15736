#pragma once

// Freed heap memory is zeroed before the allocator takes it back, in the whole process: the
// toolkit copies the texts it shows (a line edit draws from a private copy of its text) and
// frees those copies without wiping them, so names and values would outlive what showed
// them. The allocator's free and realloc are replaced for that (glibc); under
// AddressSanitizer its own allocator fills what is freed instead.
//
// The replacement lives in the object file of this function: a program that wants it calls
// it once at start (which also pulls the object file into a link against the static library).
// True when freed memory is wiped in this build.
bool WipeFreedMemory();
