// SPDX-License-Identifier: MIT
#include "platform/Strings.h"
#include "ui/MenuResource.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using platform::Strings;

namespace {

// Walks the menu tree depth first. An item with a blank text is left out but its children are
// still visited, and a missing "items" gives an empty array, which ends the recursion. The set
// merges texts that several menus share.
void CollectTexts(const QJsonArray& items, QSet<QString>& into)
{
    for (const QJsonValue& value : items) {
        const QJsonObject o = value.toObject();
        const QString text = o.value(QStringLiteral("text")).toString();
        if (!text.trimmed().isEmpty())
            into.insert(text);
        CollectTexts(o.value(QStringLiteral("items")).toArray(), into);
    }
}

} // namespace

TEST(MenuTranslation, EveryMenuTextHasAGermanText)
{
    QSet<QString> texts;
    const QStringList menus = QDir(QStringLiteral(":/menus")).entryList({QStringLiteral("*.json")});
    // Without this check, and the one on the number of texts, an empty resource folder or a
    // changed JSON key would leave nothing to compare and the test would pass.
    ASSERT_FALSE(menus.isEmpty());
    for (const QString& name : menus) {
        QFile file(QStringLiteral(":/menus/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        CollectTexts(
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("items")).toArray(), texts);
    }
    ASSERT_GT(texts.size(), 20);

    QSet<QString> german;
    QFile file(QStringLiteral(":/translations/de.tsv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // A usable line has three fields split by tabs, such as menu, Exit, Beenden, and adds
        // "Exit" to the set. A line with a blank translation is skipped, so its text is reported
        // as missing.
        if (fields.size() == 3 && fields[0] == QLatin1String("menu") && !fields[2].trimmed().isEmpty())
            german.insert(fields[1]);
    }
    for (const QString& text : texts)
        EXPECT_TRUE(german.contains(text)) << "no German text for the menu text " << qPrintable(text);
}

TEST(MenuTranslation, MenusLoadInTheLanguageOfTheTable)
{
    Strings::ResetToBuiltIn();
    ASSERT_TRUE(Strings::LoadLanguageFile(QStringLiteral(":/translations/de.tsv")));
    const std::optional<ui::MenuItem> frame = ui::MenuResource::Load(128);
    // The string table is shared by the whole process. It is reset before the assertions because a
    // failing ASSERT returns at once and would leave German in place for later tests.
    Strings::ResetToBuiltIn();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->items.size(), 2);
    EXPECT_EQ(frame->items[0].text, QStringLiteral("Beenden"));
    EXPECT_EQ(frame->items[1].text, QStringLiteral("Menü"));
    // value(0) gives a default item if the submenu is empty, so the comparison fails instead of
    // reading out of range.
    EXPECT_EQ(frame->items[1].items.value(0).text, QStringLiteral("Optionen"));
    // Commands do not change with the language.
    EXPECT_EQ(frame->items[0].command, 57665);

    // Loading the same menu after the reset gives English, while the earlier frame has kept its
    // German texts.
    const std::optional<ui::MenuItem> english = ui::MenuResource::Load(128);
    ASSERT_TRUE(english);
    EXPECT_EQ(english->items[0].text, QStringLiteral("Exit"));
}
