// SPDX-License-Identifier: MIT
// The numbered string table. The English table is compiled in; a language
// file beside the program ("<program>.<language id>.mui") overrides entries.
#pragma once

#include <QLocale>
#include <QString>

namespace platform {

class Strings {
public:
    /// The text of string `id`, or an empty text when there is none.
    static QString Get(int id);

    /// A menu's text in the loaded language; the English text itself when
    /// the language has none for it (and always in English).
    static QString MenuText(const QString& english);

    /// Four hexadecimal digits naming the locale's language, as "0409".
    static QString LanguageId(const QLocale& locale);
    /// "%s.%s.mui" of the program path and the language id.
    static QString LanguageFileName(const QString& programPath, const QString& languageId);

    /// Reads a language file (the table's format: "id<TAB>text" per line, with
    /// \r, \n, \t and \\ escapes; "menu<TAB>English<TAB>text" lines translate
    /// menu texts). False when it cannot be read; the table then
    /// stays as it was.
    static bool LoadLanguageFile(const QString& hostPath);
    /// Back to the compiled-in English table.
    static void ResetToBuiltIn();
};

} // namespace platform
