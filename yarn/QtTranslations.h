#pragma once
// Qt's own texts (the buttons and labels of file, colour and message dialogs,
// "Cancel", "Yes", ...) in the program's active language, from the Qt
// translations the system installs (Debian: qt6-translations-l10n).

#include <QFont>
#include <QString>

namespace yarn {

// The Qt locale name of a language 1..8 ("fr", "en", "de", "it", "es",
// "pt_BR", "tr", "zh_CN"); "" outside.
QString QtLanguageName(int Language);

// Replaces the Qt translation in force by the one of Language; English and a
// language without a translation file leave Qt's own English texts. True when
// a translation was loaded. Widgets receive a LanguageChange event.
bool InstallQtTranslation(int Language);

// The font of the grid headers in Language: "Simsun" for Chinese with the CJK
// fonts of the system after it, "Tahoma" otherwise, each falling back to the
// system's sans-serif font.
QFont LanguageHeaderFont(int Language, int PointSize);

} // namespace yarn
