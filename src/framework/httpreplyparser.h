#pragma once

// One HTTP/1.1 reply read from a connection, as it arrives: the status line, the header
// fields and the body, framed by Content-Length, by chunks or by the end of the connection.
// Every byte that arrives counts against one limit, so that no reply (an endless header
// line, endless header fields, an endless chunk list) can hold more memory than the limit.
// Interim replies (1xx) are passed over. Nothing is decompressed: the body is the bytes as
// sent; a transfer coding other than chunked is refused.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

class CHttpReplyParser {
public:
    enum class EState {
        Incomplete, // more bytes are needed
        Complete,   // the reply is whole
        TooLarge,   // more than the limit arrived
        Malformed,  // not an HTTP/1.x reply, or a framing it cannot read
        Coded,      // a transfer coding other than chunked
        Broken,     // the connection ended before the reply was whole
    };

    explicit CHttpReplyParser(qint64 nLimit) : m_nLimit(nLimit) {}

    // Takes the next bytes that arrived; returns the state after them. Bytes after a
    // complete reply are ignored.
    EState Feed(QByteArrayView bytes);
    // The connection has ended: a body that runs to the end of the connection is whole
    // now; any other unfinished reply is broken.
    EState Finish();

    EState State() const { return m_state; }
    int Status() const { return m_nStatus; }
    // The values of the header fields of that name (case-insensitive) as one comma-separated
    // list, empty if there is none.
    QByteArray Header(QByteArrayView name) const;
    const QByteArray& Body() const { return m_body; }
    qint64 BytesReceived() const { return m_nReceived; }

private:
    enum class EPhase {
        StatusLine,
        Headers,
        FixedBody,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        BodyToClose,
        Done
    };

    bool TakeLine(QByteArrayView& bytes, QByteArray& line);
    EState OnStatusLine(const QByteArray& line);
    EState OnHeaderLine(const QByteArray& line);
    EState OnHeadersEnd();
    EState OnChunkSizeLine(const QByteArray& line);
    EState Fail(EState state);

    const qint64 m_nLimit;
    qint64 m_nReceived = 0;
    EState m_state = EState::Incomplete;
    EPhase m_phase = EPhase::StatusLine;
    QByteArray m_line; // the unfinished line
    int m_nStatus = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers; // names in lower case
    qint64 m_nRemaining = 0;                        // of the body or of the chunk
    QByteArray m_body;
};
