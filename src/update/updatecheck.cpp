/*
 * Turns one HTTP request into an SUpdateOutcome. Run blocks until the client returns and sets at
 * most one of the two flags; TextOfReply picks the text for a reply.
 */
#include "update/updatecheck.h"

#include "framework/resourcetypes.h"
#include "framework/services.h"
#include "platform/codepage932.h"
#include "res/resourceids.h"

#include <string_view>

SUpdateOutcome CUpdateCheck::Run() const {
    SUpdateOutcome outcome;
    int nStatus = 0;
    QByteArray body;
    QString strError;
    const EHttpResult result =
        HttpClient().Request(m_site.UpdateRequestUrl(), LoadString(IDS_USER_AGENT), m_nTimeoutMs,
                             nStatus, body, strError);
    if (result == EHttpResult::Cancelled) {
        outcome.bCancelled = true;
        return outcome;
    }
    if (result != EHttpResult::Replied) {
        // Both flags stay false on this path, and the internal error text stands in when the
        // client gives none.
        outcome.strError = strError.isEmpty() ? LoadString(IDS_INTERNAL_ERROR) : strError;
        return outcome;
    }
    outcome.bReplied = true;
    // A status such as 404 still counts as a reply: strText then holds the failure text.
    outcome.strText = TextOfReply(nStatus, body);
    return outcome;
}

QString CUpdateCheck::TextOfReply(int nStatus, const QByteArray& body) {
    if (nStatus != 200)
        return LoadString(IDS_UPDATE_FAILED);
    // The whole body at once, so that no double-byte character is split between pieces.
    return QString::fromStdU16String(
        DecodeCp932(std::string_view(body.constData(), size_t(body.size()))));
}
