/*
 * Turns arriving bytes into a reply with a state machine whose phase outlives each call, so the
 * data may be cut at any point. Feed gathers full lines through TakeLine for the line handlers,
 * which pick the next phase, while body phases copy bytes straight into m_body. OnHeadersEnd
 * chooses the framing. Once the state leaves Incomplete it never changes again, and that also
 * stops Feed's loop. The caller must call Finish when the connection ends, because a body without
 * a declared length has no other end.
 */
#include "framework/httpreplyparser.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// An empty text is no number, so an empty part in a length list such as "5,,5" is refused.
bool IsDigits(QByteArrayView str) {
    if (str.isEmpty())
        return false;
    for (char ch : str)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}

// Every value of the fields of that name, as one comma-separated list.
QByteArray JoinedValues(const QList<QPair<QByteArray, QByteArray>>& headers, QByteArrayView name) {
    QByteArray joined;
    for (const auto& [strName, strValue] : headers) {
        // Compared byte for byte: the name must come in lower case, as the stored names are.
        if (strName != name)
            continue;
        if (!joined.isEmpty())
            joined += ',';
        joined += strValue;
    }
    return joined;
}

} // namespace

CHttpReplyParser::EState CHttpReplyParser::Feed(QByteArrayView bytes) {
    if (m_state != EState::Incomplete)
        return m_state;
    // Bytes past the limit are never looked at: only a reply that is whole within the
    // limit passes.
    const qint64 nRoom = m_nLimit - m_nReceived;
    // With a limit of 100 and 90 received, 15 new bytes are cut to 10. If those complete the reply
    // it stands; otherwise the check after the loop makes it TooLarge.
    const bool bOver = bytes.size() > nRoom;
    if (bOver)
        bytes = bytes.first(qsizetype(nRoom));
    while (!bytes.isEmpty() && m_state == EState::Incomplete) {
        // What was taken counts before its line is looked at, so that the limit checks of a
        // declared length see every byte before it.
        const qsizetype nBefore = bytes.size();
        QByteArray line;
        const bool bLinePhase = m_phase == EPhase::StatusLine || m_phase == EPhase::Headers ||
                                m_phase == EPhase::ChunkSize || m_phase == EPhase::ChunkEnd ||
                                m_phase == EPhase::Trailer;
        const bool bLine = bLinePhase && TakeLine(bytes, line);
        // In the body phases TakeLine is not called, so this adds 0 and their own cases count the
        // bytes.
        m_nReceived += nBefore - bytes.size();
        switch (m_phase) {
        case EPhase::StatusLine:
            if (bLine)
                OnStatusLine(line);
            break;
        case EPhase::Headers:
            if (bLine)
                OnHeaderLine(line);
            break;
        case EPhase::ChunkSize:
            if (bLine)
                OnChunkSizeLine(line);
            break;
        case EPhase::ChunkEnd:
            if (bLine) {
                // The line end after a chunk's data reads as an empty line; text here means the
                // declared chunk size was wrong.
                if (line.isEmpty())
                    m_phase = EPhase::ChunkSize;
                else
                    Fail(EState::Malformed);
            }
            break;
        case EPhase::Trailer:
            // Trailer fields are read and dropped; an empty line ends the reply.
            if (bLine && line.isEmpty()) {
                m_phase = EPhase::Done;
                m_state = EState::Complete;
            }
            break;
        case EPhase::FixedBody:
        case EPhase::ChunkData: {
            // Takes no more than the body or chunk still lacks, leaving the following bytes for
            // the next phase.
            const qsizetype n = qsizetype(std::min<qint64>(m_nRemaining, bytes.size()));
            m_body += bytes.first(n);
            bytes = bytes.sliced(n);
            m_nReceived += n;
            m_nRemaining -= n;
            if (m_nRemaining == 0) {
                if (m_phase == EPhase::ChunkData) {
                    m_phase = EPhase::ChunkEnd;
                } else {
                    m_phase = EPhase::Done;
                    m_state = EState::Complete;
                }
            }
            break;
        }
        case EPhase::BodyToClose:
            m_body += bytes;
            m_nReceived += bytes.size();
            bytes = {};
            break;
        case EPhase::Done:
            bytes = {};
            break;
        }
    }
    if (bOver && m_state == EState::Incomplete)
        Fail(EState::TooLarge);
    return m_state;
}

// Calling it again, or after a failure, changes nothing. A chunked reply cut off before the empty
// line that closes its trailer counts as broken.
CHttpReplyParser::EState CHttpReplyParser::Finish() {
    if (m_state == EState::Incomplete) {
        if (m_phase == EPhase::BodyToClose) {
            m_phase = EPhase::Done;
            m_state = EState::Complete;
        } else {
            Fail(EState::Broken);
        }
    }
    return m_state;
}

QByteArray CHttpReplyParser::Header(QByteArrayView name) const {
    return JoinedValues(m_headers, name.toByteArray().toLower());
}

// Returns false when the bytes run out before a line feed; the piece waits in m_line and the next
// call continues it.
bool CHttpReplyParser::TakeLine(QByteArrayView& bytes, QByteArray& line) {
    const qsizetype nEnd = bytes.indexOf('\n');
    if (nEnd < 0) {
        m_line += bytes;
        bytes = {};
        return false;
    }
    line = std::exchange(m_line, QByteArray());
    line.append(bytes.first(nEnd));
    bytes = bytes.sliced(nEnd + 1);
    // Tested on the joined line, so a "\r" that came in one call and its "\n" in the next are
    // still removed together. A bare "\n" also ends a line.
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

// In "HTTP/1.1 200" the minor version is at index 7, the space at 8 and the status at 9 to 11,
// hence the minimum of 12.
CHttpReplyParser::EState CHttpReplyParser::OnStatusLine(const QByteArray& line) {
    // "HTTP/1.x 200 reason": the version, a space, three digits, then a space or nothing.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !IsDigits(line.mid(7, 1)) ||
        line[8] != ' ' || !IsDigits(line.mid(9, 3)) || (line.size() > 12 && line[12] != ' ') ||
        line[9] < '1' || line[9] > '5')
        return Fail(EState::Malformed);
    m_nStatus = line.mid(9, 3).toInt();
    // Drops the fields of an interim reply, which would otherwise mix with those of the final one
    // and could change its framing.
    m_headers.clear();
    m_phase = EPhase::Headers;
    return m_state;
}

CHttpReplyParser::EState CHttpReplyParser::OnHeaderLine(const QByteArray& line) {
    if (line.isEmpty())
        return OnHeadersEnd();
    if (line[0] == ' ' || line[0] == '\t') {
        // A folded line continues the previous field's value.
        if (m_headers.isEmpty())
            return Fail(EState::Malformed);
        m_headers.last().second += ' ' + line.trimmed();
        return m_state;
    }
    const qsizetype nColon = line.indexOf(':');
    // Refuses a line with no colon as well as one whose name is empty.
    if (nColon <= 0)
        return Fail(EState::Malformed);
    const QByteArray name = line.left(nColon);
    for (char ch : name)
        if (ch <= ' ' || ch == 0x7f)
            return Fail(EState::Malformed);
    m_headers.append({name.toLower(), line.mid(nColon + 1).trimmed()});
    return m_state;
}

// The order of the checks matters: statuses without a body come first, whatever lengths they
// declare, and a transfer coding takes precedence over Content-Length.
CHttpReplyParser::EState CHttpReplyParser::OnHeadersEnd() {
    if (m_nStatus < 200) {
        // 100 Continue and the other interim replies come before the real one; a switch to
        // another protocol was never asked for.
        if (m_nStatus == 101)
            return Fail(EState::Malformed);
        m_phase = EPhase::StatusLine;
        return m_state;
    }
    if (m_nStatus == 204 || m_nStatus == 304) {
        m_phase = EPhase::Done;
        return m_state = EState::Complete;
    }
    const QByteArray transfer = JoinedValues(m_headers, "transfer-encoding");
    if (!transfer.isEmpty()) {
        QList<QByteArray> codings;
        for (const QByteArray& coding : transfer.split(','))
            if (!coding.trimmed().isEmpty())
                codings.append(coding.trimmed().toLower());
        // The list must be exactly one "chunked"; "gzip, chunked" or a repeated "chunked" is
        // refused.
        if (codings != QList<QByteArray>{"chunked"})
            return Fail(EState::Coded);
        m_phase = EPhase::ChunkSize;
        return m_state;
    }
    const QByteArray length = JoinedValues(m_headers, "content-length");
    if (!length.isEmpty()) {
        // Repeated values must agree; anything but a plain decimal number is refused.
        QByteArray first;
        for (const QByteArray& part : length.split(',')) {
            const QByteArray value = part.trimmed();
            // At most 18 digits stay below 10^18, which fits a qint64, so the conversion cannot
            // overflow. "5, 5" gives 5, while "5, 6" fails.
            if (!IsDigits(value) || value.size() > 18 || (!first.isEmpty() && value != first))
                return Fail(EState::Malformed);
            first = value;
        }
        m_nRemaining = first.toLongLong();
        // Refused before any of the body is stored: with a limit of 1000 and 200 bytes received, a
        // length of 800 passes and 801 does not.
        if (m_nRemaining > m_nLimit - m_nReceived)
            return Fail(EState::TooLarge);
        // An empty body must complete here, since no further byte may arrive to drive the
        // FixedBody phase.
        m_phase = m_nRemaining == 0 ? EPhase::Done : EPhase::FixedBody;
        if (m_nRemaining == 0)
            m_state = EState::Complete;
        return m_state;
    }
    m_phase = EPhase::BodyToClose;
    return m_state;
}

// "1a;x=y" announces 26 bytes of data. Size 0 marks the last chunk and leads to the trailer.
CHttpReplyParser::EState CHttpReplyParser::OnChunkSizeLine(const QByteArray& line) {
    // Hexadecimal digits, then optional extensions after ';', which are ignored.
    const qsizetype nExtensions = line.indexOf(';');
    const QByteArray size = (nExtensions < 0 ? line : line.left(nExtensions)).trimmed();
    // Fifteen hexadecimal digits are 60 bits, so the value stays positive in a qint64.
    if (size.isEmpty() || size.size() > 15)
        return Fail(EState::Malformed);
    for (char ch : size)
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            return Fail(EState::Malformed);
    m_nRemaining = size.toLongLong(nullptr, 16);
    if (m_nRemaining == 0) {
        m_phase = EPhase::Trailer;
        return m_state;
    }
    // Sizes of earlier chunks are already in m_nReceived, so the limit holds for their sum and not
    // just for one chunk.
    if (m_nRemaining > m_nLimit - m_nReceived)
        return Fail(EState::TooLarge);
    m_phase = EPhase::ChunkData;
    return m_state;
}

// The status and header fields are kept, so a caller can still read the refused Transfer-Encoding
// for its error message; the partial body is dropped.
CHttpReplyParser::EState CHttpReplyParser::Fail(EState state) {
    m_state = state;
    m_phase = EPhase::Done;
    m_body.clear();
    m_line.clear();
    return m_state;
}
