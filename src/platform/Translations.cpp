// SPDX-License-Identifier: MIT
#include "platform/Translations.h"

#include "platform/Strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

// Picks a translation from the locale environment and loads it over the string table. Install
// turns the requested language into file names, tries each name in the search folders in order and
// stops at the first file that loads. An empty language yields no names, so nothing is loaded.
QString Translations::RequestedLanguage()
{
    // The first of these that is set decides, even when it names English:
    // LC_ALL=C overrides a German LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        // Cuts the encoding, then the modifier: "de_AT.UTF-8" and "de_AT@euro" both give "de_AT".
        QString language = value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        if (language == QLatin1String("C") || language == QLatin1String("POSIX")
            || language.startsWith(QLatin1String("en")))
            return QString();
        // Only a language name ("de", "de_AT") becomes part of a file name.
        for (const QChar c : language) {
            // One such character rejects the whole request; the remaining variables are not
            // consulted.
            if (!(c.isLetter() && c.unicode() < 128) && c != QLatin1Char('_'))
                return QString();
        }
        return language;
    }
    return QString();
}

QStringList Translations::FileNames(const QString& language)
{
    QStringList names;
    if (language.isEmpty())
        return names;
    names << language + QStringLiteral(".tsv");
    const QString base = language.section(QLatin1Char('_'), 0, 0);
    // For "de" the base equals the language, so "de.tsv" is not listed twice.
    if (base != language)
        names << base + QStringLiteral(".tsv");
    return names;
}

QStringList Translations::SearchFolders()
{
    const QString relative = QStringLiteral("podcasts/translations");
    QStringList folders;
    // The program's folder can only be asked for once the application object exists.
    if (QCoreApplication::instance()) {
        folders << QDir::cleanPath(
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + relative);
    }
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QLatin1Char('/') + relative;
    folders << QStringLiteral(":/translations");
    // The cleaned program path may equal a data folder, as with /usr/share. The first occurrence
    // stays, so the order holds.
    folders.removeDuplicates();
    return folders;
}

QString Translations::Install()
{
    const QStringList names = FileNames(RequestedLanguage());
    // A regional translation anywhere beats the plain language's.
    for (const QString& name : names) {
        for (const QString& folder : SearchFolders()) {
            const QString path = folder + QLatin1Char('/') + name;
            if (QFileInfo(path).isFile() && Strings::LoadLanguageFile(path))
                return path;
        }
    }
    return QString();
}

} // namespace platform
