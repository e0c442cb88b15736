#pragma once

// An initialisation (profile) file: "[Section]" lines and "key=value" lines. Section and
// key names match without regard to ASCII case; a value read as an integer is the decimal
// integer at its start; writing a key replaces its line in place or adds it to its
// section (creating the section at the end of the file), and every other line is kept as
// it was, comments and unknown keys included.
#include <string>
#include <vector>

class CProfileFile {
public:
    CProfileFile() = default;

    // Reads the file. A file that does not exist gives an empty profile and true; a file
    // that exists but cannot be read gives an empty profile and false.
    bool Read(const std::string& strPath);
    // Writes the profile atomically (a new file renamed over the old one). False with
    // GetError() when the file cannot be written.
    bool Write(const std::string& strPath);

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
};
