/*
 * Maps the program's language codes to Qt locale names, loads Qt's own "qtbase" translation for
 * the chosen language from Qt's translations directory, and picks the grid-header font for a
 * language. One translator at a time is kept in gQtTranslator. Each install call first removes and
 * destroys the previous one, so at most one Qt translation is ever in force. Installing needs a
 * QCoreApplication to exist.
 */
#include "yarn/QtTranslations.h"

#include "resources/Messages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace yarn {

namespace {
// Owns the translator while QCoreApplication uses it, since Qt keeps only a pointer to it. It
// lives until the next InstallQtTranslation call removes it.
std::unique_ptr<QTranslator> gQtTranslator;
}

QString QtLanguageName(int Language)
{
    switch (Language) {
    case resources::lgFrench: return "fr";
    case resources::lgEnglish: return "en";
    case resources::lgGerman: return "de";
    case resources::lgItalian: return "it";
    case resources::lgSpanish: return "es";
    case resources::lgPortuguese: return "pt_BR";
    case resources::lgTurkish: return "tr";
    case resources::lgChinese: return "zh_CN";
    default: return {};
    }
}

bool InstallQtTranslation(int Language)
{
    if (!QCoreApplication::instance())
        return false;
    // The old translation is removed before the language is checked, so switching to English or to
    // an unmapped language drops it instead of keeping it.
    if (gQtTranslator) {
        QCoreApplication::removeTranslator(gQtTranslator.get());
        gQtTranslator.reset();
    }
    const QString name = QtLanguageName(Language);
    if (name.isEmpty() || Language == resources::lgEnglish)
        return false;
    auto t = std::make_unique<QTranslator>();
    // For French this looks for "qtbase_fr" in Qt's translations path. On failure t is destroyed
    // here and no translator stays installed.
    if (!t->load("qtbase_" + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(t.get());
    gQtTranslator = std::move(t);
    return true;
}

QFont LanguageHeaderFont(int Language, int PointSize)
{
    QFont f;
    if (Language == resources::lgChinese)
        f.setFamilies({"Simsun", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC"});
    else
        f.setFamilies({"Tahoma", "DejaVu Sans"});
    f.setStyleHint(QFont::SansSerif);
    // A point size of 0 or below falls back to 9.
    f.setPointSize(PointSize > 0 ? PointSize : 9);
    return f;
}

} // namespace yarn
