// SPDX-License-Identifier: MIT
// The language of the texts a user sees, chosen by the locale of the
// environment. A translation is a language file of the string table's
// format under share/podcasts/translations (one per language, named after
// it: "de.tsv"); it also carries the menus' texts, keyed by the English one.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

class Translations {
public:
    /// The language the environment asks texts in: LC_ALL, else LC_MESSAGES,
    /// else LANG, as every POSIX program reads them. "de_AT.UTF-8" gives
    /// "de_AT"; empty for English, the C locale or nothing set.
    static QString RequestedLanguage();

    /// The file names tried for a language, most specific first: "de_AT.tsv",
    /// "de.tsv".
    static QStringList FileNames(const QString& language);

    /// The folders a translation is looked up in, in order: the program's own
    /// share/podcasts/translations, those of the data folders
    /// ($XDG_DATA_HOME, $XDG_DATA_DIRS), then the copies compiled into the
    /// program.
    static QStringList SearchFolders();

    /// Loads the translation the environment asks for over the string table.
    /// Returns the file taken; empty when English stays (nothing asked for, or
    /// no translation of that language).
    static QString Install();
};

} // namespace platform
