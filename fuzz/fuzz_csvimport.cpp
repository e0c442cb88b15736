// libFuzzer target for the CSV import of quillet-cli: the input is the CSV file. Any input
// must read without a crash, an undefined operation or an allocation it cannot justify.
// Checks:
// - the records, written again with every field quoted, read back as the same fields;
// - a file that reads becomes a store of one item per record taken and at most 1000
//   groups, which writes and reads back as a store file;
// - an address's host is a part of the address.
#include "cli/cliutil.h"
#include "cli/csvencoding.h"
#include "cli/csvreader.h"
#include "cli/passwordcsv.h"
#include "protect/cipherkey.h"
#include "store/passworddata.h"
#include "store/storearchive.h"

#include "fuzzcheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const CCipherKey& Key() {
    static const CCipherKey key = [] {
        CCipherKey k;
        k.SetMasterKey(u"fuzz-key");
        return k;
    }();
    return key;
}

std::string Quoted(const std::vector<SCsvRecord>& records) {
    std::string str;
    for (const SCsvRecord& record : records) {
        for (std::size_t i = 0; i < record.m_fields.size(); ++i) {
            str += i == 0 ? "\"" : ",\"";
            for (char ch : record.m_fields[i]) {
                str += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            }
            str += '"';
        }
        str += "\r\n";
    }
    return str;
}

void CheckStore(const CPasswordCsv& csv) {
    CPasswordData data;
    csv.AddTo(data, u"import", Key());
    FUZZ_CHECK(data.GetItems().size() == csv.GetCount());
    FUZZ_CHECK(!data.GetGroups().empty() &&
               data.GetGroups().size() <= static_cast<std::size_t>(CPasswordData::kMaxGroupID));
    std::vector<std::uint8_t> bytes;
    CStoreArchive out(bytes);
    data.Serialize(out);
    out.Close();
    CPasswordData again;
    CStoreArchive in(bytes.data(), bytes.size());
    again.Serialize(in); // must not throw: the writer's output always reads
    FUZZ_CHECK(again.GetGroups().size() == data.GetGroups().size() &&
               again.GetItems().size() == data.GetItems().size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string strBytes(reinterpret_cast<const char*>(pData), nSize);

    // The text as the import reads it: UTF-8 as it is, UTF-16 and code page 932 converted.
    std::string strConverted;
    std::string_view decoded;
    ECsvEncoding eEncoding = ECsvEncoding::Utf8;
    std::string strError;
    const bool bDecoded = DecodeCsvBytes(strBytes, ECsvEncodingChoice::Auto, strConverted, decoded,
                                         eEncoding, strError);
    FUZZ_CHECK(bDecoded == strError.empty());
    const std::string strText(decoded);
    if (bDecoded && eEncoding != ECsvEncoding::Utf8 && eEncoding != ECsvEncoding::Utf8WithBom) {
        std::u16string str16;
        FUZZ_CHECK(FromUtf8(strText, str16)); // a conversion gives valid UTF-8
    }

    std::vector<SCsvRecord> records;
    if (ReadCsv(strText, records, strError)) {
        std::size_t nLine = 0;
        for (const SCsvRecord& record : records) {
            FUZZ_CHECK(record.m_nLine > nLine && !record.m_fields.empty());
            nLine = record.m_nLine;
        }
        std::vector<SCsvRecord> again;
        FUZZ_CHECK(ReadCsv(Quoted(records), again, strError) && again.size() == records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            FUZZ_CHECK(again[i].m_fields == records[i].m_fields);
        }
    } else {
        FUZZ_CHECK(strError.rfind("line ", 0) == 0);
    }

    for (bool bAllowUnprotected : {false, true}) {
        CPasswordCsv csv;
        std::string strWhy;
        const bool bRead = csv.Read(strBytes, ECsvEncodingChoice::Auto, bAllowUnprotected, strWhy);
        FUZZ_CHECK(csv.GetEncoding().has_value() == bDecoded);
        FUZZ_CHECK(!bDecoded || *csv.GetEncoding() == eEncoding);
        if (!bRead) {
            FUZZ_CHECK(!strWhy.empty() && csv.GetCount() == 0);
            break;
        }
        FUZZ_CHECK(csv.GetCount() + csv.GetRefusals().size() + 1 == records.size());
        CheckStore(csv);
        if (csv.GetRefusals().empty()) {
            break;
        }
    }

    std::u16string strUrl;
    if (FromUtf8(strText, strUrl)) {
        FUZZ_CHECK(strUrl.find(CPasswordCsv::HostOf(strUrl)) != std::u16string::npos);
    }
    return 0;
}
