/*
 * Installs Qt's Spanish catalogue on the application object under a fixed object name, and that
 * name keeps it from being installed twice.
 */
#include "core/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallSpanishQtTexts()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // The locale is set before the duplicate check, so every call sets it, even when the catalogue
    // is already installed.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    // One catalogue per application object, however often this is asked for.
    if (app->findChild<QTranslator*>(QStringLiteral("qtbaseSpanish")))
        return true;
    auto* translator = new QTranslator(app);
    translator->setObjectName(QStringLiteral("qtbaseSpanish"));
    if (!translator->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A failed load deletes the translator, so a later call tries again instead of finding a
        // named child that holds nothing.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
