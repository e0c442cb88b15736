#include "cli/csvreader.h"

namespace {

class CCsvScanner {
public:
    explicit CCsvScanner(std::string_view text) : m_text(text) {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") {
            m_nPos = 3;
        }
    }

    bool Read(std::vector<SCsvRecord>& records, std::string& strError) {
        records.clear();
        while (!AtEnd()) {
            SCsvRecord record;
            record.m_nLine = m_nLine;
            m_nRecordStart = m_nPos;
            if (!ReadRecord(record, strError)) {
                return false;
            }
            // A line with nothing on it is no record.
            if (record.m_fields.size() > 1 || !record.m_fields[0].empty() || m_bQuotedField) {
                records.push_back(std::move(record));
            }
        }
        return true;
    }

private:
    bool AtEnd() const { return m_nPos >= m_text.size(); }
    char Current() const { return m_text[m_nPos]; }
    bool AtLineEnd() const { return Current() == '\n' || Current() == '\r'; }

    // Moves one byte on, counting lines (a CRLF is one line end) and characters.
    void Advance() {
        const char ch = m_text[m_nPos++];
        if (ch == '\n' || (ch == '\r' && (AtEnd() || Current() != '\n'))) {
            ++m_nLine;
            m_nColumn = 1;
        } else if (ch != '\r' && (static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
            ++m_nColumn;
        }
    }

    bool Fail(std::size_t nLine, std::size_t nColumn, const std::string& strWhy,
              std::string& strError) const {
        strError =
            "line " + std::to_string(nLine) + ", column " + std::to_string(nColumn) + ": " + strWhy;
        return false;
    }

    // The record being read has grown past the longest one taken: it is refused as soon
    // as that is known, before the rest of it is scanned or kept.
    bool IsTooLong() const { return m_nPos - m_nRecordStart > kMaxCsvRecordBytes; }
    bool FailTooLong(std::size_t nLine, std::string& strError) const {
        return Fail(nLine, 1,
                    "the record that starts here is longer than " +
                        std::to_string(kMaxCsvRecordBytes) + " bytes",
                    strError);
    }

    // One record up to and including its line end (or the end of the text).
    bool ReadRecord(SCsvRecord& record, std::string& strError) {
        m_bQuotedField = false;
        for (;;) {
            std::string strField;
            if (!ReadField(record.m_nLine, strField, strError)) {
                return false;
            }
            if (IsTooLong()) {
                return FailTooLong(record.m_nLine, strError);
            }
            record.m_fields.push_back(std::move(strField));
            if (AtEnd()) {
                return true;
            }
            if (AtLineEnd()) {
                Advance();
                if (!AtEnd() && m_text[m_nPos - 1] == '\r' && Current() == '\n') {
                    Advance();
                }
                return true;
            }
            Advance(); // the comma
        }
    }

    // One field, up to the comma or line end that ends it (not read).
    bool ReadField(std::size_t nRecordLine, std::string& strField, std::string& strError) {
        if (AtEnd() || Current() != '"') {
            while (!AtEnd() && Current() != ',' && !AtLineEnd()) {
                if (IsTooLong()) {
                    return FailTooLong(nRecordLine, strError);
                }
                if (Current() == '"') {
                    return Fail(m_nLine, m_nColumn,
                                "a quote inside a field that does not start with one", strError);
                }
                strField.push_back(Current());
                Advance();
            }
            return true;
        }
        m_bQuotedField = true;
        const std::size_t nLine = m_nLine;
        const std::size_t nColumn = m_nColumn;
        Advance();
        for (;;) {
            if (IsTooLong()) {
                return FailTooLong(nRecordLine, strError);
            }
            if (AtEnd()) {
                return Fail(nLine, nColumn, "the quoted field that starts here is not closed",
                            strError);
            }
            const char ch = Current();
            Advance();
            if (ch != '"') {
                strField.push_back(ch);
            } else if (!AtEnd() && Current() == '"') {
                strField.push_back('"');
                Advance();
            } else {
                break;
            }
        }
        if (!AtEnd() && Current() != ',' && !AtLineEnd()) {
            return Fail(m_nLine, m_nColumn,
                        "after a closing quote only a comma or a line end may follow", strError);
        }
        return true;
    }

    std::string_view m_text;
    std::size_t m_nPos = 0;
    std::size_t m_nLine = 1;
    std::size_t m_nColumn = 1;
    std::size_t m_nRecordStart = 0; // where the record being read starts
    bool m_bQuotedField = false;    // the record being read has a quoted field
};

} // namespace

bool ReadCsv(std::string_view text, std::vector<SCsvRecord>& records, std::string& strError) {
    return CCsvScanner(text).Read(records, strError);
}
