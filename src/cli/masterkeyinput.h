#pragma once

// The master key of the commands that open a sealed store or decipher or encipher fields,
// read from standard input, one line per key.
#include "protect/cipherkey.h"

#include <cstddef>
#include <iosfwd>

// The longest master key line taken, in bytes, its line end not counted: far more than
// anyone types, and a bound on what a key read from a device or an endless pipe may take.
constexpr std::size_t kMaxMasterKeyLineBytes = 4096;

// Reads the master key line from in and sets it into key, or writes why not to err as
// "quillet-cli <command>: ..." and returns false (also for a line longer than
// kMaxMasterKeyLineBytes, of which no more is read). When in is the process's standard
// input, the line is read from its descriptor with read(2), one byte at a time, so that
// no stdio buffer keeps it and the next line stays unread; when that is a terminal, the
// prompt ("Master key: " by default) goes to err first and the line is read without echo.
// Every copy of the key made here is wiped.
bool ReadMasterKey(std::istream& in, std::ostream& err, CCipherKey& key, const char* pszCommand,
                   const char* pszPrompt = "Master key: ");

// The fewest characters of a master key that seals a store.
constexpr std::size_t kMinSealKeyChars = 8;

// A new master key (one that seals a store, or that passwd changes to): read as
// ReadMasterKey reads it, and on a terminal asked a second time ("Again: ") and refused
// when the two differ. Refused too when it has fewer than nMinChars characters (a pair of
// UTF-16 surrogates counts as one).
bool ReadNewMasterKey(std::istream& in, std::ostream& err, CCipherKey& key, const char* pszCommand,
                      const char* pszPrompt, std::size_t nMinChars);

// The characters of a key (a pair of UTF-16 surrogates counts as one).
std::size_t CountKeyCharacters(const std::u16string& strKey);

// The one master key of a run, read from in when a command first needs it (to open a
// sealed store, to decipher a field) and then kept: a command reads at most one line.
class CCliMasterKey {
public:
    CCliMasterKey(std::istream& in, std::ostream& err, const char* pszCommand,
                  const char* pszPrompt = "Master key: ")
        : m_in(in), m_err(err), m_pszCommand(pszCommand), m_pszPrompt(pszPrompt) {}

    // The key, read now if it was not yet; null when it cannot be read (the reason is on
    // err, once: a second call after a failure is null without reading).
    const CCipherKey* Get();
    bool IsRead() const { return m_eState == EState::Read; }
    const char* GetCommand() const { return m_pszCommand; }

private:
    enum class EState { NotRead, Read, Failed };

    std::istream& m_in;
    std::ostream& m_err;
    const char* m_pszCommand;
    const char* m_pszPrompt;
    EState m_eState = EState::NotRead;
    CCipherKey m_key;
};
