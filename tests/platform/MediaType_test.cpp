// SPDX-License-Identifier: MIT
// What is audio or video: the registry's table first, then the system's MIME
// database by name, then by the file's content, then the type it was served with.
#include "platform/MediaType.h"

#include "helpers/TempDevice.h"
#include "helpers/TestSession.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

using platform::Hive;
using platform::MediaType;
using platform::Registry;

namespace {

// One row holds what KindOf gets to judge a file by, and the kind expected. A row leaves the
// content null or the served type empty when that source has nothing to say.
struct KindCase {
    const char* fileName;
    const char* content; ///< fixture of tests/data/media holding the file's bytes; none when not there yet
    const char* servedType; ///< the enclosure's announced type
    MediaKind kind;
};

// Each row runs with a device and a session of its own. Members are built in the order of
// declaration, so the device must stay above the session that uses it.
class MediaKindOfFile : public ::testing::TestWithParam<KindCase> {
protected:
    TempDevice device;
    TestSession session {device};
};

// The same set-up without a parameter, since TEST_F cannot be used with the value-parameterised
// fixture above.
class MediaKindTable : public ::testing::Test {
protected:
    TempDevice device;
    TestSession session {device};
};

// Classifying a MIME type needs only its text, so there is no device or registry here.
class MediaKindOfType : public ::testing::TestWithParam<std::pair<const char*, MediaKind>> { };

} // namespace

TEST_P(MediaKindOfFile, FollowsTheSystemsTypesAndNeverTakesAKnownOtherTypeForMedia)
{
    const KindCase& c = GetParam();
    // A null content gives a null path, which stands for a file that has not been downloaded. The
    // macro is a string literal joined to "/media/" at compile time, so it has to be defined as
    // one by the build.
    const QString host
        = c.content ? QStringLiteral(TEST_DATA_DIR "/media/") + QLatin1String(c.content) : QString();
    EXPECT_EQ(MediaType::KindOf(
                  session.Registry(), QString::fromUtf8(c.fileName), host, QLatin1String(c.servedType)),
        c.kind);
}

// "Show.xyz" with "Video/MP4; codecs=avc1" shows the last step: the extension is unknown and there
// is no file, so the announced type decides, with its case and parameters ignored, and gives
// video. Content ranks above that type: a script announced as "audio/mpeg" is Other. "Show.bin"
// with Ogg bytes is audio, so that extension does not end the search, whereas ".html" does.
INSTANTIATE_TEST_SUITE_P(Names, MediaKindOfFile,
    ::testing::Values(KindCase {"Show.mp3", nullptr, "", MediaKindAudio},
        KindCase {"Show.m4a", nullptr, "", MediaKindAudio},
        KindCase {"Book.m4b", nullptr, "", MediaKindAudio},
        KindCase {"Show.aac", nullptr, "", MediaKindAudio},
        KindCase {"Show.ogg", nullptr, "", MediaKindAudio},
        KindCase {"Show.oga", nullptr, "", MediaKindAudio},
        KindCase {"Show.opus", nullptr, "", MediaKindAudio},
        KindCase {"Show.flac", nullptr, "", MediaKindAudio},
        KindCase {"Show.wav", nullptr, "", MediaKindAudio},
        KindCase {"Clip.mp4", nullptr, "", MediaKindVideo},
        KindCase {"Clip.m4v", nullptr, "", MediaKindVideo},
        KindCase {"Clip.webm", nullptr, "", MediaKindVideo},
        KindCase {"Clip.mkv", nullptr, "", MediaKindVideo},
        KindCase {"Clip.mov", nullptr, "", MediaKindVideo},
        // Upper case, from the registry's table and from the database.
        KindCase {"SHOW.MP3", nullptr, "", MediaKindAudio},
        KindCase {"Show.OGG", nullptr, "", MediaKindAudio},
        KindCase {"Show.Opus", nullptr, "", MediaKindAudio},
        KindCase {"CLIP.WEBM", nullptr, "", MediaKindVideo},
        // The name decides over the type a server announced.
        KindCase {"Show.ogg", nullptr, "application/octet-stream", MediaKindAudio},
        KindCase {"Show.desktop", nullptr, "audio/mpeg", MediaKindOther},
        KindCase {"Show.sh", nullptr, "audio/mpeg", MediaKindOther},
        KindCase {"Show.html", nullptr, "audio/mpeg", MediaKindOther},
        KindCase {"Show.HTML", nullptr, "video/mp4", MediaKindOther},
        KindCase {"notes.txt", nullptr, "", MediaKindOther},
        KindCase {"Show.wmv", nullptr, "", MediaKindVideo}, KindCase {"a.b.mov", nullptr, "", MediaKindVideo},
        KindCase {"archive.", nullptr, "", MediaKindOther},
        // Playlists name other files: only the program's own is opened.
        KindCase {"list.m3u", nullptr, "audio/x-mpegurl", MediaKindOther},
        KindCase {"list.asx", nullptr, "", MediaKindOther},
        KindCase {"list.pls", nullptr, "", MediaKindOther},
        // Without a known extension the bytes tell.
        KindCase {"Show", "mp3_without_extension", "", MediaKindAudio},
        KindCase {"Show", "ogg_without_extension", "", MediaKindAudio},
        KindCase {"Show.bin", "ogg_without_extension", "", MediaKindAudio},
        KindCase {"Show", "script_without_extension", "audio/mpeg", MediaKindOther},
        KindCase {"Show", "page_without_extension", "audio/mpeg", MediaKindOther},
        // Before the download only the announced type is there to go by.
        KindCase {"Show", nullptr, "audio/mpeg", MediaKindAudio},
        KindCase {"Show.xyz", nullptr, "Video/MP4; codecs=avc1", MediaKindVideo},
        KindCase {"Show", nullptr, "", MediaKindOther},
        KindCase {"Show", nullptr, "text/html", MediaKindOther}));

TEST_F(MediaKindTable, TheRegistrysTableOverridesTheDatabaseBothWays)
{
    Registry& registry = session.Registry();
    // Fixes the starting point: without an entry of their own ".xyz" is unknown and ".flac" is
    // audio. Only then do the changed answers below prove that the table caused them.
    ASSERT_EQ(MediaType::KindOf(registry, QStringLiteral("Show.xyz")), MediaKindOther);
    ASSERT_EQ(MediaType::KindOf(registry, QStringLiteral("Show.flac")), MediaKindAudio);
    // The key is the extension with its dot, and the value is matched without case, as "Video" is
    // written here with a capital.
    registry.SetString(
        Hive::ClassesRoot, QStringLiteral(".xyz"), QStringLiteral("PerceivedType"), QStringLiteral("Video"));
    // An entry that names neither audio nor video is also final: the search does not go on to the
    // database, which would call the file audio.
    registry.SetString(Hive::ClassesRoot, QStringLiteral(".flac"), QStringLiteral("PerceivedType"),
        QStringLiteral("document"));
    // The entry was made for ".xyz" in lower case and is found for a name in upper case.
    EXPECT_EQ(MediaType::KindOf(registry, QStringLiteral("Show.XYZ")), MediaKindVideo);
    EXPECT_EQ(MediaType::KindOf(registry, QStringLiteral("Show.flac")), MediaKindOther);
    // A folder in the name is no part of the extension.
    EXPECT_EQ(MediaType::KindOf(registry, QStringLiteral("\\My Documents\\a.xyz\\Show")), MediaKindOther);
}

// Covers the step that judges an announced type by its text alone.
TEST_P(MediaKindOfType, TakesAudioAndVideoButNoPlaylist)
{
    EXPECT_EQ(MediaType::KindOfMimeType(QLatin1String(GetParam().first)), GetParam().second);
}

// " Audio/Ogg; codecs=opus" loses the space, the capitals and everything from the semicolon on,
// and "audio/ogg" remains. For other types the part before the slash is enough, so even an
// unregistered audio type counts, but "audio/" with nothing after the slash does not. The playlist
// types are Other in spite of their "audio/" prefix.
INSTANTIATE_TEST_SUITE_P(Types, MediaKindOfType,
    ::testing::Values(std::pair {"audio/mpeg", MediaKindAudio},
        std::pair {" Audio/Ogg; codecs=opus", MediaKindAudio},
        std::pair {"audio/x-never-registered", MediaKindAudio}, std::pair {"video/webm", MediaKindVideo},
        std::pair {"audio/x-mpegurl", MediaKindOther}, std::pair {"audio/mpegurl", MediaKindOther},
        std::pair {"audio/x-scpls", MediaKindOther}, std::pair {"application/ogg", MediaKindOther},
        std::pair {"audio/", MediaKindOther}, std::pair {"text/html", MediaKindOther},
        std::pair {"", MediaKindOther}));
