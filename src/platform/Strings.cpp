// SPDX-License-Identifier: MIT
#include "platform/Strings.h"

#include <QFile>
#include <QHash>
#include <QReadWriteLock>

namespace platform {

namespace {

// Keeps one process-wide table of numbered texts and menu translations behind a read-write lock.
// The built-in table is parsed on first need, and a language file is then laid over it entry by
// entry, so ids it lacks keep their earlier text. Parse takes no lock itself: its callers either
// fill local hashes or hold the write lock.
struct Table {
    QReadWriteLock lock;
    QHash<int, QString> strings;
    // Menu texts of the loaded language, by their English text.
    QHash<QString, QString> menuTexts;
    bool loaded = false;
};

Table& TheTable()
{
    static Table table;
    return table;
}

// A backslash consumes the character after it, so two backslashes followed by n give one backslash
// and an n, not a line break. An unknown escape loses its backslash; a lone backslash at the end
// of the text is kept.
QString Unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar n = text[++i];
            if (n == QLatin1Char('r'))
                out.append(QLatin1Char('\r'));
            else if (n == QLatin1Char('n'))
                out.append(QLatin1Char('\n'));
            else if (n == QLatin1Char('t'))
                out.append(QLatin1Char('\t'));
            else
                out.append(n);
        } else {
            out.append(c);
        }
    }
    return out;
}

// The built-in table carries a name column between id and text (the source of
// the StringId constants); language files have only id and text.
enum class Columns { IdText, IdNameText };

// False means only that the file could not be opened. Malformed lines are skipped one by one, and
// a repeated id keeps its last text.
bool Parse(const QString& hostPath, QHash<int, QString>& into, Columns columns,
    QHash<QString, QString>* menuTexts = nullptr)
{
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Drops lines with no tab and lines whose first column is empty.
        if (tab <= 0)
            continue;
        // Without menuTexts, a "menu" line falls through to the number check below and is skipped
        // there.
        if (menuTexts && line.left(tab) == QLatin1String("menu")) {
            // "menu<TAB>English<TAB>translation"
            const QStringView rest = line.mid(tab + 1);
            const qsizetype split = rest.indexOf(QLatin1Char('\t'));
            if (split > 0)
                menuTexts->insert(Unescape(rest.left(split)), Unescape(rest.mid(split + 1)));
            continue;
        }
        bool ok = false;
        const int id = line.left(tab).toInt(&ok);
        if (!ok)
            continue;
        QStringView text = line.mid(tab + 1);
        if (columns == Columns::IdNameText) {
            const qsizetype nameEnd = text.indexOf(QLatin1Char('\t'));
            if (nameEnd < 0)
                continue;
            text = text.mid(nameEnd + 1);
        }
        into.insert(id, Unescape(text));
    }
    return true;
}

// The flag is tested again under the write lock because another thread may have parsed the table
// between the two locks. The inner block must end first: QReadWriteLock cannot turn a held read
// lock into a write lock, and the thread would wait for itself.
void EnsureLoaded()
{
    Table& t = TheTable();
    {
        QReadLocker read(&t.lock);
        if (t.loaded)
            return;
    }
    QWriteLocker write(&t.lock);
    if (!t.loaded) {
        Parse(QStringLiteral(":/strings/strings.tsv"), t.strings, Columns::IdNameText);
        t.loaded = true;
    }
}

} // namespace

QString Strings::Get(int id)
{
    EnsureLoaded();
    QReadLocker read(&TheTable().lock);
    return TheTable().strings.value(id);
}

// Needs no EnsureLoaded, since the built-in table is parsed without menu texts and the fallback is
// the English text itself.
QString Strings::MenuText(const QString& english)
{
    QReadLocker read(&TheTable().lock);
    return TheTable().menuTexts.value(english, english);
}

QString Strings::LanguageId(const QLocale& locale)
{
    struct Entry {
        QLocale::Language language;
        QLocale::Territory territory; // AnyTerritory: the language's main one
        const char* id;
    };
    // The first match wins, so a language's territory rows must stand before its AnyTerritory row.
    // Portuguese in Brazil gives "0416"; in Portugal it passes that row and gives "0816".
    static const Entry entries[] = {
        {QLocale::Chinese, QLocale::Taiwan, "0404"},
        {QLocale::Chinese, QLocale::HongKong, "0c04"},
        {QLocale::Chinese, QLocale::AnyTerritory, "0804"},
        {QLocale::German, QLocale::AnyTerritory, "0407"},
        {QLocale::English, QLocale::UnitedKingdom, "0809"},
        {QLocale::English, QLocale::AnyTerritory, "0409"},
        {QLocale::Spanish, QLocale::AnyTerritory, "0c0a"},
        {QLocale::French, QLocale::AnyTerritory, "040c"},
        {QLocale::Italian, QLocale::AnyTerritory, "0410"},
        {QLocale::Japanese, QLocale::AnyTerritory, "0411"},
        {QLocale::Korean, QLocale::AnyTerritory, "0412"},
        {QLocale::Dutch, QLocale::AnyTerritory, "0413"},
        {QLocale::Portuguese, QLocale::Brazil, "0416"},
        {QLocale::Portuguese, QLocale::AnyTerritory, "0816"},
        {QLocale::Russian, QLocale::AnyTerritory, "0419"},
        {QLocale::Swedish, QLocale::AnyTerritory, "041d"},
        {QLocale::Polish, QLocale::AnyTerritory, "0415"},
        {QLocale::Turkish, QLocale::AnyTerritory, "041f"},
    };
    for (const Entry& e : entries) {
        if (e.language == locale.language()
            && (e.territory == QLocale::AnyTerritory || e.territory == locale.territory()))
            return QLatin1String(e.id);
    }
    return QStringLiteral("0409");
}

QString Strings::LanguageFileName(const QString& programPath, const QString& languageId)
{
    return programPath + QLatin1Char('.') + languageId + QStringLiteral(".mui");
}

bool Strings::LoadLanguageFile(const QString& hostPath)
{
    // The built-in table must be in place first. Otherwise the first Get would parse it later,
    // over the overrides.
    EnsureLoaded();
    // Parsing into local hashes keeps file reading outside the write lock and leaves the table
    // untouched on failure.
    QHash<int, QString> overrides;
    QHash<QString, QString> menuTexts;
    if (!Parse(hostPath, overrides, Columns::IdText, &menuTexts))
        return false;
    QWriteLocker write(&TheTable().lock);
    // Entries are merged, not swapped: texts of a previously loaded language stay unless this file
    // replaces them. ResetToBuiltIn in between clears them.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        TheTable().strings.insert(it.key(), it.value());
    for (auto it = menuTexts.cbegin(); it != menuTexts.cend(); ++it)
        TheTable().menuTexts.insert(it.key(), it.value());
    return true;
}

void Strings::ResetToBuiltIn()
{
    // One write lock spans clearing and parsing, so no reader sees the emptied table.
    QWriteLocker write(&TheTable().lock);
    TheTable().strings.clear();
    TheTable().menuTexts.clear();
    Parse(QStringLiteral(":/strings/strings.tsv"), TheTable().strings, Columns::IdNameText);
    TheTable().loaded = true;
}

} // namespace platform
