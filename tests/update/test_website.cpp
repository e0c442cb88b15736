// The web site's host: the setting Host of section Update, checked before use, and the
// addresses formed from it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/appsetting.h"
#include "framework/resourcetypes.h"
#include "res/resourceids.h"
#include "update/website.h"

#include "../support/tempdir.h"

namespace {

TEST(WebSite, OnlyAPlainHostWithAnOptionalPortIsTaken) {
    const struct {
        const char* pszHost;
        bool bPlain;
    } cases[] = {
        {"updates.example.org", true},
        {"localhost", true},
        {"127.0.0.1:8080", true},
        {"my-host.example:1", true},
        {"a.b.c:65535", true},
        {"[::1]:8080", true},
        {"[2001:db8::5]", true},
        {"", false},
        {"http://updates.example.org", false},
        {"updates.example.org/bin", false},
        {"updates.example.org?x=1", false},
        {"updates.example.org#x", false},
        {"user@updates.example.org", false},
        {"updates example.org", false},
        {" updates.example.org", false},
        {"updates.example.org:", false},
        {"updates.example.org:0", false},
        {"updates.example.org:65536", false},
        {"updates.example.org:80:80", false},
        {"-bad.example", false},
        {"bad-.example", false},
        {"a..example", false},
        {"[::1", false},
        {"[not-v6]:80", false},
        {"ホスト.example", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CWebSite::IsPlainHost(QString::fromUtf8(c.pszHost)), c.bPlain) << c.pszHost;
    }
}

TEST(WebSite, AddressesUseTheConfiguredHostOrTheDefault) {
    const QString strDefault = LoadString(IDS_WEB_HOST);
    EXPECT_EQ(CWebSite::DefaultHost(), strDefault);
    EXPECT_EQ(CWebSite().Host(), strDefault);
    EXPECT_EQ(CWebSite(QStringLiteral("evil.example/path")).Host(), strDefault);
    EXPECT_EQ(CWebSite(QStringLiteral("http://evil.example")).Host(), strDefault);

    const CWebSite site(QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(site.UpdateRequestUrl().toString(),
              "http://127.0.0.1:8080/bin/checkupdate.cgi?software=quillet&version=102");
    EXPECT_EQ(site.ProductPage().toString(), "http://127.0.0.1:8080/html/software/quillet/");
    EXPECT_EQ(site.Locate(QStringLiteral("http://tamarel.example/")).toString(),
              "http://127.0.0.1:8080/");
    EXPECT_EQ(CWebSite(QStringLiteral("[::1]:81")).ProductPage().toString(),
              "http://[::1]:81/html/software/quillet/");
    // Without a setting, the addresses are the string table's as they are.
    EXPECT_EQ(CWebSite().UpdateRequestUrl().toString(), LoadString(IDS_UPDATE_REQUEST));
    EXPECT_EQ(CWebSite().ProductPage().toString(), LoadString(IDS_PRODUCT_PAGE));
}

std::string ReadAll(const QString& strPath) {
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void WriteAll(const QString& strPath, const QByteArray& text) {
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(WebSiteSetting, HostIsReadAtStartUpAndNeverWritten) {
    CTempDir temp;
    const QDir dir(QString::fromStdString(temp.Path().string()));
    const QString strPath = dir.filePath(QStringLiteral("Quillet.ini"));

    // First run: no Host, and the file gets the eight keys only.
    CAppSetting first;
    first.m_strPath = strPath.toStdString();
    first.Load();
    EXPECT_EQ(first.m_strHost, "");
    ASSERT_TRUE(first.Save());
    const std::string strFirstRun = ReadAll(strPath);
    EXPECT_EQ(strFirstRun.find("Update"), std::string::npos) << strFirstRun;
    EXPECT_EQ(strFirstRun.find("Host"), std::string::npos) << strFirstRun;

    // A file with the key: read as written (names match without regard to case), and its
    // line kept as it is by a save, even after the program changed the value.
    const QByteArray text = "[MainDialog]\nTopMost=0\n[update]\nhost = 127.0.0.1:8080 \n";
    WriteAll(strPath, text);
    CAppSetting setting;
    setting.m_strPath = strPath.toStdString();
    setting.Load();
    EXPECT_EQ(setting.m_strHost, "127.0.0.1:8080");
    EXPECT_EQ(setting.TopMost, 0);
    setting.m_strHost = "other.example";
    ASSERT_TRUE(setting.Save());
    const std::string strSaved = ReadAll(strPath);
    EXPECT_NE(strSaved.find("[update]\nhost = 127.0.0.1:8080 \n"), std::string::npos) << strSaved;
    EXPECT_EQ(strSaved.find("other.example"), std::string::npos) << strSaved;
}

} // namespace

namespace {

// Brackets hold an IPv6 address and nothing else: a dotted IPv4 address is written without
// them (a URL's host takes it so), and an IPv4 address or a broken IPv6 address in brackets
// is no host; the default site stands in for it. An IPv6 address that ends in dotted form
// is IPv6.
TEST(WebSite, BracketsHoldOnlyAnIPv6Address) {
    const struct {
        const char* pszHost;
        bool bPlain;
    } cases[] = {
        {"[1.2.3.4]", false},       {"[1.2.3.4]:8080", false},
        {"[127.0.0.1]", false},     {"[1:2]", false},
        {"[:::]", false},           {"[1::2::3]", false},
        {"[::ffff:1.2.3.4]", true}, {"[::ffff:1.2.3.4]:8080", true},
        {"1.2.3.4", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CWebSite::IsPlainHost(QString::fromUtf8(c.pszHost)), c.bPlain) << c.pszHost;
        EXPECT_EQ(CWebSite(QString::fromUtf8(c.pszHost)).Host(),
                  c.bPlain ? QString::fromUtf8(c.pszHost) : CWebSite::DefaultHost())
            << c.pszHost;
    }
}

} // namespace
