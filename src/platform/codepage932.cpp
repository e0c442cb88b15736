#include "platform/codepage932.h"

#include "platform/securewipe.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One conversion descriptor for the process; iconv keeps shift state in it, so it
// is reset before every string. Store loading happens on one thread.
class CCp932Decoder {
public:
    CCp932Decoder() : m_cd(iconv_open("UTF-16LE", "CP932")) {}
    ~CCp932Decoder() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(m_cd);
        }
    }
    CCp932Decoder(const CCp932Decoder&) = delete;
    CCp932Decoder& operator=(const CCp932Decoder&) = delete;

    std::u16string Decode(std::string_view bytes) {
        std::u16string out;
        Run(bytes, out, false);
        return out;
    }

    // False at the first byte that does not decode (its offset in nBad), or without the
    // converter (nBad 0).
    bool DecodeStrict(std::string_view bytes, std::u16string& out, std::size_t& nBad) {
        out.clear();
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            nBad = 0;
            return false;
        }
        return Run(bytes, out, true, &nBad);
    }

private:
    bool Run(std::string_view bytes, std::u16string& out, bool bStrict,
             std::size_t* pBad = nullptr) {
        // Every byte or pair of bytes decodes to one code unit: the reserve is the most
        // the text needs, so the clear text is never left behind in a buffer outgrown.
        out.reserve(bytes.size());
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            // Without the converter only ASCII is certain.
            for (unsigned char c : bytes) {
                out.push_back(c < 0x80 ? char16_t(c) : u'\uFFFD');
            }
            return true;
        }
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* pIn = const_cast<char*>(bytes.data());
        std::size_t nIn = bytes.size();
        char buf[1024];
        while (nIn > 0) {
            char* pOut = buf;
            std::size_t nOut = sizeof(buf);
            const std::size_t r = iconv(m_cd, &pIn, &nIn, &pOut, &nOut);
            Append(out, buf, static_cast<std::size_t>(pOut - buf));
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) {
                    continue;
                }
                if (bStrict) {
                    *pBad = static_cast<std::size_t>(pIn - bytes.data());
                    SecureWipe(buf, sizeof(buf));
                    return false;
                }
                // EILSEQ or EINVAL (a lead byte at the end): replace one byte, go on.
                out.push_back(u'\uFFFD');
                ++pIn;
                --nIn;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        SecureWipe(buf, sizeof(buf));
        return true;
    }

    static void Append(std::u16string& out, const char* p, std::size_t n) {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[i]) |
                                                (static_cast<unsigned char>(p[i + 1]) << 8)));
        }
    }

    iconv_t m_cd;
};

CCp932Decoder& Decoder() {
    static CCp932Decoder decoder;
    return decoder;
}

} // namespace

std::u16string DecodeCp932(std::string_view bytes) {
    return Decoder().Decode(bytes);
}

bool DecodeCp932Strict(std::string_view bytes, std::u16string& out, std::size_t& nBad) {
    return Decoder().DecodeStrict(bytes, out, nBad);
}
