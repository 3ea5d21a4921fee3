#include "platform/Translations.h"

#include "platform/translations/Catalogs.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The catalog of the first language of the desk's list that the program
// speaks; none for English, the language of its sources.
const Catalog* catalogOfTheDesk()
{
    for (const QString& language : QLocale().uiLanguages()) {
        const QString code = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        if (code == QLatin1String("en"))
            return nullptr;
        for (const Catalog& catalog : catalogs())
            if (code == QLatin1String(catalog.language))
                return &catalog;
    }
    return nullptr;
}

} // namespace

void useTheDesksLanguage()
{
    const Catalog* catalog = catalogOfTheDesk();
    if (!catalog)
        return;
    static QTranslator ours, qts;
    if (ours.load(catalog->ours, catalog->oursSize))
        QCoreApplication::installTranslator(&ours);
    // Qt's own texts: inside the program on Windows, from Debian's
    // qt6-translations-l10n on Linux.
    const bool qtLoaded = catalog->qt ? qts.load(catalog->qt, catalog->qtSize)
                                      : qts.load(QStringLiteral("qtbase_") + QLatin1String(catalog->language),
                                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtLoaded)
        QCoreApplication::installTranslator(&qts);
}
