#pragma once

// The maker's web site: one host serves the update check, the product page and the About
// box's link. The host comes from the settings when it is a plain host name or address with
// an optional port, and is the string table's reserved name otherwise.

#include <QString>
#include <QUrl>

class CWebSite {
public:
    // strConfiguredHost: the settings' value; empty or unusable gives the default host.
    explicit CWebSite(const QString& strConfiguredHost = QString());

    // A host name, an IPv4 address or a bracketed IPv6 address, with an optional port
    // (1 to 65535); nothing else: no scheme, user, path, query or blanks.
    static bool IsPlainHost(const QString& str);
    static QString DefaultHost();

    const QString& Host() const { return m_strHost; }
    // The address moved to this site's host and port; path and query stay.
    QUrl Locate(const QString& strAddress) const;
    QUrl UpdateRequestUrl() const; // string IDS_UPDATE_REQUEST
    QUrl ProductPage() const;      // string IDS_PRODUCT_PAGE

private:
    QString m_strHost;
};
