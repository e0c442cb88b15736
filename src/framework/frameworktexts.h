#pragma once

// The few texts that the framework itself shows (the integer prompts of the data exchange,
// the help failure, the file chooser's filter, the HTTP client's errors). The application
// hands its own table at start (from its string table); until then, and in a program that
// never does, the framework shows its own English texts. %1 and %2 are filled in with
// QString::arg where a comment says so.
#include <QString>

struct SFrameworkTexts {
    QString strEnterInteger = QStringLiteral("Please enter an integer.");
    // %1 and %2 the bounds
    QString strEnterIntegerRange = QStringLiteral("Please enter an integer between %1 and %2.");
    QString strHelpFailed = QStringLiteral("Failed to launch help.");
    QString strFileFilterAll = QStringLiteral("All Files (*)");
    // %1 the time-out in seconds
    QString strHttpTimeout = QStringLiteral("The server did not answer within %1 seconds.");
    // %1 the largest reply accepted, in bytes
    QString strHttpTooLarge = QStringLiteral("The server's reply is too large (over %1 bytes).");
    // %1 the address
    QString strHttpBadUrl = QStringLiteral("The address is not valid: %1");
    // %1 the content or transfer coding of the reply
    QString strHttpEncoded =
        QStringLiteral("The server's reply is encoded (%1); only plain replies are accepted.");
    QString strHttpBadReply = QStringLiteral("The server's reply cannot be read as HTTP.");
    QString strHttpBroken =
        QStringLiteral("The connection ended before the whole reply was received.");
    // %1 the redirections followed at most
    QString strHttpTooManyRedirects = QStringLiteral("Too many redirections (more than %1).");
    // %1 the address redirected to
    QString strHttpBadRedirect = QStringLiteral("The redirection's address is refused: %1");
    QString strHttpNoTls = QStringLiteral("Encrypted connections (https) cannot be used here.");
};

// The table in use: the one last handed over, or the framework's own.
const SFrameworkTexts& FrameworkTexts();
// Replaces the table (the application calls it once at start; tests may call it again).
void SetFrameworkTexts(const SFrameworkTexts& texts);
