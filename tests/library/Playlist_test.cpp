// SPDX-License-Identifier: MIT
// The playlist's bytes, read back by libxml2 (ASX) and by a real player
// (M3U), and the player started with it.
#include "library/Playlist.h"

#include "helpers/RecordingPlayer.h"
#include "library/LibraryFixture.h"
#include "library/LibrarySort.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

// Checks playlist writing on three levels: the exact bytes of ASX and M3U output, a round trip
// through a reader of each format, and the launch of a player with the written list. Read turns
// ASX bytes into a ReadBack, whose lists are compared with what went in, so escaping is judged by
// its decoded result. The M3U round trip runs mpv over short recordings made by sox. The
// PlaylistPlay fixture adds a device, a registry and a recording player, and its tests look at the
// result code, the file on disk and the arguments the player got.
struct ReadBack {
    // Stays false unless the bytes parse and the root is named Asx. Entries under another root are
    // still collected, so check this before relying on the lists.
    bool wellFormed = false;
    QStringList titles; ///< each Entry's title text, as the reader gives it
    // One item per Ref, empty where the attribute is missing. It lines up with titles by index as
    // long as each Entry holds one Title and one Ref.
    QStringList hrefs;
};

// libxml2 hands out its text as UTF-8 in unsigned chars, hence the cast; a null pointer gives an
// empty string.
QString Text(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// Walks from the root to each Entry and then to its children, matching names with their case. The
// list's own Title sits directly under the root and is therefore not collected.
ReadBack Read(const QByteArray& bytes)
{
    ReadBack back;
    // The bytes carry no XML declaration and no encoding is passed, so the parser takes them as
    // UTF-8. XML_PARSE_NONET keeps it off the network, and the unique_ptr frees the tree on each
    // way out.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr, XML_PARSE_NONET), xmlFreeDoc);
    // Recovery is not switched on, so a well-formedness error gives no document at all and the
    // caller gets the default ReadBack.
    if (!doc)
        return back;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    back.wellFormed = root && Text(root->name) == QLatin1String("Asx");
    for (const xmlNode* entry = root ? root->children : nullptr; entry; entry = entry->next) {
        if (entry->type != XML_ELEMENT_NODE || Text(entry->name) != QLatin1String("Entry"))
            continue;
        for (const xmlNode* child = entry->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            if (Text(child->name) == QLatin1String("Title")) {
                // The content comes with its references resolved, in a copy the caller owns; it
                // has to be converted before it is freed.
                xmlChar* content = xmlNodeGetContent(child);
                back.titles.append(Text(content));
                xmlFree(content);
            } else if (Text(child->name) == QLatin1String("Ref")) {
                // Also an owned copy, or null if the attribute is missing. The empty string
                // appended in that case keeps later hrefs at their index.
                xmlChar* href = xmlGetProp(child, reinterpret_cast<const xmlChar*>("href"));
                back.hrefs.append(href ? Text(href) : QString());
                xmlFree(href);
            }
        }
    }
    return back;
}

struct NameCase {
    // Becomes the test's suffix with other characters turned into underscores, so two cases must
    // still differ after that.
    const char* what;
    const char* fileName; ///< UTF-8
    // What TitleOf must make of fileName, also in UTF-8.
    const char* title;
};

class PlaylistNames : public ::testing::TestWithParam<NameCase> { };

} // namespace

TEST(Playlist, TwoEntriesGiveExactlyTheseBytes)
{
    const QByteArray bytes = Playlist::Text(PlaylistFormat::Asx,
        {{QStringLiteral("One"), QStringLiteral("/m/One.mp3")},
            {QStringLiteral("Two & Three"), QStringLiteral("/m/Two & Three.mp4")}});
    // Lines end in CR LF except the last, which has no line end. The blanks around the title text
    // belong to the format, and an ampersand is written as a numeric reference in the title and
    // the path alike.
    EXPECT_EQ(bytes,
        QByteArray("<Asx Version = \"3.0\">\r\n"
                   "<Title > Tobrin Playlist </Title>\r\n"
                   "<Param Name = \"encoding\" Value = \"UTF-8\" />\r\n"
                   "<Entry>\r\n"
                   "<Title > One </Title>\r\n"
                   "<Ref href = \"/m/One.mp3\" />\r\n"
                   "</Entry>\r\n"
                   "<Entry>\r\n"
                   "<Title > Two &#38; Three </Title>\r\n"
                   "<Ref href = \"/m/Two &#38; Three.mp4\" />\r\n"
                   "</Entry>\r\n"
                   "</Asx>"));
    // An empty list is still a complete document: header, encoding parameter and closing tag, with
    // no Entry between.
    EXPECT_EQ(Playlist::Text(PlaylistFormat::Asx, {}),
        QByteArray("<Asx Version = \"3.0\">\r\n<Title > Tobrin Playlist </Title>\r\n"
                   "<Param Name = \"encoding\" Value = \"UTF-8\" />\r\n</Asx>"));
}

// The second, plain entry shows that an awkward name does not damage what follows it.
TEST_P(PlaylistNames, ReadBackByAnXmlReaderTheNamesAreThoseOfTheFiles)
{
    const QString fileName = QString::fromUtf8(GetParam().fileName);
    const QString title = QString::fromUtf8(GetParam().title);
    // The last dot and what follows it are cut unless that dot comes first: a.b.mp3 gives a.b and
    // .a.mp3 gives .a, while .hidden stays whole.
    EXPECT_EQ(Playlist::TitleOf(fileName), title);
    const QString href = QStringLiteral("/media/") + fileName;
    const QByteArray bytes = Playlist::Text(
        PlaylistFormat::Asx, {{title, href}, {QStringLiteral("next"), QStringLiteral("/n.mp3")}});

    const ReadBack back = Read(bytes);
    ASSERT_TRUE(back.wellFormed) << bytes.constData();
    // The format adds one blank on each side, so the title " x " comes back with two on each side.
    EXPECT_EQ(
        back.titles, (QStringList {QLatin1Char(' ') + title + QLatin1Char(' '), QStringLiteral(" next ")}));
    // An XML reader turns a literal tab or line break in an attribute into a blank, so the case
    // with line breaks passes only if the writer puts references in their place.
    EXPECT_EQ(back.hrefs, (QStringList {href, QStringLiteral("/n.mp3")}));
    // UTF-8 once: the name's own bytes are in the file, not an encoding of them.
    const bool escaped = std::any_of(
        fileName.begin(), fileName.end(), [](QChar c) { return QStringLiteral("&<>\"\t\n\r").contains(c); });
    // A name with one of these characters may be spelled differently in the file, so the raw
    // search is left to the others. The apostrophe is not in the set and would not exempt a name
    // by itself.
    if (!escaped) {
        EXPECT_TRUE(bytes.contains(href.toUtf8()));
    }
}

// Besides the dot rules, the names hold format marks that must not be expanded and text that
// already looks like a reference, which must come back letter for letter and not decoded once too
// often.
INSTANTIATE_TEST_SUITE_P(EdgeNames, PlaylistNames,
    ::testing::Values(NameCase {"plain", "Show 12.mp3", "Show 12"}, NameCase {"two dots", "a.b.mp3", "a.b"},
        NameCase {"no extension", "README", "README"}, NameCase {"only a leading dot", ".hidden", ".hidden"},
        NameCase {"leading dot and more", ".a.mp3", ".a"}, NameCase {"trailing dot", "name.", "name"},
        NameCase {"format marks", "%s %d %1 %% %n.mp3", "%s %d %1 %% %n"},
        NameCase {"markup", "Q&A <live> \"x\" 'y'.mp3", "Q&A <live> \"x\" 'y'"},
        NameCase {"references already", "&amp; &#38; &lt.mp3", "&amp; &#38; &lt"},
        NameCase {"non-ASCII", "Ünïcødé 日本 🎧.mp3", "Ünïcødé 日本 🎧"},
        NameCase {"spaces at the edges", " x .mp3", " x "},
        NameCase {"line breaks and tabs", "a\tb\nc\rd.mp3", "a\tb\nc\rd"}),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores in a parameter name, so "two dots"
        // becomes two_dots. The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name = info.param.what;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(Playlist, ANameXmlCannotCarryIsLeftOutAndTheRestStays)
{
    int skipped = 0;
    // XML 1.0 cannot carry U+0001 even as a reference, and 0xD800 is half of a surrogate pair. The
    // third item has a good path and a bad title, which is enough to drop the whole entry: two
    // skipped, one kept.
    const QByteArray bytes = Playlist::Text(PlaylistFormat::Asx,
        {{QStringLiteral("bad\x01"), QStringLiteral("/bad\x01.mp3")},
            {QStringLiteral("ok"), QStringLiteral("/ok.mp3")},
            {QStringLiteral("lone") + QChar(0xD800), QStringLiteral("/l.mp3")}},
        &skipped);
    EXPECT_EQ(skipped, 2);
    const ReadBack back = Read(bytes);
    ASSERT_TRUE(back.wellFormed);
    EXPECT_EQ(back.hrefs, QStringList {QStringLiteral("/ok.mp3")});
}

TEST(PlaylistM3u, TwoEntriesGiveExactlyTheseBytes)
{
    const QByteArray bytes = Playlist::Text(PlaylistFormat::M3u,
        {{QStringLiteral("One, %s & <1>"), QStringLiteral("/m/One, %s & <1>.mp3")},
            {QStringLiteral("Ünï 🎧"), QStringLiteral("/m/#2 Ünï 🎧.ogg")}});
    // M3U lines end in LF, the last one too, and nothing is escaped; the comma in the first title
    // stays although a comma also precedes the title. The #2 does not make its line a comment,
    // since the line begins with a slash.
    EXPECT_EQ(bytes,
        QByteArray("#EXTM3U\n"
                   "#EXTINF:-1,One, %s & <1>\n"
                   "/m/One, %s & <1>.mp3\n"
                   "#EXTINF:-1,\xc3\x9cn\xc3\xaf \xf0\x9f\x8e\xa7\n"
                   "/m/#2 \xc3\x9cn\xc3\xaf \xf0\x9f\x8e\xa7.ogg\n"));
    EXPECT_EQ(Playlist::Text(PlaylistFormat::M3u, {}), QByteArray("#EXTM3U\n"));
}

TEST(PlaylistM3u, ANameThatWouldBreakItsLineIsLeftOutAndTheRestStays)
{
    int skipped = 0;
    // Four items go: a line feed in title and path, a carriage return in the title alone, a path
    // that is not absolute, and a lone surrogate. A tab does not end a line and is kept.
    const QByteArray bytes = Playlist::Text(PlaylistFormat::M3u,
        {{QStringLiteral("a\nb"), QStringLiteral("/a\nb.mp3")},
            {QStringLiteral("ok"), QStringLiteral("/ok.mp3")},
            {QStringLiteral("title\r"), QStringLiteral("/t.mp3")},
            {QStringLiteral("rel"), QStringLiteral("rel.mp3")},
            {QStringLiteral("lone") + QChar(0xD800), QStringLiteral("/l.mp3")},
            {QStringLiteral("tab\tkept"), QStringLiteral("/tab\tkept.mp3")}},
        &skipped);
    EXPECT_EQ(skipped, 4);
    EXPECT_EQ(bytes, QByteArray("#EXTM3U\n#EXTINF:-1,ok\n/ok.mp3\n#EXTINF:-1,tab\tkept\n/tab\tkept.mp3\n"));
}

// A real player reads the list: every entry, in order, found by its path.
TEST(PlaylistM3u, APlayerThatReadsPlaylistsPlaysEveryEntryInOrder)
{
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (mpv.isEmpty() || sox.isEmpty())
        GTEST_SKIP() << "mpv and sox are needed (scripts/install-deps.sh installs them)";
    // Declared before the QProcess and so destroyed after it: an mpv still running is killed
    // before its files are removed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The order 2, #1, 10 is neither alphabetical nor numerical, so a player or writer that sorted
    // the list would be noticed. The names also hold a comma, a leading #, shell characters and a
    // percent mark.
    const QStringList names {QStringLiteral("2 Zweite Folge, Ünï.ogg"), QStringLiteral("#1 & 'one' $(x).wav"),
        QStringLiteral("10 %s 日本.flac")};
    std::vector<PlaylistItem> items;
    QStringList paths;
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // Makes 0.1 s of a mono tone at 8000 samples per second, 800 samples, in the format the
        // suffix names. The arguments go as a list without a shell, so $(x) stays plain text.
        ASSERT_EQ(QProcess::execute(sox,
                      {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                          QStringLiteral("-c"), QStringLiteral("1"), path, QStringLiteral("synth"),
                          QStringLiteral("0.1"), QStringLiteral("sine"), QStringLiteral("440")}),
            0)
            << name.toStdString();
        items.push_back({Playlist::TitleOf(name), path});
        paths.append(path);
    }
    const QString list = dir.filePath(QStringLiteral("list.m3u"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Playlist::Text(PlaylistFormat::M3u, items));
    // Closing flushes the bytes; mpv could otherwise read a list that is still short.
    file.close();

    QProcess player;
    // Messages on either stream end up in the one text searched below.
    player.setProcessChannelMode(QProcess::MergedChannels);
    // The user's own settings are kept out, and the null outputs let mpv run without a screen or a
    // sound device.
    player.start(mpv,
        {QStringLiteral("--no-config"), QStringLiteral("--vo=null"), QStringLiteral("--ao=null"),
            QStringLiteral("--playlist=") + list});
    // False after two minutes, and also if mpv could not be started.
    ASSERT_TRUE(player.waitForFinished(120000));
    const QString out = QString::fromUtf8(player.readAll());
    EXPECT_EQ(player.exitCode(), 0) << out.toStdString();
    QStringList played;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        // The prefix is nine characters long, so mid(9) leaves the path.
        if (line.startsWith(QLatin1String("Playing: ")))
            played.append(line.mid(9));
    }
    EXPECT_EQ(played, paths) << out.toStdString();
    // mpv announces a file before it knows the format, so the list of played paths alone would not
    // show one it could not read.
    EXPECT_FALSE(out.contains(QLatin1String("Failed to recognize"))) << out.toStdString();
}

namespace {

class PlaylistPlay : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // The extra --list shows that fixed arguments are passed on, and the quotes around %1 keep
        // a path with blanks in one piece.
        ASSERT_TRUE(platform::ShellOpen::SetPlayerCommand(
            session.Registry(), player.Command(QStringLiteral("--list \"%1\""))));
    }
    // Gives empty bytes for a missing file as well as for an empty one, so tests that care about
    // the difference ask QFile::exists.
    QByteArray PlaylistBytes() const
    {
        QFile file(Host(platform::ShellOpen::PlaylistPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    RecordingPlayer player;
};

} // namespace

TEST_F(PlaylistPlay, TheLibrarysRowsReachThePlayerInRowOrderInTheFormatTheSettingChooses)
{
    Write(kCard + QStringLiteral("\\Show\\Q&A <live>.mp3"));
    Write(kDevice + QStringLiteral("\\Show\\b.ogg"));
    Write(kInternal + QStringLiteral("\\a.mp4"));
    library.RefreshLibrary();
    // Case does not count here: by character code, Q (81) would come last in descending order,
    // after b (98) and a (97).
    library.Sort(LibrarySortTitleDescending);
    std::vector<PlaylistItem> items;
    // Read after the sort, because Play writes the items in the order it is given them.
    for (const LibraryEntry* entry : library.FolderEntries(QString()))
        items.push_back(Playlist::ItemOf(*entry));
    const QStringList hrefs {Host(kCard + QStringLiteral("\\Show\\Q&A <live>.mp3")),
        Host(kDevice + QStringLiteral("\\Show\\b.ogg")), Host(kInternal + QStringLiteral("\\a.mp4"))};

    // M3U unless the setting says otherwise.
    ASSERT_EQ(Playlist::Play(session.Registry(), items, true), Playlist::Result::Started);
    ASSERT_TRUE(player.WaitForRun());
    const QString m3u = Host(QStringLiteral("\\Windows\\TobrinPlayer.m3u"));
    EXPECT_EQ(player.Arguments(), (QStringList {QStringLiteral("--list"), m3u}));
    // The list names the files by their host paths, which the player can open, and not by their
    // device paths.
    EXPECT_EQ(PlaylistBytes(),
        "#EXTM3U\n#EXTINF:-1,Q&A <live>\n" + hrefs[0].toUtf8() + "\n#EXTINF:-1,b\n" + hrefs[1].toUtf8()
            + "\n#EXTINF:-1,a\n" + hrefs[2].toUtf8() + "\n");

    // A recorder of its own, so the first run cannot satisfy the second wait. Its command has no
    // extra argument, and the list's path is expected alone.
    RecordingPlayer second;
    ASSERT_TRUE(platform::ShellOpen::SetPlayerCommand(session.Registry(), second.Command()));
    // Play looks the format up at each call, so the change holds for the next one and moves the
    // list to the .asx name too.
    session.Registry().SetString(platform::Hive::CurrentUser,
        QStringLiteral("Software\\norvale\\TobrinPlayer\\Settings"), Playlist::kFormatValue,
        QStringLiteral("ASX"));
    ASSERT_EQ(Playlist::Play(session.Registry(), items, true), Playlist::Result::Started);
    ASSERT_TRUE(second.WaitForRun());
    const QString asx = Host(QStringLiteral("\\Windows\\TobrinPlayer.asx"));
    EXPECT_EQ(second.Arguments(), QStringList {asx});
    QFile file(asx);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ReadBack back = Read(file.readAll());
    EXPECT_EQ(back.titles,
        (QStringList {QStringLiteral(" Q&A <live> "), QStringLiteral(" b "), QStringLiteral(" a ")}));
    EXPECT_EQ(back.hrefs, hrefs);
}

// The last argument of Play decides what happens to an earlier list when nothing can be played:
// false leaves it, true deletes it.
TEST_F(PlaylistPlay, NothingToPlayStartsNothingAndOnlyTheLibraryDeletesTheOldList)
{
    device.WriteFile(platform::ShellOpen::PlaylistPath(), "old");
    EXPECT_EQ(Playlist::Play(session.Registry(), {}, false), Playlist::Result::Nothing);
    EXPECT_EQ(PlaylistBytes(), QByteArray("old"));
    // The line feed makes the M3U writer drop the single item, which then counts the same as an
    // empty list and leaves the old file untouched.
    EXPECT_EQ(Playlist::Play(session.Registry(), {{QStringLiteral("x"), QStringLiteral("/x\n.mp3")}}, false),
        Playlist::Result::Nothing);
    EXPECT_EQ(PlaylistBytes(), QByteArray("old"));
    EXPECT_EQ(Playlist::Play(session.Registry(), {}, true), Playlist::Result::Nothing);
    EXPECT_FALSE(QFile::exists(Host(platform::ShellOpen::PlaylistPath())));
    EXPECT_FALSE(player.HasRun());
}

TEST_F(PlaylistPlay, AListThatCannotBeWrittenStartsNothing)
{
    // A folder in the file's place makes the open fail even for root, which permission bits would
    // not.
    device.MakeFolder(platform::ShellOpen::PlaylistPath());
    EXPECT_EQ(Playlist::Play(session.Registry(), {{QStringLiteral("x"), QStringLiteral("/x.mp3")}}, true),
        Playlist::Result::CannotWrite);
    // The message shows the device path and has a line break between the path and the rest.
    EXPECT_EQ(Playlist::CannotWriteText(Playlist::PathOf(Playlist::Format(session.Registry()))),
        QStringLiteral("Creating \\Windows\\TobrinPlayer.m3u\r\n failed."));
    EXPECT_FALSE(player.HasRun());
}

// The tests' desktop has no application for playlists (DesktopSandbox).
TEST_F(PlaylistPlay, WithoutAPlayerAndADesktopApplicationTheCallerIsTold)
{
    platform::Registry& registry = session.Registry();
    // An empty command counts as no player. Each extension's class is emptied, and the playlist
    // association below as well, so that none of them still supplies one.
    for (const QString& extension : platform::ShellOpen::PlayerExtensions(session.Registry()))
        ASSERT_TRUE(registry.SetString(platform::Hive::ClassesRoot,
            extension + QStringLiteral("file\\Shell\\Open\\Command"), QString(), QString()));
    ASSERT_TRUE(registry.SetString(platform::Hive::ClassesRoot,
        QStringLiteral("SystemFileAssociations\\playlist\\Shell\\Open\\Command"), QString(), QString()));
    EXPECT_EQ(Playlist::Play(session.Registry(), {{QStringLiteral("x"), QStringLiteral("/x.mp3")}}, true),
        Playlist::Result::NoPlayer);
    // The list is written before the launch is tried, so it is there even when no player was
    // found.
    EXPECT_TRUE(QFile::exists(Host(platform::ShellOpen::PlaylistPath())));
    EXPECT_FALSE(player.HasRun());
}
