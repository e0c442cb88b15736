/*
 * Builds the addresses of one web site by moving stored addresses to m_strHost. The constructor
 * settles that host once: a configured value passes IsPlainHost or gives way to DefaultHost, and
 * Locate then puts it into each address.
 */
#include "update/website.h"

#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <QHostAddress>
#include <QRegularExpression>

CWebSite::CWebSite(const QString& strConfiguredHost)
    : m_strHost(IsPlainHost(strConfiguredHost) ? strConfiguredHost : DefaultHost()) {}

bool CWebSite::IsPlainHost(const QString& str) {
    if (str.isEmpty() || str.size() > 300)
        return false;
    // Dot-separated labels of letters, digits and inner hyphens (this also takes dotted
    // IPv4 addresses), or an IPv6 address in brackets; then an optional port.
    static const QRegularExpression re(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*"
                       "|\\[([0-9A-Fa-f:.]+)\\])"
                       "(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch match = re.match(str);
    if (!match.hasMatch())
        return false;
    const QString strV6 = match.captured(1);
    if (!strV6.isEmpty() && QHostAddress(strV6).protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const QString strPort = match.captured(2);
    if (!strPort.isEmpty()) {
        const int nPort = strPort.toInt();
        // Five digits cannot overflow an int, but 99999 passes the pattern and has to be refused
        // here.
        if (nPort < 1 || nPort > 65535)
            return false;
    }
    return true;
}

QString CWebSite::DefaultHost() {
    return LoadString(IDS_WEB_HOST);
}

QUrl CWebSite::Locate(const QString& strAddress) const {
    QUrl url(strAddress, QUrl::StrictMode);
    // Replaces host and port together, so a port in strAddress does not survive when m_strHost has
    // none.
    url.setAuthority(m_strHost, QUrl::StrictMode);
    return url;
}

QUrl CWebSite::UpdateRequestUrl() const {
    return Locate(LoadString(IDS_UPDATE_REQUEST));
}

QUrl CWebSite::ProductPage() const {
    return Locate(LoadString(IDS_PRODUCT_PAGE));
}
