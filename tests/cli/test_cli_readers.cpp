// The readers of import's inputs at the edges of their grammars: a CSV line that holds only
// an empty quoted field is a record (an empty line is none), and a JSON string takes no raw
// control character, U+001F, the last of them, included.
#include "cli/csvreader.h"
#include "cli/jsonreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

TEST(CsvReader, ALineOfAnEmptyQuotedFieldIsARecordAndAnEmptyLineIsNone) {
    const struct {
        const char* pszWhat;
        std::string strText;
        std::vector<std::size_t> lines;
        std::vector<Fields> records;
    } cases[] = {
        {"between records", "a\n\"\"\nb\n", {1, 2, 3}, {{"a"}, {""}, {"b"}}},
        {"at the end without a line end", "a\n\"\"", {1, 2}, {{"a"}, {""}}},
        {"with CRLF", "a\r\n\"\"\r\nb\r\n", {1, 2, 3}, {{"a"}, {""}, {"b"}}},
        {"alone", "\"\"", {1}, {{""}}},
        {"after a byte order mark", "\xEF\xBB\xBF\"\"\n", {1}, {{""}}},
        {"empty lines are skipped", "a\n\n\r\n\rb\n", {1, 5}, {{"a"}, {"b"}}},
        {"an empty line after one of an empty field", "\"\"\n\nb", {1, 3}, {{""}, {"b"}}},
        {"two empty fields are a record", "a\n,\n", {1, 2}, {{"a"}, {"", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<SCsvRecord> records;
        std::string strError;
        ASSERT_TRUE(ReadCsv(c.strText, records, strError)) << strError;
        ASSERT_EQ(records.size(), c.records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].m_nLine, c.lines[i]) << "record " << i;
            EXPECT_EQ(records[i].m_fields, c.records[i]) << "record " << i;
        }
    }
}

TEST(JsonReader, EveryRawControlCharacterInAStringIsRefused) {
    for (int nCode = 0; nCode < 0x20; ++nCode) {
        SCOPED_TRACE(nCode);
        const std::string strJson = std::string("\"ab") + static_cast<char>(nCode) + "c\"";
        CJsonReader reader(strJson);
        try {
            reader.ReadString("a string");
            ADD_FAILURE() << "taken";
        } catch (const CJsonError& e) {
            EXPECT_NE(std::string(e.what()).find("a control character in a string"),
                      std::string::npos)
                << e.Describe();
            EXPECT_EQ(e.m_nColumn, 4u);
        }
    }
    // The first characters past them are taken as they are; the control characters
    // themselves are taken when escaped.
    const struct {
        std::string strJson;
        std::u16string strUnits;
    } taken[] = {
        {"\"a b\"", u"a b"},
        {"\"a\x7F\"", u"a\x7F"},
        {R"("a\u001Fb")", u"a\x1F"
                          u"b"},
        {R"("\u0000")", std::u16string(1, u'\0')},
    };
    for (const auto& t : taken) {
        SCOPED_TRACE(t.strJson);
        CJsonReader reader(t.strJson);
        try {
            EXPECT_EQ(reader.ReadString("a string"), t.strUnits);
            reader.ExpectEnd();
        } catch (const CJsonError& e) {
            ADD_FAILURE() << e.Describe();
        }
    }
}

} // namespace
