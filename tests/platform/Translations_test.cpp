// SPDX-License-Identifier: MIT
#include "platform/Strings.h"
#include "platform/Translations.h"

#include "helpers/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using platform::Strings;
using platform::Translations;

namespace {

/// Unsets the three locale variables, then sets those given.
struct LocaleEnv {
    // Tests which translation the environment selects and whether the German table matches the
    // English one. RequestedLanguage reads a language from the locale variables, FileNames lists
    // the files to try for it, and Install loads one into Strings and returns its path, or an
    // empty string if none was taken. Strings is shared by the whole process, so the tests that
    // call Install reset it when they end. A null argument here leaves its variable unset, which
    // is not the same as empty.
    LocaleEnv(const char* all, const char* messages, const char* lang)
    {
        const std::pair<const char*, const char*> values[]
            = {{"LC_ALL", all}, {"LC_MESSAGES", messages}, {"LANG", lang}};
        for (const auto& [name, value] : values) {
            scoped.push_back(std::make_unique<ScopedEnv>(name, QByteArray(value ? value : "")));
            if (!value)
                qunsetenv(name);
        }
    }
    // Held by pointer so that the growing vector moves only the pointers and destroys no ScopedEnv
    // early.
    std::vector<std::unique_ptr<ScopedEnv>> scoped;
};

// Reads the raw table without going through Strings. With names a line is id, name and text,
// otherwise id and text. A file that cannot be opened gives an empty map, so callers must check
// that they got something.
std::map<int, QString> ReadTable(const QString& path, bool withName)
{
    std::map<int, QString> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        bool ok = false;
        // Lines whose first field is not a number, such as comments and "menu" lines, fail this
        // conversion and are skipped. If an id occurs twice, the later text wins.
        const int id = fields.value(0).toInt(&ok);
        if (ok && fields.size() >= (withName ? 3 : 2))
            table[id] = fields.value(withName ? 2 : 1);
    }
    return table;
}

/// The placeholders a text is formatted with, in order.
QStringList Placeholders(const QString& text)
{
    // Finds numbered placeholders such as %1 and printf ones such as %d or %ls. Order matters to
    // the callers: "%s of %d" gives %s, %d, which does not equal the list from "%d von %s".
    static const QRegularExpression spec(QStringLiteral("%(?:[0-9]+|[-+ #0]*[0-9]*(?:l|ll|h)?[sdiuxXc])"));
    QStringList found;
    for (auto it = spec.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace

TEST(Translations, TheLocaleVariablesChooseTheLanguageInPosixOrder)
{
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
    };
    // LC_ALL comes before LC_MESSAGES and LC_MESSAGES before LANG; an empty variable is passed
    // over like an unset one. "C" in LC_ALL ends the search with no language, even if the others
    // ask for German. The encoding and the @ part are cut off, so de_AT.UTF-8@euro gives de_AT.
    // English asks for no translation.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
        {nullptr, nullptr, "de_AT.UTF-8@euro", "de_AT"},
        {nullptr, "de", "fr_FR.UTF-8", "de"},
        {"C", "de_DE.UTF-8", "de_DE.UTF-8", ""},
        {"POSIX", nullptr, "de_DE", ""},
        {nullptr, nullptr, "en_GB.UTF-8", ""},
        {"de_CH.UTF-8", nullptr, "C", "de_CH"},
        {"", "", "de_DE", "de_DE"},
        // Whatever the variable holds, only a language's name reaches a file name.
        {nullptr, nullptr, "../../etc/passwd", ""},
        {nullptr, nullptr, "de/../x", ""},
    };
    for (const Case& c : cases) {
        LocaleEnv env(c.all, c.messages, c.lang);
        EXPECT_EQ(Translations::RequestedLanguage(), QLatin1String(c.language))
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
    // The regional file is tried before the plain language's.
    EXPECT_EQ(Translations::FileNames(QStringLiteral("de_AT")),
        QStringList({QStringLiteral("de_AT.tsv"), QStringLiteral("de.tsv")}));
    EXPECT_TRUE(Translations::FileNames(QString()).isEmpty());
}

TEST(Translations, EnglishStaysByteForByteWhenNoTranslationIsAskedFor)
{
    Strings::ResetToBuiltIn();
    std::map<int, QString> builtIn;
    // Only the ids come from the file. The texts are taken from Strings, so they are later
    // compared with texts that took the same way.
    for (const auto& entry : ReadTable(QStringLiteral(":/strings/strings.tsv"), true))
        builtIn[entry.first] = Strings::Get(entry.first);
    // With an empty table the loops below would pass without comparing anything.
    ASSERT_GT(builtIn.size(), 100u);
    // The first two ask for no translation; the last asks for a language that has no file. In all
    // three cases Install must return an empty string and change nothing.
    for (const char* lang : {"C", "en_US.UTF-8", "xx_YY.UTF-8"}) {
        LocaleEnv env(nullptr, nullptr, lang);
        EXPECT_TRUE(Translations::Install().isEmpty()) << lang;
        for (const auto& [id, text] : builtIn)
            EXPECT_EQ(Strings::Get(id), text) << lang << " " << id;
        EXPECT_EQ(Strings::MenuText(QStringLiteral("Exit")), QStringLiteral("Exit")) << lang;
    }
    Strings::ResetToBuiltIn();
}

TEST(Translations, AGermanLocaleLoadsTheGermanTableAndItsMenuTexts)
{
    Strings::ResetToBuiltIn();
    LocaleEnv env(nullptr, "de_AT.UTF-8", "C");
    // The region Austria has no table here, so Install goes on to the second name, de.tsv.
    // LC_MESSAGES is used although LANG says C.
    const QString taken = Translations::Install();
    EXPECT_TRUE(taken.endsWith(QLatin1String("/de.tsv"))) << qPrintable(taken);
    EXPECT_EQ(Strings::Get(21050), QStringLiteral("Optionen"));
    EXPECT_EQ(Strings::Get(21135),
        QStringLiteral("Die Speicherkarte ist nicht eingesetzt. \r\nBitte prüfen Sie die Speicherkarte."));
    EXPECT_EQ(Strings::MenuText(QStringLiteral("Exit")), QStringLiteral("Beenden"));
    // Menu texts are looked up by their English wording, and one without a translation comes back
    // as it was given.
    EXPECT_EQ(Strings::MenuText(QStringLiteral("no such text")), QStringLiteral("no such text"));
    Strings::ResetToBuiltIn();
    EXPECT_EQ(Strings::MenuText(QStringLiteral("Exit")), QStringLiteral("Exit"));
}

TEST(Translations, AnInstalledTranslationIsFoundInTheDataFolders)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("podcasts/translations")));
    QFile file(data.filePath(QStringLiteral("podcasts/translations/de_CH.tsv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A menu line has the word "menu", the English text and the translation, where other lines
    // begin with an id.
    file.write("21050\tOptionen (CH)\nmenu\tExit\tTschüss\n");
    file.close();
    // Must be set before Install, which finds the file under podcasts/translations in this folder.
    ScopedEnv dataHome("XDG_DATA_HOME", data.path().toUtf8());
    LocaleEnv env(nullptr, nullptr, "de_CH.UTF-8");
    Strings::ResetToBuiltIn();
    EXPECT_EQ(Translations::Install(), file.fileName());
    EXPECT_EQ(Strings::Get(21050), QStringLiteral("Optionen (CH)"));
    EXPECT_EQ(Strings::MenuText(QStringLiteral("Exit")), QStringLiteral("Tschüss"));
    // What the regional file leaves out stays English, not the plain language's.
    EXPECT_EQ(Strings::Get(128), QStringLiteral("Podcasts"));
    Strings::ResetToBuiltIn();
}

TEST(Translations, GermanHasEveryStringWithTheSamePlaceholders)
{
    const std::map<int, QString> english = ReadTable(QStringLiteral(":/strings/strings.tsv"), true);
    const std::map<int, QString> german = ReadTable(QStringLiteral(":/translations/de.tsv"), false);
    ASSERT_FALSE(english.empty());
    for (const auto& [id, text] : english) {
        const auto it = german.find(id);
        if (it == german.end()) {
            // ADD_FAILURE does not end the test, so one run reports each missing id. The continue
            // is needed because there is no entry to read.
            ADD_FAILURE() << "no German text for " << id;
            continue;
        }
        EXPECT_FALSE(it->second.trimmed().isEmpty()) << id;
        // A placeholder lost or swapped would format the wrong value, or crash.
        EXPECT_EQ(Placeholders(it->second), Placeholders(text)) << id;
    }
    // The opposite direction: finds German entries whose id is not in the English table, which the
    // loop above cannot see.
    for (const auto& entry : german)
        EXPECT_TRUE(english.count(entry.first)) << "German text for an unknown id " << entry.first;
}
