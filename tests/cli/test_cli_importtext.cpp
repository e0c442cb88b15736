// The CSV import's text encodings, and Bitwarden's cards and identities.
#include "clitesthelpers.h"

#include "cli/cliutil.h"
#include "protect/cipherkey.h"
#include "protect/protectedvalue.h"

#include <gtest/gtest.h>

namespace {

const char kKey[] = "k3y";

SCliResult Import(const std::vector<std::string>& args) {
    std::istringstream in(std::string(kKey) + "\n");
    std::ostringstream out, err;
    const int n = RunImport(args, in, out, err);
    return {n, out.str(), err.str()};
}

CCipherKey Key() {
    CCipherKey key;
    EXPECT_EQ(key.SetMasterKey(u"k3y"), -1);
    return key;
}

CPasswordData Load(const std::string& strPath) {
    CPasswordFile file(CPasswordFile::EAccess::ReadOnly);
    file.m_strPath = strPath;
    EXPECT_TRUE(file.LoadExisting()) << file.GetLastFailure().Describe();
    return file.m_data;
}

// UTF-8 text as UTF-16 bytes, with the byte order mark of its order when bBom.
std::string Utf16Bytes(const std::string& strUtf8, bool bBigEndian, bool bBom) {
    std::u16string str16;
    EXPECT_TRUE(FromUtf8(strUtf8, str16));
    if (bBom) {
        str16.insert(str16.begin(), u'\uFEFF');
    }
    std::string bytes;
    for (char16_t c : str16) {
        const char lo = static_cast<char>(c & 0xFF);
        const char hi = static_cast<char>(c >> 8);
        bytes += bBigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
}

// One browser line with Japanese text, and the same in code page 932 as Excel saves it.
// 表 (0x95 0x5C) and ポ (0x83 0x7C) end in the bytes of '\' and '|'.
const char kUtf8Csv[] = "name,url,username,password,note\r\n"
                        "銀行,https://bank.example.jp,山田,p@ss\\1,\"メモ,表ポ\"\r\n";
const char kCp932Csv[] = "name,url,username,password,note\r\n"
                         "\x8B\xE2\x8D\x73,https://bank.example.jp,\x8E\x52\x93\x63,p@ss\\1,"
                         "\"\x83\x81\x83\x82,\x95\x5C\x83\x7C\"\r\n";

} // namespace

// Each encoding gives the same item, and standard error says which was read: a byte order
// mark first, else valid UTF-8, else valid code page 932; --encoding forces one.
TEST(CliImportCsvText, EncodingsAreReadAndSaid) {
    const struct {
        const char* pszName;
        std::string strBytes;
        const char* pszEncoding; // --encoding, or nullptr
        std::string strRead;
    } cases[] = {
        {"UTF-8", kUtf8Csv, nullptr, "UTF-8"},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + std::string(kUtf8Csv), nullptr,
         "UTF-8 with a byte order mark"},
        {"UTF-16LE", Utf16Bytes(kUtf8Csv, false, true), nullptr, "UTF-16LE"},
        {"UTF-16BE", Utf16Bytes(kUtf8Csv, true, true), nullptr, "UTF-16BE"},
        {"code page 932", kCp932Csv, nullptr, "code page 932 (Shift_JIS)"},
        {"code page 932 asked for", kCp932Csv, "cp932", "code page 932 (Shift_JIS)"},
        {"UTF-16 without a mark, asked for", Utf16Bytes(kUtf8Csv, false, false), "utf-16",
         "UTF-16LE"},
        {"UTF-16 with a mark, asked for", Utf16Bytes(kUtf8Csv, true, true), "utf-16", "UTF-16BE"},
        {"UTF-8 asked for", kUtf8Csv, "utf-8", "UTF-8"},
    };
    const CCipherKey key = Key();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDir dir("quillet-cli");
        WriteText(dir / "excel.csv", c.strBytes);
        std::vector<std::string> args = {"--format", "csv", dir / "excel.csv", dir / "s.dat"};
        if (c.pszEncoding != nullptr) {
            args.insert(args.begin(), {"--encoding", c.pszEncoding});
        }
        const SCliResult r = Import(args);
        ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        EXPECT_EQ(r.m_strErr,
                  "quillet-cli import: " + (dir / "excel.csv") + ": read as " + c.strRead + "\n");
        const CPasswordData data = Load(dir / "s.dat");
        ASSERT_EQ(data.GetItems().size(), 1u);
        const CPasswordItem item = data.GetItems()[0].ToItem();
        EXPECT_EQ(item.m_strName, u"銀行");
        EXPECT_EQ(item.m_strAddress, u"https://bank.example.jp");
        EXPECT_EQ(item.m_strDescription, u"メモ,表ポ");
        EXPECT_EQ(item.m_fields[0].m_strValue, u"山田");
        EXPECT_EQ(
            DecodeProtectedValue(key, item.m_fields[1].m_strType, item.m_fields[1].m_strValue),
            u"p@ss\\1");
    }
}

// Bytes in no encoding taken, or not in the one asked for, are refused as a whole, with
// the line, and nothing is written.
TEST(CliImportCsvText, TextInNoEncodingTakenIsRefused) {
    std::string strLoneSurrogate = Utf16Bytes("name,url,username,password\nA,u,v,w\n", false, true);
    strLoneSurrogate += std::string("\x00\xD8", 2); // U+D800 alone, on line 3
    std::string strOdd = Utf16Bytes("name,url,username,password\n", true, true) + "x";
    const struct {
        const char* pszName;
        std::string strBytes;
        const char* pszEncoding;
        std::string strError; // after "quillet-cli import: IN: "
    } cases[] = {
        {"Latin-1 is neither UTF-8 nor code page 932",
         "name,url,username,password\nA,u,v,w\nCaf\xE9,u,v,w\n", nullptr,
         "line 3: not valid UTF-8, nor is the file code page 932 (Shift_JIS): on line 3, the "
         "byte 0xE9 is no character of code page 932 (Shift_JIS); save it as UTF-8, or name "
         "its encoding with --encoding\n"},
        {"a lead byte at the end", std::string(kCp932Csv) + "\x8B", nullptr,
         "line 2: not valid UTF-8, nor is the file code page 932 (Shift_JIS): on line 3, the "
         "byte 0x8B is no character of code page 932 (Shift_JIS); save it as UTF-8, or name "
         "its encoding with --encoding\n"},
        {"code page 932 asked for", "name,url,username,password\r\nA,u,v,\x80\r\n", "cp932",
         "line 2: the byte 0x80 is no character of code page 932 (Shift_JIS)\n"},
        {"half a surrogate pair", strLoneSurrogate, nullptr,
         "line 3: half of a surrogate pair alone, which is not valid UTF-16\n"},
        {"an odd number of bytes", strOdd, nullptr,
         "the file ends inside a character: UTF-16 has two bytes a unit, and it has an odd "
         "number of bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDir dir("quillet-cli");
        WriteText(dir / "in.csv", c.strBytes);
        std::vector<std::string> args = {"--format", "csv", dir / "in.csv", dir / "s.dat"};
        if (c.pszEncoding != nullptr) {
            args.insert(args.begin(), {"--encoding", c.pszEncoding});
        }
        const SCliResult r = Import(args);
        EXPECT_EQ(r.m_nStatus, kExitFailure);
        EXPECT_EQ(r.m_strErr, "quillet-cli import: " + (dir / "in.csv") + ": " + c.strError);
        EXPECT_FALSE(std::filesystem::exists(dir / "s.dat"));
    }
}

// With UTF-8 asked for, code page 932 is read as UTF-8: each line that is not is refused
// by its columns, as before the encodings were told apart.
TEST(CliImportCsvText, Utf8AskedForRefusesCodePage932ByLine) {
    CTempDir dir("quillet-cli");
    WriteText(dir / "in.csv", kCp932Csv);
    const SCliResult r =
        Import({"--encoding=utf-8", "--format", "csv", dir / "in.csv", dir / "s.dat"});
    EXPECT_EQ(r.m_nStatus, kExitFailure);
    const std::string strIn = "quillet-cli import: " + (dir / "in.csv") + ": ";
    EXPECT_EQ(r.m_strErr, strIn + "read as UTF-8\n" + strIn +
                              "line 2: not valid UTF-8 (column name, username, note)\n"
                              "quillet-cli import: 1 line refused; nothing was written\n");
}

TEST(CliImportCsvText, EncodingIsForCsvOnly) {
    CTempDir dir("quillet-cli");
    const SCliResult r = Import({"--encoding", "cp932", dir / "a.json", dir / "s.dat"});
    EXPECT_EQ(r.m_nStatus, kExitUsage);
    EXPECT_NE(r.m_strErr.find("--encoding is for --format csv"), std::string::npos) << r.m_strErr;
}

namespace {

const char kBitwardenHeader[] = "folder,favorite,type,name,notes,fields,reprompt,login_uri,"
                                "login_username,login_password,login_totp\n";

struct SField {
    std::u16string strLabel;
    std::u16string strValue;
    bool bProtected = false;
};

} // namespace

// A card or an identity no longer refuses the file: it becomes an item whose fields are
// its custom fields, the secrets protected and always placed, the rest after the notes.
TEST(CliImportCsvText, BitwardenCardsAndIdentitiesBecomeItems) {
    const struct {
        const char* pszName;
        std::string strLine;
        std::u16string strName;
        std::u16string strNote;
        std::vector<SField> fields; // the item's five, in order; the rest are empty
    } cases[] = {
        {"a card of six values",
         "Cards,,card,Visa,main card,\"cardholderName: Taro Yamada\nbrand: Visa\n"
         "number: 4111111111111111\nexpMonth: 12\nexpYear: 2030\ncode: 123\",0,,,,\n",
         u"Visa",
         u"main card\n\nexpYear: 2030",
         {{u"cardholderName", u"Taro Yamada"},
          {u"brand", u"Visa"},
          {u"number", u"4111111111111111", true},
          {u"expMonth", u"12"},
          {u"code", u"123", true}}},
        {"secrets placed before the values that come first",
         ",,card,Amex,,\"a: 1\nb: 2\nc: 3\nd: 4\nCard Number: 3400\r\nSecurity Code: "
         "9999\",0,,,,\n",
         u"Amex",
         u"d: 4",
         {{u"a", u"1"},
          {u"b", u"2"},
          {u"c", u"3"},
          {u"Card Number", u"3400", true},
          {u"Security Code", u"9999", true}}},
        {"an identity, a line that is no field, Japanese labels",
         ",,identity,山田太郎,,\"firstName: 太郎\nlastName: 山田\nssn: 123-45-6789\n"
         "just text\nパスポート番号: TK1234567\",0,,,,\n",
         u"山田太郎",
         u"just text",
         {{u"firstName", u"太郎"},
          {u"lastName", u"山田"},
          {u"ssn", u"123-45-6789", true},
          {u"パスポート番号", u"TK1234567", true}}},
        {"a card with a login's columns and no fields",
         ",,card,Shop card,,,0,https://shop.example,member7,pw,\n",
         u"Shop card",
         u"",
         {{u"ID", u"member7"}, {u"パスワード", u"pw", true}}},
        {"an empty identity", ",,identity,Nobody,a note,,0,,,,\n", u"Nobody", u"a note", {}},
    };
    const CCipherKey key = Key();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDir dir("quillet-cli");
        // A login on either side: the card or identity refuses nothing else.
        WriteText(dir / "bw.csv", std::string(kBitwardenHeader) + ",,login,Before,,,0,,u,p,\n" +
                                      c.strLine + ",,login,After,,,0,,u,p,\n");
        const SCliResult r = Import({"--format", "csv", dir / "bw.csv", dir / "s.dat"});
        ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
        EXPECT_EQ(r.m_strErr, "quillet-cli import: " + (dir / "bw.csv") + ": read as UTF-8\n");
        const CPasswordData data = Load(dir / "s.dat");
        ASSERT_EQ(data.GetItems().size(), 3u);
        CPasswordItem item;
        for (const CItemView& view : data.GetItems()) { // a folder's items come after the top's
            if (view.m_strName == c.strName) {
                item = view.ToItem();
            }
        }
        EXPECT_EQ(item.m_strName, c.strName);
        EXPECT_EQ(item.m_strDescription, c.strNote);
        for (std::size_t f = 0; f < item.m_fields.size(); ++f) {
            SCOPED_TRACE("field " + std::to_string(f + 1));
            const CPasswordField& field = item.m_fields[f];
            if (f >= c.fields.size()) {
                EXPECT_EQ(field, CPasswordField());
                continue;
            }
            const SField& e = c.fields[f];
            EXPECT_EQ(field.m_strLabel, e.strLabel);
            EXPECT_EQ(field.m_bProtected, e.bProtected ? 1 : 0);
            EXPECT_EQ(e.bProtected ? DecodeProtectedValue(key, field.m_strType, field.m_strValue)
                                   : field.m_strValue,
                      e.strValue);
            if (e.bProtected) { // nothing of a secret is left in the clear
                EXPECT_EQ(item.m_strDescription.find(e.strValue), std::u16string::npos);
            }
        }
    }
}

// A card that cannot become an item is refused by its line, as a login is.
TEST(CliImportCsvText, BitwardenCardsThatCannotBeItemsAreRefused) {
    const struct {
        const char* pszName;
        std::string strLine;
        std::string strError;
    } cases[] = {
        {"six secrets",
         ",,card,Many,,\"number: 1\ncode: 2\npin: 3\nssn: 4\ncvv: 5\ncvc: 6\",0,,,,\n",
         "line 2: 6 values to protect, and an item has 5 fields"},
        {"a secret no class holds", ",,card,JP,,\"number: 1\ncode: 一二三\",0,,,,\n",
         "line 2: character 1 of the field \"code\" is in no character class"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDir dir("quillet-cli");
        WriteText(dir / "bw.csv", std::string(kBitwardenHeader) + c.strLine);
        const SCliResult r = Import({"--format", "csv", dir / "bw.csv", dir / "s.dat"});
        EXPECT_EQ(r.m_nStatus, kExitFailure);
        const std::string strStart = "quillet-cli import: " + (dir / "bw.csv") + ": ";
        EXPECT_NE(r.m_strErr.find("\n" + strStart + c.strError), std::string::npos) << r.m_strErr;
        EXPECT_FALSE(std::filesystem::exists(dir / "s.dat"));
    }
}

// --allow-unprotected says where each value it let through went: by the item's path (as
// show spells it) and the field's label, one line each, after the store is made.
TEST(CliImportCsvText, EveryValueStoredUnprotectedIsListed) {
    CTempDir dir("quillet-cli");
    WriteText(dir / "bw.csv",
              std::string(kBitwardenHeader) +
                  "Web/Mail,,login,A/B,,,0,https://a.example,u,パスワード,\n"
                  ",,login,Fine,,,0,,u,ok,\n"
                  "Web,,login,Totp,,,0,,u,ok,秘密\n"
                  ",,card,Card,,\"number: 1\ncode: 一二三\nbrand: ブランド\",0,,,,\n");
    const SCliResult r =
        Import({"--allow-unprotected", "--format", "csv", dir / "bw.csv", dir / "s.dat"});
    ASSERT_EQ(r.m_nStatus, kExitOk) << r.m_strErr;
    const std::string strStored =
        "quillet-cli import: " + (dir / "s.dat") + ": stored unprotected: ";
    EXPECT_EQ(r.m_strErr, "quillet-cli import: " + (dir / "bw.csv") + ": read as UTF-8\n" +
                              strStored + "bw/Web/Mail/A\\/B: パスワード\n" + strStored +
                              "bw/Web/Totp: TOTP\n" + strStored + "bw/Card: code\n");
    // The list says the truth: those values are the store's only unprotected secrets.
    const CPasswordData data = Load(dir / "s.dat");
    EXPECT_EQ(data.GetItems()[0].ToItem().m_fields[1].m_strValue, u"パスワード");
    EXPECT_EQ(data.GetItems()[0].ToItem().m_fields[1].m_bProtected, 0);
}
