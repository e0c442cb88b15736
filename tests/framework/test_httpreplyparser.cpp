// The reader of one HTTP reply: framing, interim replies, refusals, and the one limit on
// every byte that arrives. Each reply is read twice, whole and one byte at a time, since a
// connection may cut it anywhere.

#include <gtest/gtest.h>

#include <QByteArray>

#include "framework/httpreplyparser.h"

namespace {

using EState = CHttpReplyParser::EState;

// Feeds literal HTTP replies to CHttpReplyParser and compares the state, status, body and byte
// count it ends with. Parse builds a fresh parser with a given limit, hands it the bytes, reports
// the end of the connection if asked, and returns the outcome as SParsed. The tables run every row
// through it in both ways of feeding and expect the same outcome. Tests of header lookup and of
// the count after each piece drive a parser directly. The limit tests size their replies to the
// byte, so that one byte more turns Complete into TooLarge.
struct SParsed {
    EState state;
    int nStatus;
    QByteArray body;
    qint64 nReceived;
};

// Ignores what Feed returns and keeps feeding, so the parser must hold its final state when more
// bytes follow. An empty reply means one Feed of nothing when whole and no Feed at all byte by
// byte; both must end alike.
SParsed Parse(const QByteArray& reply, qint64 nLimit, bool bClose, bool bByteByByte) {
    CHttpReplyParser parser(nLimit);
    if (bByteByByte) {
        for (qsizetype i = 0; i < reply.size(); ++i)
            parser.Feed(reply.mid(i, 1));
    } else {
        parser.Feed(reply);
    }
    // A reply with neither a length nor chunks ends only with the connection: without Finish it
    // stays Incomplete, with it the same bytes are Complete.
    if (bClose)
        parser.Finish();
    return {parser.State(), parser.Status(), parser.Body(), parser.BytesReceived()};
}

struct SCase {
    const char* pszName;
    QByteArray reply;
    bool bClose; // the connection ends after the bytes
    EState state;
    // Stays 0 until a status line is accepted, so 200 in a Malformed row says that the fault lies
    // after that line.
    int nStatus;
    // An Incomplete reply shows the body received so far; a failed one shows none, even if some of
    // it had arrived.
    QByteArray body;
};

TEST(HttpReplyParser, FramingsInterimRepliesAndRefusals) {
    // Chunk sizes are hexadecimal: in the chunked row "5;name=x" announces the 5 bytes of "hello"
    // and "A" the 10 of ", chunked!", 15 in all. In the row with an overlong chunk the size is 2,
    // so the "c" of "abc" stands where the line end is due. Lengths given twice pass if equal ("2,
    // 2") and are refused if they differ.
    const SCase cases[] = {
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false,
         EState::Complete, 200, "hello"},
        {"bytes after the body are ignored", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello",
         false, EState::Complete, 200, "he"},
        {"repeated equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nhi", false,
         EState::Complete, 200, "hi"},
        {"zero length", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false,
         EState::Complete, 404, ""},
        {"bare line feeds and no reason", "HTTP/1.0 200\nContent-Length: 2\n\nok", false,
         EState::Complete, 200, "ok"},
        {"chunked, with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5;name=x\r\nhello\r\nA\r\n, chunked!\r\n0\r\nX-Trailer: 1\r\n\r\n",
         false, EState::Complete, 200, "hello, chunked!"},
        {"to the end of the connection", "HTTP/1.1 200 OK\r\nX-A: b\r\n\r\nuntil closed", true,
         EState::Complete, 200, "until closed"},
        {"still open: not yet whole", "HTTP/1.1 200 OK\r\n\r\nmore to come", false,
         EState::Incomplete, 200, "more to come"},
        {"100 Continue first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", false,
         EState::Complete, 200, "x"},
        {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", false, EState::Complete, 204, ""},
        {"folded header", "HTTP/1.1 200 OK\r\nX-A: b\r\n c\r\nContent-Length: 1\r\n\r\nz", false,
         EState::Complete, 200, "z"},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", false, EState::Malformed, 0, ""},
        {"HTTP/2 status line", "HTTP/2 200\r\n\r\n", false, EState::Malformed, 0, ""},
        {"status of two digits", "HTTP/1.1 20 OK\r\n\r\n", false, EState::Malformed, 0, ""},
        {"switch of protocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false,
         EState::Malformed, 101, ""},
        {"field without a colon", "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", false,
         EState::Malformed, 200, ""},
        {"blank in a field name", "HTTP/1.1 200 OK\r\nContent-Length : 1\r\n\r\nx", false,
         EState::Malformed, 200, ""},
        {"lengths that differ",
         "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy", false,
         EState::Malformed, 200, ""},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false,
         EState::Malformed, 200, ""},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
         EState::Malformed, 200, ""},
        {"chunk longer than its size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", false,
         EState::Malformed, 200, ""},
        {"compressed transfer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
         false, EState::Coded, 200, ""},
        {"closed within the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nonly", true,
         EState::Broken, 200, ""},
        {"closed within the chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", true,
         EState::Broken, 200, ""},
        {"closed within the header", "HTTP/1.1 200 OK\r\nContent-", true, EState::Broken, 200, ""},
        {"closed before anything came", "", true, EState::Broken, 0, ""},
    };
    for (const SCase& c : cases) {
        for (bool bByteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.pszName) + (bByteByByte ? ", byte by byte" : ", whole"));
            // 1 << 20 is 1,048,576 bytes, far more than any row holds, so the limit plays no part
            // here.
            const SParsed parsed = Parse(c.reply, 1 << 20, c.bClose, bByteByByte);
            EXPECT_EQ(parsed.state, c.state);
            EXPECT_EQ(parsed.nStatus, c.nStatus);
            EXPECT_EQ(parsed.body, c.body);
        }
    }
}

TEST(HttpReplyParser, HeaderValuesByNameInAnyCase) {
    CHttpReplyParser parser(1 << 20);
    ASSERT_EQ(parser.Feed("HTTP/1.1 200 OK\r\ncontent-encoding: gzip\r\nX-Two: a\r\n"
                          "x-two: b\r\nContent-Length: 0\r\n\r\n"),
              EState::Complete);
    EXPECT_EQ(parser.Header("Content-Encoding"), "gzip");
    // Fields of the same name are joined in order of arrival, with a comma and no blank.
    EXPECT_EQ(parser.Header("X-TWO"), "a,b");
    // A missing field gives an empty value, so this lookup cannot tell it from a field that is
    // present but empty.
    EXPECT_EQ(parser.Header("Location"), "");
}

// Whatever part of the reply grows, no more than the limit is ever taken in.
TEST(HttpReplyParser, EveryByteCountsAgainstTheLimit) {
    const qint64 nLimit = 4096;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: ";
    // A reply of exactly the limit: its body fills what the head leaves.
    auto exact = [&](qint64 nTotal) {
        // The head grows with the digits of the length, so the body size is searched for
        // downwards. For 4096 the head takes 33 + 4 + 4 = 41 bytes, leaving 4055. Not every total
        // can be met: 999 gives 1039 and 1000 gives 1041, so 1040 has no answer. Keep this in mind
        // when changing nLimit.
        for (qint64 nBody = nTotal;; --nBody) {
            const QByteArray h = head + QByteArray::number(nBody) + "\r\n\r\n";
            if (h.size() + nBody == nTotal)
                return h + QByteArray(nBody, 'b');
        }
    };
    const QByteArray atLimit = exact(nLimit);
    ASSERT_EQ(atLimit.size(), nLimit);
    const QByteArray overLimit = exact(nLimit + 1);
    // 16,384 bytes without a line end, so a line made of them never finishes and must be refused
    // while still being read.
    const QByteArray endless(nLimit * 4, 'h');
    QByteArray manyFields = "HTTP/1.1 200 OK\r\n";
    // Each line is short and complete; only their sum passes the limit.
    while (manyFields.size() <= nLimit * 4)
        manyFields += "X-Field: value\r\n";
    QByteArray manyChunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Six bytes carry one byte of body, so fewer than 700 body bytes have come when the limit is
    // reached. Counting the body alone would let this run on.
    while (manyChunks.size() <= nLimit * 4)
        manyChunks += "1\r\nx\r\n";

    // The declared sizes are refused because the head's own bytes already count: 41 + 4096 is over
    // the limit. In the last row the final reply would fit alone, but the interim one adds 25
    // bytes and makes 4,121.
    const struct {
        const char* pszName;
        QByteArray reply;
        bool bClose;
        EState state;
    } cases[] = {
        {"reply of exactly the limit", atLimit, false, EState::Complete},
        {"one byte more", overLimit, false, EState::TooLarge},
        {"endless status line", "HTTP/1.1 200 " + endless, false, EState::TooLarge},
        {"endless header line", "HTTP/1.1 200 OK\r\nX-Endless: " + endless, false,
         EState::TooLarge},
        {"endless header fields", manyFields, false, EState::TooLarge},
        {"endless chunks", manyChunks, false, EState::TooLarge},
        {"endless body to the close", "HTTP/1.1 200 OK\r\n\r\n" + endless, true, EState::TooLarge},
        // Refused as soon as the declared size is read, before any of the body comes.
        {"declared length over the limit", head + QByteArray::number(nLimit) + "\r\n\r\n", false,
         EState::TooLarge},
        {"chunk size over the limit",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(nLimit, 16) +
             "\r\n",
         false, EState::TooLarge},
        {"an interim reply counts too", "HTTP/1.1 100 Continue\r\n\r\n" + atLimit, false,
         EState::TooLarge},
    };
    for (const auto& c : cases) {
        for (bool bByteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.pszName) + (bByteByByte ? ", byte by byte" : ", whole"));
            const SParsed parsed = Parse(c.reply, nLimit, c.bClose, bByteByByte);
            EXPECT_EQ(parsed.state, c.state);
            // Holds for the whole feed too, where one call brings more than the limit: the parser
            // may count only what it takes in.
            EXPECT_LE(parsed.nReceived, nLimit);
            if (c.state == EState::TooLarge) {
                // A refused reply gives up the part of the body already read.
                EXPECT_TRUE(parsed.body.isEmpty());
            }
        }
    }
}

} // namespace

namespace {

// The body's bytes count as they arrive, whatever frames them: the count after each piece
// is what came so far, a body in many chunks that each fit cannot pass the limit together,
// and a reply of exactly the limit is whole in each framing, fed whole or byte by byte.
TEST(HttpReplyParser, BodyBytesCountAsTheyArriveUpToExactlyTheLimit) {
    const qint64 nLimit = 4096;
    // 41 bytes of head and 3,000 of body, 3,041 in all.
    const QByteArray fixed =
        "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + QByteArray(3000, 'b');
    // None of the larger steps divides 3,041, so the last piece is short: 3 bytes at step 7 and 41
    // at step 1000. The wider steps also cut across the border of head and body.
    for (const qsizetype nStep : {qsizetype(1), qsizetype(7), qsizetype(1000)}) {
        SCOPED_TRACE(nStep);
        CHttpReplyParser parser(nLimit);
        for (qsizetype i = 0; i < fixed.size(); i += nStep) {
            parser.Feed(fixed.mid(i, nStep));
            // min() covers that short last piece, where i + nStep points past the end.
            EXPECT_EQ(parser.BytesReceived(), std::min<qint64>(i + nStep, fixed.size()));
        }
        EXPECT_EQ(parser.State(), EState::Complete);
        EXPECT_EQ(parser.Body(), QByteArray(3000, 'b'));
    }

    // Chunks of 1,000 bytes: four fit in the limit with their framing, five do not.
    const auto chunked = [](int nChunks) {
        QByteArray reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // 3e8 is 1,000 in hexadecimal, and each chunk takes 5 + 1,000 + 2 = 1,007 bytes. With 47
        // for the head and 5 for the closing chunk, four make 4,080 and five 5,087.
        for (int i = 0; i < nChunks; ++i)
            reply += "3e8\r\n" + QByteArray(1000, 'c') + "\r\n";
        return reply + "0\r\n\r\n";
    };
    ASSERT_LE(chunked(4).size(), nLimit);
    ASSERT_GT(chunked(5).size(), nLimit);
    // Replies of exactly the limit: the padding fills what the framing leaves.
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QByteArray chunkedAtLimit;
    qint64 nChunkBody = 0;
    // Searched downwards as the hexadecimal size line changes length with the body. Here it ends
    // at 4,037 (fc5): 47 + 5 + 4,037 + 2 + 5 = 4,096.
    for (qint64 nBody = nLimit;; --nBody) {
        const QByteArray size = QByteArray::number(nBody, 16) + "\r\n";
        // 2 is the line end after the chunk's data, 5 the closing "0\r\n\r\n"; both must match the
        // string built below.
        const qint64 nTotal = chunkedHead.size() + size.size() + nBody + 2 + 5;
        if (nTotal == nLimit) {
            chunkedAtLimit = chunkedHead + size + QByteArray(nBody, 'c') + "\r\n0\r\n\r\n";
            nChunkBody = nBody;
            break;
        }
    }
    // Guards the sum above: if the framing and its count drift apart, the test stops here and not
    // in a misleading row.
    ASSERT_EQ(chunkedAtLimit.size(), nLimit);
    const QByteArray toCloseHead = "HTTP/1.1 200 OK\r\n\r\n";
    // The head takes 19 bytes, which leaves 4,077 for the body. Nothing in the reply marks its
    // end, so its rows need the close.
    const QByteArray toCloseAtLimit = toCloseHead + QByteArray(nLimit - toCloseHead.size(), 'z');

    const struct {
        const char* pszName;
        QByteArray reply;
        bool bClose;
        EState state;
        qint64 nBody;
    } cases[] = {
        {"four chunks", chunked(4), false, EState::Complete, 4000},
        {"five chunks, each within the limit", chunked(5), false, EState::TooLarge, 0},
        {"chunked, exactly the limit", chunkedAtLimit, false, EState::Complete, nChunkBody},
        {"to the close, exactly the limit", toCloseAtLimit, true, EState::Complete,
         nLimit - toCloseHead.size()},
        {"to the close, one byte more", toCloseAtLimit + "z", true, EState::TooLarge, 0},
    };
    for (const auto& c : cases) {
        for (bool bByteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.pszName) + (bByteByByte ? ", byte by byte" : ", whole"));
            const SParsed parsed = Parse(c.reply, nLimit, c.bClose, bByteByByte);
            EXPECT_EQ(parsed.state, c.state);
            // Only the size is compared; it is 0 for a refused reply, even where four good chunks
            // came before the one that did not fit.
            EXPECT_EQ(parsed.body.size(), c.nBody);
            EXPECT_LE(parsed.nReceived, nLimit);
            if (c.state == EState::Complete) {
                // Framing counts as well as body, so a complete reply accounts for every byte fed.
                // This relies on the rows having nothing after the end of the reply.
                EXPECT_EQ(parsed.nReceived, c.reply.size());
            }
        }
    }
}

} // namespace
