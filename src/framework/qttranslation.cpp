#include "framework/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QString>
#include <QTranslator>

QString QtTranslationFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool InstallQtTranslation() {
    static QPointer<QTranslator> pInstalled;
    if (pInstalled)
        return true;
    if (!QCoreApplication::instance())
        return false;
    // The interface is Japanese whatever the user's locale, so the catalogue is chosen by
    // name rather than by QLocale::system().
    auto* pTranslator = new QTranslator(QCoreApplication::instance());
    if (!pTranslator->load(QStringLiteral("qtbase_ja"), QtTranslationFolder()) ||
        !QCoreApplication::installTranslator(pTranslator)) {
        delete pTranslator;
        return false;
    }
    pInstalled = pTranslator;
    return true;
}
