// The table of texts the application hands the framework: every text from the string
// table, with the same places for numbers and names as the framework's own.

#include "app/frameworkstrings.h"
#include "res/resourceids.h"

#include "apptest.h"

#include <QRegularExpression>

namespace {

// Ties a member of SFrameworkTexts to its string id. The pointer to member lets one loop read the
// same field from two objects, the loaded texts and the framework's own.
struct STextField {
    const char* pszName;
    QString SFrameworkTexts::*pText;
    int nId; // its string in the table
};

// The test sees only the fields listed here, so a text added to SFrameworkTexts needs a row of its
// own.
const STextField kFields[] = {
    {"EnterInteger", &SFrameworkTexts::strEnterInteger, IDS_ENTER_INTEGER},
    {"EnterIntegerRange", &SFrameworkTexts::strEnterIntegerRange, IDS_ENTER_INTEGER_RANGE},
    {"HelpFailed", &SFrameworkTexts::strHelpFailed, IDS_HELP_FAILED},
    {"FileFilterAll", &SFrameworkTexts::strFileFilterAll, IDS_FILE_FILTER_ALL},
    {"HttpTimeout", &SFrameworkTexts::strHttpTimeout, IDS_HTTP_TIMEOUT},
    {"HttpTooLarge", &SFrameworkTexts::strHttpTooLarge, IDS_HTTP_TOO_LARGE},
    {"HttpBadUrl", &SFrameworkTexts::strHttpBadUrl, IDS_HTTP_BAD_URL},
    {"HttpEncoded", &SFrameworkTexts::strHttpEncoded, IDS_HTTP_ENCODED},
    {"HttpBadReply", &SFrameworkTexts::strHttpBadReply, IDS_HTTP_BAD_REPLY},
    {"HttpBroken", &SFrameworkTexts::strHttpBroken, IDS_HTTP_BROKEN},
    {"HttpTooManyRedirects", &SFrameworkTexts::strHttpTooManyRedirects,
     IDS_HTTP_TOO_MANY_REDIRECTS},
    {"HttpBadRedirect", &SFrameworkTexts::strHttpBadRedirect, IDS_HTTP_BAD_REDIRECT},
    {"HttpNoTls", &SFrameworkTexts::strHttpNoTls, IDS_HTTP_NO_TLS},
};

// Collects each % followed by one digit. Sorting lets a translation reorder them: "%2 / %1" gives
// the same list as "%1 - %2". Repeats are kept, so a marker used twice differs from one used once.
QStringList Placeholders(const QString& str) {
    QStringList found;
    for (const auto& match : QRegularExpression(QStringLiteral("%\\d")).globalMatch(str))
        found << match.captured();
    found.sort();
    return found;
}

TEST(FrameworkStrings, EveryTextComesFromTheStringTableWithTheFrameworksPlaceholders) {
    const SFrameworkTexts ours = LoadFrameworkTexts();
    // Default construction gives the framework's own texts, the measure for the placeholders.
    const SFrameworkTexts own;
    for (const STextField& field : kFields) {
        SCOPED_TRACE(field.pszName);
        // Two empty strings would pass the comparison below, so emptiness is checked separately.
        EXPECT_FALSE((ours.*field.pText).isEmpty());
        EXPECT_EQ(ours.*field.pText, LoadString(field.nId));
        EXPECT_EQ(Placeholders(ours.*field.pText), Placeholders(own.*field.pText));
    }
}

} // namespace
