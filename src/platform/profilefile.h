#pragma once

// An initialisation (profile) file: "[Section]" lines and "key=value" lines. Section and
// key names match without regard to ASCII case; a value read as an integer is the decimal
// integer at its start; writing a key replaces its line in place or adds it to its
// section (creating the section at the end of the file), and every other line is kept as
// it was, comments and unknown keys included.
#include "platform/fileidentity.h"

#include <cstddef>
#include <string>
#include <vector>

class CProfileFile {
public:
    // The largest file read. Settings take a few hundred bytes; the bound keeps a device,
    // a pipe or a runaway file in the settings' place from holding up or filling memory.
    static constexpr std::size_t kMaxSize = std::size_t{1} << 20;

    // Why the last Read or ReadText failed.
    enum class EReadFailure {
        None,
        NotRegularFile, // a folder, device, pipe or socket at the path (links followed)
        TooLarge,       // more than kMaxSize bytes
        System,         // the system refused to open or read it: GetErrno()
    };

    CProfileFile() = default;

    // Reads the file. A file that does not exist gives an empty profile and true; a file
    // that exists but cannot be read, is not a regular file or is larger than kMaxSize
    // gives an empty profile and false. Never waits for a writer (a pipe is refused before
    // it is read).
    bool Read(const std::string& strPath);
    // Read's first half: the file's bytes as they are, without parsing them; GetIdentity()
    // then names the file read (none when there was no file).
    bool ReadText(const std::string& strPath, std::string& strText);
    // Why the last Write failed.
    enum class EWriteFailure {
        None,
        // The file exists but its folder takes no new file: it is left as it is (writing it
        // in place could leave it torn).
        FolderRefusesNewFiles,
        System, // any other failure: GetWriteErrno()
    };

    // Writes the profile atomically (a new file renamed over the old one), never in place:
    // the file is the whole old or the whole new text at every moment. False with
    // GetError() and GetWriteFailure() when it cannot be written; GetIdentity() then names
    // the file written.
    bool Write(const std::string& strPath);
    EWriteFailure GetWriteFailure() const { return m_eWriteFailure; }
    // The system's error number of the last failed Write, 0 when there is none.
    int GetWriteErrno() const { return m_nWriteErrno; }

    // The value text of a key, false when the section or the key is missing.
    bool GetString(const std::string& strSection, const std::string& strKey,
                   std::string& strValue) const;
    // The leading decimal integer of the key's value, nDefault when the key is missing.
    int GetInt(const std::string& strSection, const std::string& strKey, int nDefault) const;
    void SetString(const std::string& strSection, const std::string& strKey,
                   const std::string& strValue);
    void SetInt(const std::string& strSection, const std::string& strKey, int nValue);

    // The whole text as it would be written.
    std::string ToText() const;
    void FromText(const std::string& strText);

    const std::string& GetError() const { return m_strError; }
    EReadFailure GetReadFailure() const { return m_eReadFailure; }
    int GetErrno() const { return m_nErrno; }
    // The file last read or written, as it was then.
    const CFileIdentity& GetIdentity() const { return m_identity; }

    // The decimal integer at the start of a value: leading blanks skipped, an optional
    // sign, then digits; no digits give 0; values beyond the range of int saturate.
    static int ParseLeadingInt(const std::string& strValue);

private:
    // Index of the line of the section's header, -1 when absent.
    int FindSection(const std::string& strSection) const;
    // Index of the key's line inside the section that starts at nSection, -1 when absent.
    int FindKey(int nSection, const std::string& strKey) const;
    // One past the last line that belongs to the section starting at nSection.
    int SectionEnd(int nSection) const;

    std::vector<std::string> m_lines;
    std::string m_strNewline = "\n";
    bool m_bFinalNewline = true;
    std::string m_strError;
    EReadFailure m_eReadFailure = EReadFailure::None;
    int m_nErrno = 0;
    EWriteFailure m_eWriteFailure = EWriteFailure::None;
    int m_nWriteErrno = 0;
    CFileIdentity m_identity;
};
