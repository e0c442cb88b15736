/*
 * Looks up each text by its resource id and returns the set by value, so nothing is kept here
 * between calls.
 */
#include "app/frameworkstrings.h"

#include "framework/resourcetypes.h"
#include "res/resourceids.h"

// A field that SFrameworkTexts gains later keeps its default until a line here loads it, so the
// struct and this list have to change together.
SFrameworkTexts LoadFrameworkTexts() {
    SFrameworkTexts texts;
    texts.strEnterInteger = LoadString(IDS_ENTER_INTEGER);
    texts.strEnterIntegerRange = LoadString(IDS_ENTER_INTEGER_RANGE);
    texts.strHelpFailed = LoadString(IDS_HELP_FAILED);
    texts.strFileFilterAll = LoadString(IDS_FILE_FILTER_ALL);
    texts.strHttpTimeout = LoadString(IDS_HTTP_TIMEOUT);
    texts.strHttpTooLarge = LoadString(IDS_HTTP_TOO_LARGE);
    texts.strHttpBadUrl = LoadString(IDS_HTTP_BAD_URL);
    texts.strHttpEncoded = LoadString(IDS_HTTP_ENCODED);
    texts.strHttpBadReply = LoadString(IDS_HTTP_BAD_REPLY);
    texts.strHttpBroken = LoadString(IDS_HTTP_BROKEN);
    texts.strHttpTooManyRedirects = LoadString(IDS_HTTP_TOO_MANY_REDIRECTS);
    texts.strHttpBadRedirect = LoadString(IDS_HTTP_BAD_REDIRECT);
    texts.strHttpNoTls = LoadString(IDS_HTTP_NO_TLS);
    return texts;
}
