// SPDX-License-Identifier: MIT
#include "episodes/EpisodeFiles.h"

#include "feeds/Feed.h"
#include "helpers/RecordingPlayer.h"
#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "settings/CSettings.h"
#include "subscriptions/ChannelFileName.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cctype>

namespace {

// Fills in just what a feed supplies. mediaKind, localFileName and downloaded keep their defaults,
// so a test that reads the first two has to call ClassifyEpisode on the item first.
FeedItem Item(const QString& title, const QString& url, const QString& type, std::int32_t length = 0)
{
    FeedItem item;
    item.title = title;
    item.enclosure.url = url;
    item.enclosure.type = type;
    item.enclosure.length = length;
    return item;
}

// One row of the table. `what` becomes the end of the test's name, so it must stay unique even
// after spaces have turned into underscores.
struct ClassifyCase {
    const char* what;
    const char* title;
    const char* url;
    const char* type;
    // 0 is no media, 1 audio and 2 video. Each row with kind 0 also expects an empty fileName,
    // because an item without media gets no local name.
    int kind;
    const char* fileName;
};

class Classify : public ::testing::TestWithParam<ClassifyCase> { };

} // namespace

// Runs once per row. The title supplies the stem of the name, the address its extension, and the
// announced type matters only when the extension does not settle the kind.
TEST_P(Classify, KindAndMediaFileNameComeFromTypeTitleAndTheLastPathSegment)
{
    const ClassifyCase& c = GetParam();
    FeedItem item = Item(QString::fromUtf8(c.title), QString::fromUtf8(c.url), QString::fromUtf8(c.type));
    ClassifyEpisode(item);
    EXPECT_EQ(item.mediaKind, c.kind);
    EXPECT_EQ(item.localFileName, QString::fromUtf8(c.fileName));
    // The item is not marked as downloaded here, so these are the pictures for that state: 0
    // without media, 5 for audio, 9 for video.
    EXPECT_EQ(EpisodePicture(item), c.kind == 0 ? 0 : c.kind == 1 ? 5 : 9);
    // Whatever the feed says, the name is one plain name inside the channel's folder.
    EXPECT_FALSE(
        item.localFileName.contains(QLatin1Char('/')) || item.localFileName.contains(QLatin1Char('\\')));
    // Two dots contain no separator and would pass the check above, yet as a path they mean the
    // parent folder.
    EXPECT_NE(item.localFileName, QStringLiteral(".."));
}

// Query and fragment are cut off before the extension is read, so v.mp4?x=1.y#z.w gives V.mp4 and
// not an ending in .w. Percent escapes are decoded before the extension is judged: x.m%34a becomes
// m4a and is accepted, while x.mp3%2F would carry a slash and is refused. The dot has to be in the
// last segment, so a.b/c has no extension. In the title a colon, slash or double quote becomes an
// underscore, but the case of the extension is kept, as in A.MP3.
INSTANTIATE_TEST_SUITE_P(Table, Classify,
    ::testing::Values(ClassifyCase {"audio", "Show 12: Intro", "http://h.example/media/s12.mp3", "audio/mpeg",
                          1, "Show 12_ Intro.mp3"},
        ClassifyCase {"capitals", "A", "http://h.example/A.MP3", "Audio/MPEG", 1, "A.MP3"},
        ClassifyCase {"video", "V", "http://h.example/v.mp4?x=1.y#z.w", "video/mp4", 2, "V.mp4"},
        ClassifyCase {"image", "I", "http://h.example/i.jpg", "image/jpeg", 0, ""},
        ClassifyCase {"no dot", "N", "http://h.example/media/s12", "audio/mpeg", 0, ""},
        ClassifyCase {"no address", "E", "", "audio/mpeg", 0, ""},
        ClassifyCase {"dot only before", "D", "http://h.example/a.b/c", "audio/mpeg", 0, ""},
        ClassifyCase {"dot segments", "D", "http://h.example/a.b/../../x", "audio/mpeg", 0, ""},
        ClassifyCase {"encoded slashes", "D", "http://h.example/x.mp3/..%2F..%2Fetc", "audio/mpeg", 0, ""},
        ClassifyCase {
            "encoded separator in extension", "D", "http://h.example/x.mp3%2F", "audio/mpeg", 0, ""},
        ClassifyCase {"encoded backslash", "D", "http://h.example/x.m%5C..%5Cp3", "audio/mpeg", 0, ""},
        ClassifyCase {"encoded letters", "D", "http://h.example/x.m%34a", "audio/mp4", 1, "D.m4a"},
        ClassifyCase {"trailing dot", "D", "http://h.example/x.", "audio/mpeg", 0, ""},
        ClassifyCase {"long extension", "D", "http://h.example/x.abcdefghi", "audio/mpeg", 0, ""},
        ClassifyCase {"control character", "D", "http://h.example/x.mp%0a3", "audio/mpeg", 0, ""},
        ClassifyCase {"partial extension", "D", "http://h.example/x.QDL", "audio/mpeg", 0, ""},
        ClassifyCase {"climbing title", "../../etc/passwd", "http://h.example/x.mp3", "audio/mpeg", 1,
            ".._.._etc_passwd.mp3"},
        ClassifyCase {"dots title", "..", "http://h.example/x.mp3", "audio/mpeg", 1, "__.mp3"},
        ClassifyCase {"shell title", "It's \"$(rm -rf ~)\" `id`", "http://h.example/x.ogg", "audio/ogg", 1,
            "It's _$(rm -rf ~)_ `id`.ogg"},
        // The name decides as it will once the file is there; the type only
        // for a name the system does not know.
        ClassifyCase {"script served as audio", "S", "http://h.example/run.sh", "audio/mpeg", 0, ""},
        ClassifyCase {"page served as audio", "S", "http://h.example/p.html", "audio/mpeg", 0, ""},
        ClassifyCase {
            "ogg served as bytes", "S", "http://h.example/e.ogg", "application/octet-stream", 1, "S.ogg"},
        ClassifyCase {"opus without a type", "S", "http://h.example/e.opus", "", 1, "S.opus"},
        ClassifyCase {"webm", "S", "http://h.example/e.WEBM", "video/webm", 2, "S.WEBM"},
        ClassifyCase {
            "unknown name served as audio", "S", "http://h.example/e.xyz", "audio/mpeg", 1, "S.xyz"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "no dot"
        // becomes no_dot. The cast in the loop is needed because std::isalnum is undefined for
        // negative char values.
        std::string name = info.param.what;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(EpisodeRowText, ShowsTheAnnouncedSizeOnlyForEpisodesWithMedia)
{
    FeedItem audio = Item(QStringLiteral("Show 12: Intro"), QStringLiteral("http://h.example/s12.mp3"),
        QStringLiteral("audio/mpeg"), 12345678);
    // Sizes count in decimal units and are rounded to two places: 12345678 / 1000000 = 12.345678,
    // shown as 12.35.
    EXPECT_EQ(EpisodeRowText(audio), QStringLiteral("Show 12: Intro(12.35 MB)"));
    audio.downloaded = true;
    EXPECT_EQ(EpisodePicture(audio), EpisodePictureAudioDownloaded);
    // The length of 500 must not show up, since a text/html page is not media.
    FeedItem page = Item(
        QStringLiteral("Notes"), QStringLiteral("http://h.example/n.html"), QStringLiteral("text/html"), 500);
    EXPECT_EQ(EpisodeRowText(page), QStringLiteral("Notes"));
    // A feed may announce a negative length; it is shown as zero instead of a minus size.
    FeedItem unknown = Item(
        QStringLiteral("U"), QStringLiteral("http://h.example/u.mp3"), QStringLiteral("audio/mpeg"), -5);
    EXPECT_EQ(EpisodeRowText(unknown), QStringLiteral("U(0B)"));
}

class EpisodeFilesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with settings
    // that failed to load.
    void SetUp() override { ASSERT_TRUE(session.Settings().Load()); }

    TempDevice device;
    // Built from device, so device has to be declared first: members are constructed in order of
    // declaration and destroyed in reverse.
    TestSession session {device};
    const QString show = QStringLiteral("Show");
    const QString file = QStringLiteral("ep.mp3");
};

TEST_F(EpisodeFilesTest, FindEpisodeFileLooksAtMyDeviceThenTheCardThenMyStorage)
{
    const QString onDevice = QStringLiteral("\\My Documents\\Podcasts\\Show\\ep.mp3");
    const QString onCard = QStringLiteral("\\Storage Card\\Podcasts\\Show\\ep.mp3");
    const QString onInternal = QStringLiteral("\\My Storage\\Podcasts\\Show\\ep.mp3");
    EXPECT_EQ(FindEpisodeFile(session.Settings(), show, file, true), QString());

    // Files are added from the last place searched to the first, so each new one must win over
    // those already there. Adding them the other way round would prove nothing about the order.
    device.WriteFile(onInternal, "i");
    EXPECT_EQ(FindEpisodeFile(session.Settings(), show, file, true), onInternal);
    EXPECT_EQ(FindEpisodeFile(session.Settings(), show, file, false), QString()); // My Device alone
    device.WriteFile(onCard, "c");
    EXPECT_EQ(FindEpisodeFile(session.Settings(), show, file, true), onCard);
    device.WriteFile(onDevice, "d");
    EXPECT_EQ(FindEpisodeFile(session.Settings(), show, file, false), onDevice);
    EXPECT_EQ(FindEpisodeFile(session.Settings(), show, file, true), onDevice);

    // A folder of that name is no file; a storage that is gone is skipped.
    device.RemoveFolder(QStringLiteral("\\My Documents\\Podcasts\\Show"));
    // The folder takes the exact path the file had, which is why its parent was removed first. The
    // search must pass over it and, with the card gone too, go on to My Storage.
    device.MakeFolder(onDevice);
    device.RemoveFolder(QStringLiteral("\\Storage Card"));
    EXPECT_EQ(FindEpisodeFile(session.Settings(), show, file, true), onInternal);
    // True while at least one storage besides My Device exists: here My Storage is left, and after
    // the next removal none is.
    EXPECT_TRUE(SearchAllStorages(session.Registry()));
    device.RemoveFolder(QStringLiteral("\\My Storage"));
    EXPECT_FALSE(SearchAllStorages(session.Registry()));
    EXPECT_EQ(FindEpisodeFile(session.Settings(), show, file, true), QString());
}

TEST_F(EpisodeFilesTest, FindEpisodeFileNeverLeavesTheChannelFolder)
{
    // Bait outside the channel folder: a lookup that climbed out would find one of these files and
    // return a path that is not empty.
    device.WriteFile(QStringLiteral("\\My Documents\\Podcasts\\ep.mp3"), "x");
    device.WriteFile(QStringLiteral("\\My Documents\\secret.mp3"), "x");
    // An empty name, a single dot and a\.. all lead back to Podcasts itself, where ep.mp3 lies.
    // Both kinds of separator are tried.
    for (const char* channel : {"", ".", "..", "a\\..", "a/.."})
        EXPECT_EQ(FindEpisodeFile(session.Settings(), QString::fromUtf8(channel), file, true), QString())
            << channel;
    // From Podcasts\Show, two steps up reach secret.mp3 and one step up reaches ep.mp3.
    for (const char* name : {"", "..\\..\\secret.mp3", "../ep.mp3"})
        EXPECT_EQ(FindEpisodeFile(session.Settings(), QStringLiteral("Show"), QString::fromUtf8(name), true),
            QString())
            << name;
}

TEST_F(EpisodeFilesTest, PlayHandsTheFoundFileToThePlayerAsOneArgument)
{
    RecordingPlayer player;
    // The player is called with a fixed option and then the path in place of %1, so the recorded
    // list shows where one argument ends and the next begins.
    ASSERT_TRUE(platform::ShellOpen::SetPlayerCommand(
        session.Registry(), player.Command(QStringLiteral("--one \"%1\""))));
    const QString channel = ChannelFileName(QStringLiteral("It's \"Live\" $(touch pwned)"));
    FeedItem item = Item(QStringLiteral("Ep \"1\": it's $(touch pwned) `id`  two  spaces"),
        QStringLiteral("http://h.example/e.mp3"), QStringLiteral("audio/mpeg"));
    ClassifyEpisode(item);

    // Nothing has been written yet, so the item must stay unmarked and the player must not start.
    EXPECT_EQ(PlayEpisode(session.Settings(), channel, item), PlayOutcome::NotFound);
    EXPECT_FALSE(item.downloaded);
    EXPECT_FALSE(player.HasRun());

    // The two-value form of arg fills both places in one pass, so a percent sign inside the
    // channel name cannot be taken for a placeholder.
    const QString path = QStringLiteral("\\Storage Card\\Podcasts\\%1\\%2").arg(channel, item.localFileName);
    device.WriteFile(path, "audio");
    QString found;
    ASSERT_EQ(PlayEpisode(session.Settings(), channel, item, &found), PlayOutcome::Started);
    EXPECT_EQ(found, path);
    EXPECT_TRUE(item.downloaded);
    // The player is a separate process, so its arguments can be compared only once it has run.
    ASSERT_TRUE(player.WaitForRun());
    // Exactly two entries: a shell or a split at spaces would have broken the path into more or
    // changed its quotes. Host turns the device path into the one the player sees.
    EXPECT_EQ(player.Arguments(), (QStringList {QStringLiteral("--one"), device.Host(path)}));
    // Had a shell run the $(touch pwned) part, the file would appear in the working directory, so
    // both likely folders are checked.
    EXPECT_FALSE(QFileInfo::exists(player.Folder() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));
}

TEST_F(EpisodeFilesTest, PlayRefusesAFileThatIsNeitherAudioNorVideo)
{
    RecordingPlayer player;
    ASSERT_TRUE(platform::ShellOpen::SetPlayerCommand(session.Registry(), player.Command()));
    // A hostile feed calls a desktop entry audio: it is no media, so it is
    // neither downloaded nor, when its file is there anyway, opened.
    FeedItem item = Item(
        QStringLiteral("Run"), QStringLiteral("http://h.example/x.desktop"), QStringLiteral("audio/mpeg"));
    ClassifyEpisode(item);
    EXPECT_EQ(item.mediaKind, 0);
    EXPECT_TRUE(item.localFileName.isEmpty());
    // Named as title plus extension would give, so the refusal below cannot be put down to a
    // missing file.
    device.WriteFile(QStringLiteral("\\My Documents\\Podcasts\\Show\\Run.desktop"), "[Desktop Entry]\n");
    EXPECT_EQ(PlayEpisode(session.Settings(), QStringLiteral("Show"), item), PlayOutcome::NoMedia);
    // A file whose bytes are a script is refused at the player's door even
    // when the feed's name for it was unknown and its type audio.
    FeedItem unknown
        = Item(QStringLiteral("Odd"), QStringLiteral("http://h.example/x.xyz"), QStringLiteral("audio/mpeg"));
    device.WriteFile(QStringLiteral("\\My Documents\\Podcasts\\Show\\Odd.xyz"), "#!/bin/sh\necho x\n");
    // The item was not classified beforehand, and the answer is Refused, not NotFound: PlayEpisode
    // works out Odd.xyz itself, finds the file and then turns it down for its content.
    EXPECT_EQ(PlayEpisode(session.Settings(), QStringLiteral("Show"), unknown), PlayOutcome::Refused);
    // The address has no dot in its last segment, so there is no extension and no media, despite
    // the audio type.
    FeedItem page
        = Item(QStringLiteral("P"), QStringLiteral("http://h.example/p"), QStringLiteral("audio/mpeg"));
    EXPECT_EQ(PlayEpisode(session.Settings(), QStringLiteral("Show"), page), PlayOutcome::NoMedia);
    // Checked once at the end, this covers all three calls above.
    EXPECT_FALSE(player.HasRun());
}
