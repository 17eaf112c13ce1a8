// SPDX-License-Identifier: MIT
// The OPML files of other projects, read by our rules. Where a project's own
// tests assert something our rules also give, it is checked here.
#include "helpers/TempDevice.h"
#include "subscriptions/OpmlReader.h"
#include "subscriptions/OpmlWriter.h"
#include "subscriptions/PeerFiles.h"
#include "subscriptions/TreeText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The defaults let a row name only what it asserts. Designated initialisers must follow the order
// of the members, so moving a member means reordering the rows.
struct PeerCase {
    const char* file;
    // When false the file must give no tree, and the test ends there without looking at the other
    // members.
    bool tree = true;
    // Unset and empty differ: head-empty_tags.xml sets "" and so demands an empty title, while an
    // unset one is not looked at.
    std::optional<const char*> title = std::nullopt; ///< unset: the project asserts nothing
    std::optional<const char*> ownerName = std::nullopt;
    std::optional<const char*> ownerEmail = std::nullopt;
    /// Channels at any depth, depth first: "folder/.../title|xmlUrl", or only
    /// "|xmlUrl" where the project names folders differently.
    std::vector<const char*> channels = {};
    /// For outlines that are lists, not feeds: the first entry's "title|url".
    const char* firstList = nullptr;
};

// Names the row by its file in GoogleTest's output instead of dumping the bytes of the struct.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.file; }

// Walks the tree depth first and adds one line per channel, in document order. Folders add no line
// and show only in the path: a feed two folders down gives "grouping1/grouping2/feedname|" and its
// address. Without paths only "|" and the address remain.
void Collect(const std::vector<std::unique_ptr<ChannelEntry>>& entries, const QString& path, bool withPath,
    std::vector<std::string>& out)
{
    for (const auto& e : entries) {
        // A slash inside a title is not escaped, so it looks like one more level in the expected
        // string.
        const QString here = path.isEmpty() ? e->title : path + QLatin1Char('/') + e->title;
        if (e->kind == EntryKindChannel)
            out.push_back(((withPath ? here : QString()) + QLatin1Char('|') + e->xmlUrl).toStdString());
        // Descends into every entry whatever its kind, so channels below another channel are found
        // too.
        Collect(e->children, here, withPath, out);
    }
}

class PeerOpml : public testing::TestWithParam<PeerCase> { };

// Checks only what a row states, apart from the channels, which are always compared.
TEST_P(PeerOpml, AgreesWithTheProjectsOwnExpectations)
{
    const PeerCase& c = GetParam();
    const auto tree = OpmlReader::ReadHostFile(PeerDataDir() + QLatin1Char('/') + QLatin1String(c.file));
    // Fatal in both directions: a tree where none is expected ends the test just as a missing one
    // does.
    ASSERT_EQ(bool(tree), c.tree);
    if (!tree)
        return;
    // Tests whether the optional is set, not whether its text is empty, so an expected "" is still
    // compared.
    if (c.title) {
        EXPECT_EQ(tree->title, QString::fromUtf8(*c.title));
    }
    if (c.ownerName) {
        EXPECT_EQ(tree->ownerName, QString::fromUtf8(*c.ownerName));
    }
    if (c.ownerEmail) {
        EXPECT_EQ(tree->ownerEmail, QString::fromUtf8(*c.ownerEmail));
    }

    // The first expected line decides for the whole row, so a row must not mix lines with and
    // without a path. The empty check comes first because front() needs an element; for an empty
    // list either form will do.
    const bool withPath = c.channels.empty() || c.channels.front()[0] != '|';
    std::vector<std::string> channels;
    Collect(tree->entries, QString(), withPath, channels);
    // The expected pointers are turned into strings so that texts are compared and not addresses.
    // A row without channels therefore demands that the file has none, also where it only names a
    // title or an owner.
    EXPECT_EQ(channels, std::vector<std::string>(c.channels.begin(), c.channels.end()));
    if (c.firstList) {
        // Needed before front() is used.
        ASSERT_FALSE(tree->entries.empty());
        const ChannelEntry& list = *tree->entries.front();
        // An outline that points to another list has a url but no xmlUrl, and such an entry is
        // read as a folder, not as a channel.
        EXPECT_EQ(list.kind, EntryKindFolder);
        EXPECT_EQ((list.title + QLatin1Char('|') + list.url).toStdString(), c.firstList);
    }
}

// The entry many of the listparser files share. Its neighbour differs only in the domain, so check
// which of the two a file really holds before using one for a new row.
const char* const kFeed = "feedname|http://domain/feed";
const char* const kFeedCom = "feedname|http://domain.com/feed";

// Paths are relative to the peer data folder. The rows get numbers as names, so the file printed
// by PrintTo is the way to find one that fails.
INSTANTIATE_TEST_SUITE_P(Files, PeerOpml,
    testing::Values(
        // newsboat: the feeds it imports (it names folders after their text,
        // we after their title) and the missing opml element.
        PeerCase {.file = "newsboat/test/data/example.opml",
            .title = "Example OPML file for Newsboat tests",
            .channels = {"|https://example.com/feed.xml", "|https://example.com/mirrors/distrowatch.rss",
                "|https://example.com/feed.atom", "|https://example.com/feed.rss09",
                "|https://blogs.example.com/~john/posts.rss", "|https://blogs.example.com/~mike/.rss",
                "|https://fred.example.com/writing/index.php?type=rss"}},
        PeerCase {.file = "newsboat/test/data/filtered.opml",
            .channels = {"misc/example.com website (Atom feed)|https://example.com/another_feed.atom",
                "Firehose|https://example.com/firehose"}},
        PeerCase {.file = "opml/newsboat/test/data/example2.opml",
            .channels = {"To rule them all|https://one.example.com/file.xml",
                "Another file|https://to.example.com/elves/tidings.rss",
                "Rant boards/humans/Really?|https://third.example.com/~of/internet.rss",
                "Rant boards/and another|https://four.example.com/~john/posts.rss",
                "another title|https://example.com/five.atom",
                "eloquent/freddie rite about fings|https://freddie.example.com/ritin/index.pl?format=rss",
                "an outdated feed|https://example.com/feed2.rss09"}},
        PeerCase {.file = "newsboat/test/data/opml-element-missing.opml", .tree = false},
        PeerCase {.file = "opml/listparser/tests/files/unknown-namespace.xml", .tree = false},
        // listparser: head fields, trimmed; outline titles from text; feeds
        // by xmlUrl in any capitalisation; groupings as folders.
        PeerCase {.file = "opml/listparser/feeds.opml",
            .title = "listparser project feeds",
            .ownerName = "Kurt McKee",
            .ownerEmail = "contactme@kurtmckee.org",
            .channels = {"listparser blog|https://kurtmckee.org/tag/listparser/feed",
                "listparser changelog|https://github.com/kurtmckee/listparser/commits/main.atom"}},
        PeerCase {.file = "opml/listparser/tests/files/opml/head_title.xml", .title = "listtitle"},
        PeerCase {.file = "opml/listparser/tests/files/opml/head_title-whitespace.xml", .title = "listtitle"},
        PeerCase {.file = "opml/listparser/tests/files/opml/head_ownerName.xml", .ownerName = "authorname"},
        PeerCase {.file = "opml/listparser/tests/files/opml/head_ownerName-whitespace.xml",
            .ownerName = "authorname"},
        PeerCase {.file = "opml/listparser/tests/files/opml/head_ownerEmail.xml",
            .ownerEmail = "ownerEmail@example.com"},
        PeerCase {.file = "opml/listparser/tests/files/opml/head_ownerEmail-whitespace.xml",
            .ownerEmail = "ownerEmail@example.com"},
        PeerCase {.file = "opml/listparser/tests/files/opml/head-empty_tags.xml",
            .title = "",
            .ownerName = "",
            .ownerEmail = ""},
        PeerCase {.file = "opml/listparser/tests/files/malformed/xmlns-without-value.xml",
            .title = "xmlns without attribute"},
        PeerCase {.file = "opml/listparser/tests/files/malformed/end-element-missing.xml",
            .channels = {"malformed|https://domain/feed"}},
        PeerCase {.file = "opml/listparser/tests/files/malformed/end-element-unexpected.xml",
            .channels = {"malformed|https://domain/feed"}},
        PeerCase {.file = "opml/listparser/tests/files/malformed/end-element-unexpected-with-prefix.xml",
            .channels = {"malformed|https://domain/feed"}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_text.xml", .channels = {kFeed}},
        PeerCase {
            .file = "opml/listparser/tests/files/opml/outline_text-whitespace.xml", .channels = {kFeedCom}},
        PeerCase {
            .file = "opml/listparser/tests/files/opml/outline_title-text_empty.xml", .channels = {kFeedCom}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_title-text_missing.xml",
            .channels = {kFeedCom}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_title-text_missing-whitespace.xml",
            .channels = {kFeedCom}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_xmlUrl.xml", .channels = {kFeed}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_xmlUrl-miscapitalized.xml",
            .channels = {kFeed}},
        PeerCase {
            .file = "opml/listparser/tests/files/opml/outline_xmlUrl-whitespace.xml", .channels = {kFeed}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_xmlUrl-empty.xml"},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_type-rss.xml",
            .channels = {"feedName|http://domain/feed"}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_type-case_insensitive.xml",
            .channels = {kFeed}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_type-missing.xml", .channels = {kFeed}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_type-unknown.xml", .channels = {kFeed}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_type-link.xml", .channels = {kFeedCom}},
        PeerCase {.file = "opml/listparser/tests/files/opml/outline_type-pie.xml", .channels = {kFeedCom}},
        PeerCase {.file = "opml/listparser/tests/files/opml/categories/hier-1-single.xml",
            .channels = {"grouping/feedname|http://domain/feed"}},
        PeerCase {.file = "opml/listparser/tests/files/opml/categories/hier-2-nested.xml",
            .channels = {"grouping1/grouping2/feedname|http://domain/feed"}},
        PeerCase {.file = "opml/listparser/tests/files/opml/categories/hier-3-whitespace.xml",
            .channels = {"grouping/feedname|http://domain/feed"}},
        PeerCase {.file = "opml/listparser/tests/files/opml/categories/hier-5-title.xml",
            .channels = {"wordpress/feedname|http://domain/feed"}},
        PeerCase {.file = "opml/listparser/tests/files/opml/opportunities/opml-htmlUrl-valid_feed.xml",
            .channels = {kFeed}},
        PeerCase {.file = "opml/listparser/tests/files/opml/include/outline_url.xml",
            .firstList = "sublistName|http://domain.com/sublist/"},
        PeerCase {.file = "opml/listparser/tests/files/opml/include/outline_url-whitespace.xml",
            .firstList = "sublistName|http://domain.com/sublist/"},
        PeerCase {.file = "opml/listparser/tests/files/opml/include/outline_text-whitespace.xml",
            .firstList = "sublistName|http://domain.com/sublist/"},
        PeerCase {.file = "opml/listparser/tests/files/opml/link/outline_url-whitespace.xml",
            .firstList = "sublistName|http://domain.com/sublist.opml"},
        PeerCase {.file = "opml/listparser/tests/files/opml/link/outline_text-whitespace.xml",
            .firstList = "sublistName|http://domain.com/sublist.opml"}));

// Takes plain paths as parameters, since nothing is expected of a single file beyond surviving the
// round trip.
class PeerOpmlRoundTrip : public testing::TestWithParam<std::string> { };

// What the program writes for any of them reads back as the same tree.
TEST_P(PeerOpmlRoundTrip, WritingAndReadingBackKeepsTheEntries)
{
    TempDevice device;
    // Read from the host, whereas the copy below is written to and read from the device.
    const auto first
        = OpmlReader::ReadHostFile(PeerDataDir() + QLatin1Char('/') + QString::fromStdString(GetParam()));
    // Files without an OPML document are in the list too. They have nothing to write and count as
    // passed; the table above states which of its files must give no tree.
    if (!first)
        return;
    const QString path = QStringLiteral("\\My Documents\\round.opml");
    // Fatal, because without a written file the second read would only fail again with less to
    // say.
    ASSERT_TRUE(OpmlWriter::WriteFile(*first, path));
    const auto second = OpmlReader::ReadFile(path);
    ASSERT_TRUE(second);
    // The two sides are made differently on purpose: the tree read back is listed as it is, the
    // original in the form it is expected to have once written.
    EXPECT_EQ(EntryLines(second->entries), WrittenEntryLines(first->entries));
    EXPECT_EQ(second->version, first->version);
    // Both halves of the namespace declaration must return, so that a document keeps its prefix as
    // well as its URI.
    EXPECT_EQ(second->namespaceUri, first->namespaceUri);
    EXPECT_EQ(second->namespaceAttribute, first->namespaceAttribute);
}

// GoogleTest allows only letters, digits and underscores in these names, so "opml/head-empty.xml"
// would become "opml_head_empty_xml". Names must also be unique: two paths that differ only in
// punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Files, PeerOpmlRoundTrip, testing::ValuesIn(PeerOpmlFiles()),
    [](const testing::TestParamInfo<std::string>& info) { return TestNameOf(info.param); });

} // namespace
