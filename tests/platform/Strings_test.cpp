// SPDX-License-Identifier: MIT
#include "platform/Strings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::Strings;

// Tests the table of numbered texts: the built-in English, a language file that replaces some
// entries, and the language ids used in such a file's name. The table is shared by the whole
// process, so the test that loads a file resets it at the end.
TEST(StringTable, BuiltInEnglishTexts)
{
    Strings::ResetToBuiltIn();
    EXPECT_EQ(Strings::Get(128), QStringLiteral("Podcasts"));
    EXPECT_EQ(Strings::Get(21135),
        QStringLiteral("Storage card is not inserted. \r\nPlease check the storage card."));
    // An unknown id gives an empty string.
    EXPECT_EQ(Strings::Get(1), QString());
}

TEST(StringTable, LanguageFileBesideTheProgramOverridesEntries)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("podcasts"));
    const QString name = Strings::LanguageFileName(program, Strings::LanguageId(QLocale(QLocale::German)));
    EXPECT_EQ(name, program + QStringLiteral(".0407.mui"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each entry is an id, a tab and the text. The written-out \r\n becomes a real line break, and
    // the comment and the line without a tab do not make the load fail.
    file.write("# German\n128\tPodcasts DE\n21050\tOptionen\\r\\nzwei\nnot a line\n");
    file.close();

    ASSERT_TRUE(Strings::LoadLanguageFile(name));
    EXPECT_EQ(Strings::Get(128), QStringLiteral("Podcasts DE"));
    EXPECT_EQ(Strings::Get(21050), QStringLiteral("Optionen\r\nzwei"));
    EXPECT_FALSE(Strings::Get(21135).isEmpty()); // untouched entries stay English
    EXPECT_FALSE(Strings::LoadLanguageFile(dir.filePath(QStringLiteral("missing.mui"))));
    Strings::ResetToBuiltIn();
    EXPECT_EQ(Strings::Get(128), QStringLiteral("Podcasts"));
}

TEST(StringTable, LanguageIds)
{
    EXPECT_EQ(Strings::LanguageId(QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("0409"));
    // The region counts: Chinese has one id for China and another for Taiwan.
    EXPECT_EQ(Strings::LanguageId(QLocale(QLocale::Chinese, QLocale::China)), QStringLiteral("0804"));
    EXPECT_EQ(Strings::LanguageId(QLocale(QLocale::Chinese, QLocale::Taiwan)), QStringLiteral("0404"));
}
