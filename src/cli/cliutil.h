#pragma once

// Helpers shared by the quillet-cli commands.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class CCipherKey;
class CCliArgs;
class CCliMasterKey;
class CPasswordData;
class CPasswordFile;
class CPasswordItem;
struct CStoreFailure;

// UTF-16 to UTF-8; a code unit that is not part of valid UTF-16 becomes U+FFFD.
std::string ToUtf8(const std::u16string& str);
// Strict UTF-8 to UTF-16; false on any malformed sequence (overlong forms, surrogates,
// code points above U+10FFFF, cut-off sequences).
bool FromUtf8(const std::string& str, std::u16string& out);
// One strictly checked UTF-8 sequence at nPos: its length, with the code point in c, or 0
// when the bytes there are not valid UTF-8.
std::size_t DecodeUtf8Sequence(std::string_view str, std::size_t nPos, char32_t& c);
// For listings on a terminal: as ToUtf8, with control characters, the line and
// paragraph separators (U+2028, U+2029) and the bidirectional controls (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069) shown as '?', so that names from a store
// cannot move the cursor, change the terminal, break the line or reorder what follows.
std::string ToDisplayText(const std::u16string& str);
// A group's or item's name as ls lists it and as show's paths spell it: '\' is
// written "\\" and '/' is written "\/", so that '/' alone separates names.
std::u16string EscapeName(std::u16string_view str);

// Splits a path into names on each '/' that is not escaped; "\\\\" stands for '\\' and
// "\\/" for '/' within a name. Every part, empty ones too, is a name to match. False
// when a '\\' is followed by anything else or ends the path.
bool SplitPath(const std::u16string& strPath, std::vector<std::u16string>& parts);
// The path of the first nCount names, spelled as the user spells it.
std::u16string JoinPath(const std::vector<std::u16string>& parts, std::size_t nCount);
// Resolves a UTF-8 path to every item it names, in store order, or reports why there is
// none on err. A level may hold several groups of one name: each of them is followed. A
// loaded store lists every group before its sub-groups and items, level by level in the
// order of the file, so one pass over each list in list order keeps store order.
bool ResolvePath(const CPasswordData& data, const std::string& strPath,
                 std::vector<CPasswordItem>& items, std::ostream& err);
// The STORE argument, or the default store when it is not given; false (with the reason on
// err) when no store is given and the default one cannot be named.
bool StorePathOrReport(const CCliArgs& args, std::string& strStore, std::ostream& err);
// Loads an existing store at strPath into file (never creates one). On failure
// writes "quillet-cli: <path>: <reason>" to err and returns false.
// A sealed store is refused there ("the master key is needed").
bool LoadStoreOrReport(CPasswordFile& file, const std::string& strPath, std::ostream& err);
// The same, and a sealed store is opened with the run's master key (read from key when it
// is first needed; a plain store reads none). A wrong key is reported as
// "quillet-cli: <path>: wrong master key (or the start of the file is damaged)".
bool LoadStoreOrReport(CPasswordFile& file, const std::string& strPath, std::ostream& err,
                       CCliMasterKey& key);
// For the commands that show protected values deciphered (show -s, find -s): whether the
// key may be used on the store. A sealed store told its key as it opened. A plain one is
// checked against its protected values, as the window checks a key: when some do not fit,
// "quillet-cli <command>: <path>: N of M protected values do not decipher correctly ..."
// goes to err, naming the first such item, and the answer is false unless bIgnore (the
// command's --ignore-key-check) says to go on.
bool CheckKeyForStore(const CPasswordFile& file, const CCipherKey& key, bool bIgnore,
                      const char* pszCommand, std::ostream& err);
// Saves a store that a command changed (seal, unseal, passwd) through the store's own
// save: replaced atomically, the old one kept as "<store>.bak". What a killed save of the
// same store left beside it is removed first, and SIGINT, SIGTERM and SIGHUP remove this
// save's own new files (CTempFileGuard). On failure writes
// "quillet-cli <command>: <path>: <reason>" to err and returns false; a backup that could
// not be kept, or a conflict copy made, is noted on err as well (the save stands).
// A store replaced whose folder could not be synced is saved (true), with a line that says
// it may not be on disk yet.
bool SaveStoreOrReport(CPasswordFile& file, const char* pszCommand, std::ostream& err);
// After a write that replaced or made strPath but could not sync its folder (strReason, the
// failure's own words; nothing when empty): "<strPrefix>: <strPath>: written, but perhaps
// not yet on disk (...)". Every command that writes a store or an export says it so.
void ReportNotDurable(const std::string& strPrefix, const std::string& strPath,
                      const std::string& strReason, std::ostream& err);
// The same for a store's save (CPasswordFile::GetDurabilityFailure; nothing when none).
void ReportNotDurable(const std::string& strPrefix, const std::string& strPath,
                      const CStoreFailure& durability, std::ostream& err);
