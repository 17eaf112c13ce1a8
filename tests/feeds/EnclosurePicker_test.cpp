// SPDX-License-Identifier: MIT
// Which media an episode gets, from the elements real feeds carry it in.
#include "feeds/EnclosurePicker.h"
#include "feeds/FeedFixture.h"

#include <gtest/gtest.h>

namespace {

// Runs one RSS item or Atom entry per case through the real parser and checks which single
// address, type and length come out as the episode's enclosure. A row holds only the item's
// children; the test body puts a title before them and wraps them in an RSS or Atom document as
// the atom flag says. The last test skips the parser and asks the audio-or-video question of
// Enclosure values made by hand.
struct EnclosureCase {
    const char* name;
    bool atom;
    const char* item; ///< an RSS item's or Atom entry's children
    const char* url;
    const char* type;
    // Zero in the rows whose chosen element states neither length nor fileSize.
    std::int32_t length;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EnclosureCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const EnclosureCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class ItemEnclosure : public ::testing::TestWithParam<EnclosureCase> { };
TEST_P(ItemEnclosure, IsTheEpisodesMedia)
{
    const EnclosureCase& c = GetParam();
    // The QByteArray on the left is what makes + join the texts; two plain char pointers cannot be
    // added.
    const QByteArray item = QByteArray("<title>T</title>") + c.item;
    const std::unique_ptr<Feed> feed = ParseFeedText(
        c.atom ? AtomDocument("<entry>" + item + "</entry>") : RssDocument("<item>" + item + "</item>"));
    ASSERT_NE(feed, nullptr);
    // Stops the test here, because items[0] below would be out of range for an empty list.
    ASSERT_EQ(feed->items.size(), 1u);
    const Enclosure& e = feed->items[0]->enclosure;
    // Qt compares a null and an empty QString as equal, so an expected "" covers both a missing
    // and an empty value.
    EXPECT_EQ(e.url, QString::fromUtf8(c.url));
    EXPECT_EQ(e.type, QString::fromUtf8(c.type));
    EXPECT_EQ(e.length, c.length);
}
// The two cover art rows differ only in order and expect the same audio, so position does not
// decide while one element is audio. Only when none is does the first win, as 1.pdf does over
// 2.jpg. The names become test names through the lambda at the end, so they must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ItemEnclosure,
    ::testing::Values(
        EnclosureCase {"AtomEnclosureLink", true,
            "<link rel=\"alternate\" href=\"http://e/a.html\"/>"
            "<link rel=\"enclosure\" href=\"http://e/a.m4a\" length=\"34749187\" type=\"audio/mp4\"/>",
            "http://e/a.m4a", "audio/mp4", 34749187},
        EnclosureCase {"AtomEnclosureRelAsRegistryAddress", true,
            "<link rel=\"http://www.iana.org/assignments/relation/enclosure\" href=\"http://e/b.mp3\"/>",
            "http://e/b.mp3", "", 0},
        EnclosureCase {"CoverArtAfterTheAudio", false,
            "<enclosure url=\"http://e/a.mp3\" type=\"audio/mpeg\" length=\"10\"/>"
            "<enclosure url=\"http://e/cover.jpg\" type=\"image/jpeg\" length=\"20\"/>",
            "http://e/a.mp3", "audio/mpeg", 10},
        EnclosureCase {"CoverArtBeforeTheAudio", false,
            "<enclosure url=\"http://e/cover.jpg\" type=\"image/jpeg\" length=\"20\"/>"
            "<enclosure url=\"http://e/a.mp3\" type=\"audio/mpeg\" length=\"10\"/>",
            "http://e/a.mp3", "audio/mpeg", 10},
        EnclosureCase {"AudioKnownByItsExtensionOnly", false,
            "<enclosure url=\"http://e/cover.jpg\" type=\"image/jpeg\"/>"
            "<enclosure url=\"http://e/a.MP3?x=1\" type=\"application/octet-stream\"/>",
            "http://e/a.MP3?x=1", "application/octet-stream", 0},
        EnclosureCase {"NoAudioTheFirstOne", false,
            "<enclosure url=\"http://e/1.pdf\" type=\"application/pdf\"/>"
            "<enclosure url=\"http://e/2.jpg\" type=\"image/jpeg\"/>",
            "http://e/1.pdf", "application/pdf", 0},
        EnclosureCase {"AnEnclosureWithoutUrlIsNone", false,
            "<enclosure type=\"audio/mpeg\" length=\"5\"/><enclosure url=\"http://e/a.ogg\"/>",
            "http://e/a.ogg", "", 0},
        EnclosureCase {"BlanksAroundTheUrl", false,
            "<enclosure url=\"\n  https://cdn.example.com/a/0.mp3  \" type=\" audio/mpeg \"/>",
            "https://cdn.example.com/a/0.mp3", "audio/mpeg", 0},
        EnclosureCase {"MediaContentAlone", false,
            "<media:content url=\"http://e/v.mp4\" type=\"video/mp4\" fileSize=\"99\"/>", "http://e/v.mp4",
            "video/mp4", 99},
        EnclosureCase {"MediaContentInAGroupByMedium", false,
            "<media:group><media:content url=\"http://e/t.jpg\" medium=\"image\"/>"
            "<media:content url=\"http://e/v\" medium=\"video\"/></media:group>",
            "http://e/v", "", 0},
        EnclosureCase {"MediaContentInAnAtomEntry", true,
            "<media:group><media:content url=\"http://e/a.m4a\" type=\"audio/mp4\"/></media:group>",
            "http://e/a.m4a", "audio/mp4", 0},
        EnclosureCase {"EnclosureBeatsMediaContent", false,
            "<media:content url=\"http://e/other.mp3\" type=\"audio/mpeg\"/>"
            "<enclosure url=\"http://e/a.mp3\" type=\"audio/mpeg\"/>",
            "http://e/a.mp3", "audio/mpeg", 0},
        // A cover image as the enclosure and the episode in media:content.
        EnclosureCase {"AudioMediaContentBeatsAnImageEnclosure", false,
            "<enclosure url=\"http://e/cover.jpg\" type=\"image/jpeg\"/>"
            "<media:content url=\"http://e/a.mp3\" type=\"audio/mpeg\"/>",
            "http://e/a.mp3", "audio/mpeg", 0},
        EnclosureCase {"AtomLinkEnclosureInAnRssItem", false,
            "<atom:link rel=\"enclosure\" href=\"http://e/a.mp3\" type=\"audio/mpeg\" length=\"7\"/>",
            "http://e/a.mp3", "audio/mpeg", 7}),
    [](const ::testing::TestParamInfo<EnclosureCase>& info) { return std::string(info.param.name); });

TEST(EnclosurePicker, TellsAudioAndVideoByTypeThenExtension)
{
    // Length is fixed at 0, so the answers below rest on address and type alone.
    const auto media = [](const char* url, const char* type) {
        return EnclosurePicker::IsAudioOrVideo(
            Enclosure {QString::fromUtf8(url), QString::fromUtf8(type), 0});
    };
    // The address has no extension, so the type alone must give the answer, and its upper-case
    // letters must not matter.
    EXPECT_TRUE(media("http://e/x", "Audio/MPEG"));
    EXPECT_TRUE(media("http://e/x", "video/mp4"));
    // With no type the extension counts, and it ends before the fragment: x.opus#t=1 is read as
    // .opus.
    EXPECT_TRUE(media("http://e/x.opus#t=1", ""));
    EXPECT_FALSE(media("http://e/x.mp3", "image/jpeg")); // a stated type decides
    // The slash at the end leaves the last path segment empty, so there is no extension to go by.
    EXPECT_FALSE(media("http://e/x.mp3/", ""));
    // The dot belongs to the host; the last path segment is x, which has no extension.
    EXPECT_FALSE(media("http://e.mp3/x", ""));
    EXPECT_FALSE(media("http://e/x", ""));
}
