// quillet-cli generate [-L LENGTH] [-c CLASSES] [-n COUNT]
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "protect/charset.h"

#include <exception>
#include <ostream>
#include <system_error>

namespace {

// Prints random passwords drawn from character classes that are chosen by letter. CmdGenerate
// checks length, count and classes before it writes anything, merges the class flags into one mask
// and draws all passwords from the single set built from it. A failing random source ends the run
// through std::system_error, while a failed write is reported only after the last password.
const char kGenerateHelp[] =
    "\n"
    "Prints COUNT passwords (default 1, at most 1000000), one a line, each of LENGTH\n"
    "characters (default 16, 1 to 1024) drawn uniformly from the classes named by the\n"
    "letters of CLASSES (default ULN), with the kernel's secure random source:\n"
    "  U  A-Z          L  a-z          N  0-9\n"
    "  E  - . _        M  the printable ASCII symbols\n"
    "  C  every code 0x21-0xFF         F  every code 0x00-0xFF\n"
    "\n"
    "Characters outside printable ASCII (classes C and F) are printed as they are, as\n"
    "the UTF-8 of U+0000 to U+00FF: with F a password may hold control characters,\n"
    "NUL and line ends, so it can span lines.\n";

const SCliOption kGenerateOptions[] = {
    {.m_szShort = "-L",
     .m_takes = ECliTakes::Value,
     .m_szValue = "LENGTH",
     .m_szDefault = "16",
     .m_szHelp = "characters in each password, 1 to 1024"},
    {.m_szShort = "-c",
     .m_takes = ECliTakes::Value,
     .m_szValue = "CLASSES",
     .m_szDefault = "ULN",
     .m_szHelp = "the character classes, one letter each"},
    {.m_szShort = "-n",
     .m_takes = ECliTakes::Value,
     .m_szValue = "COUNT",
     .m_szDefault = "1",
     .m_szHelp = "how many passwords, 1 to 1000000"},
};

// Both limits are also spelled out as literals in the help text, the option table and the usage
// errors, so a change here must be made there too.
constexpr int kMaxLength = 1024;
constexpr int kMaxCount = 1000000;

// A decimal number from nMin to nMax, nothing else (no sign, no spaces).
bool ParseBounded(const std::string& str, int nMin, int nMax, int& nOut) {
    // Nine digits reach 999999999 at most, which fits even a 32-bit long, so the sum below cannot
    // overflow. Leading zeros count towards the nine: "016" is read as 16, but "0000000016" is
    // refused.
    if (str.empty() || str.size() > 9) {
        return false;
    }
    long nValue = 0;
    for (char ch : str) {
        if (ch < '0' || ch > '9') {
            return false;
        }
        // "250" builds up as 2, 25, 250.
        nValue = nValue * 10 + (ch - '0');
    }
    if (nValue < nMin || nValue > nMax) {
        return false;
    }
    // Written only on success; a refused string leaves the caller's value as it was.
    nOut = static_cast<int>(nValue);
    return true;
}

int CmdGenerate(const CCliArgs& args, std::istream& /*in*/, std::ostream& out, std::ostream& err) {
    int nLength = 0;
    const std::string& strLength = args.GetValue("-L");
    if (!ParseBounded(strLength, 1, kMaxLength, nLength)) {
        return args.UsageError(err,
                               "length must be a number from 1 to 1024, not '" + strLength + "'");
    }
    int nCount = 0;
    const std::string& strCount = args.GetValue("-n");
    if (!ParseBounded(strCount, 1, kMaxCount, nCount)) {
        return args.UsageError(err,
                               "count must be a number from 1 to 1000000, not '" + strCount + "'");
    }
    const std::string& strClasses = args.GetValue("-c");

    int nFlags = 0;
    for (char ch : strClasses) {
        int nFlag = 0;
        for (const SCharClass& cls : kCharClasses) {
            // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended
            // where char is signed: 0xC3 becomes 0x00C3, not 0xFFC3. The match is exact, so case
            // counts.
            if (static_cast<char16_t>(static_cast<unsigned char>(ch)) == cls.m_chLetter) {
                nFlag = cls.m_nFlag;
            }
        }
        // 0 stands for "no letter matched", so each entry of kCharClasses needs a nonzero flag.
        if (nFlag == 0) {
            return args.UsageError(err, "unknown class letter '" + std::string(1, ch) +
                                            "' (use U, L, N, E, M, C, F)");
        }
        // Flags are merged with OR, so order and repeats make no difference: "NUU" gives the same
        // mask as "UN".
        nFlags |= nFlag;
    }
    // Reached with 0 only when CLASSES is empty, because an unknown letter has already returned
    // above.
    if (nFlags == 0) {
        return args.UsageError(err, "no character class given (use U, L, N, E, M, C, F)");
    }

    CCharSet charSet = BuildCharSet(nFlags);
    try {
        for (int n = 0; n < nCount; ++n) {
            // LENGTH counts characters, not bytes: one from U+0080 to U+00FF takes two bytes in
            // UTF-8, so a password of 16 can fill up to 32.
            out << ToUtf8(GeneratePassword(charSet, nLength)) << '\n';
        }
    } catch (const std::system_error& e) {
        err << "quillet-cli generate: the secure random source failed: " << e.code().message()
            << '\n';
        // Passwords drawn before the failure have already gone to out, so this status can follow
        // partial output.
        return kExitFailure;
    }
    out.flush();
    if (!out) {
        err << "quillet-cli generate: could not write the output\n";
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

const SCliCommand kGenerateCommand{"generate", "generate passwords", kGenerateOptions,
                                   {},         kGenerateHelp,        CmdGenerate};
