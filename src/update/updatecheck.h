#pragma once

// The update request and its outcome, apart from any window: one GET of the update
// server's address with the product's user agent, and what the user is to see: the body of
// a 200 reply decoded from code page 932, the failure text for any other status, or the
// client's own failure; or nothing at all when a close from outside ended the request.

#include <QString>

#include "update/website.h"

// What one request gives.
struct SUpdateOutcome {
    bool bReplied = false;   // the server answered (any status)
    bool bCancelled = false; // ended from outside: nothing is to be shown
    QString strText;         // replied: the text to show
    QString strError;        // not replied: the client's description of its failure
};

class CUpdateCheck {
public:
    // Our own limit on the whole request, so the window never hangs for long.
    static constexpr int kDefaultTimeoutMs = 30000;

    explicit CUpdateCheck(const CWebSite& site) : m_site(site) {}

    // Sends the request through the framework's HTTP client and waits for it.
    SUpdateOutcome Run() const;
    // The outcome of a reply that came (status and body as received).
    static QString TextOfReply(int nStatus, const QByteArray& body);

    int m_nTimeoutMs = kDefaultTimeoutMs;

private:
    CWebSite m_site;
};
