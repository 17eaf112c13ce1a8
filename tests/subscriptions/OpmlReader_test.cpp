// SPDX-License-Identifier: MIT
#include "subscriptions/OpmlReader.h"

#include "helpers/TempDevice.h"
#include "subscriptions/TreeText.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Builds a host path from the data folder compiled in as TEST_DATA_DIR, so the result goes to
// ReadHostFile and not to ReadFile, which takes a device path. File names must stay within
// Latin-1.
QString Fixture(const char* name) { return QStringLiteral(TEST_DATA_DIR "/opml/") + QLatin1String(name); }

// One row per input file with all that is expected of its tree. The strings hold UTF-8 bytes and
// the test decodes them with fromUtf8, which is why letters outside ASCII are written as byte
// escapes.
struct ReadCase {
    const char* file;
    const char* title;
    const char* ownerName;
    const char* ownerEmail;
    const char* version;
    // One line per entry, joined by \n with none at the end, and two more spaces of indent per
    // level. In the rows below [2] marks an entry with an xml address and [1] one without, whether
    // it holds children or only a url.
    const char* entries; ///< EntryLines of the tree
};

// GoogleTest finds this by argument lookup when it prints a parameter. Without it a failing row
// would show as the raw bytes of its pointers.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.file; }

class OpmlReaderTest : public testing::TestWithParam<ReadCase> { };

TEST_P(OpmlReaderTest, ReadsTheTreeTheFileDescribes)
{
    // The row is borrowed from GoogleTest, which keeps it alive while the test runs.
    const ReadCase& c = GetParam();
    const auto tree = OpmlReader::ReadHostFile(Fixture(c.file));
    // Must be fatal: the checks that follow dereference the tree.
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->title, QString::fromUtf8(c.title));
    EXPECT_EQ(tree->ownerName, QString::fromUtf8(c.ownerName));
    EXPECT_EQ(tree->ownerEmail, QString::fromUtf8(c.ownerEmail));
    EXPECT_EQ(tree->version, QString::fromUtf8(c.version));
    EXPECT_EQ(EntryLines(tree->entries), c.entries);
}

// No name generator is given, so the rows are numbered from 0 in the order they stand here. A row
// put in the middle renumbers those after it, which matters to anyone who runs one by its number.
INSTANTIATE_TEST_SUITE_P(Files, OpmlReaderTest,
    testing::Values(
        // Head child elements; outlines with text only take it as their title.
        ReadCase {"other_program_head_children.opml", "My subscriptions", "Jo Example", "jo@example.org",
            "2.0",
            "Science [1]\n"
            "  Sky Watch [2] type=rss xml=http://feeds.example.org/sky.xml html=http://example.org/sky\n"
            "Daily Notes [2] type=rss xml=http://feeds.example.org/notes.rss"},
        // Attribute names in any case, the flags attribute too; the title
        // beats the text.
        ReadCase {"attribute_names_capitalised.opml", "Capitals", "", "", "1.1",
            "Loud [2] desc=About type=rss version=RSS xml=http://a.example/feed html=http://a.example/ "
            "flags=sync;\n"
            "Mixed [2] xml=http://b.example/feed flags=invalid;"},
        ReadCase {"outline_url_only.opml", "", "", "", "1.0",
            "A list [1] type=link url=http://example.org/list.opml"},
        ReadCase {"title_padded.opml", "Padded head", "", "", "1.0",
            "Padded title [2] xml=http://example.org/feed"},
        ReadCase {"body_before_head.opml", "Late head", "", "", "1.0", ""},
        ReadCase {"opml_below_other_root.opml", "Inner", "", "", "2.0",
            "Inner channel [2] xml=http://example.org/inner"},
        ReadCase {"untitled_outline_dropped.opml", "", "", "", "1.0", "Kept [2] xml=http://example.org/kept"},
        // A channel exported with an empty title goes by its address; HTML
        // entity names read as the characters they name.
        ReadCase {"untitled_channel_named_by_address.opml", "Arch\xc3\xa6ology & more", "", "", "1.0",
            "http://example.org/nameless [2] type=rss xml=http://example.org/nameless\n"
            "Caf\xc3\xa9 \xe2\x80\x93 Radio [2] xml=http://example.org/cafe?a=1&b=2"},
        // First non-empty value wins, attributes before children.
        ReadCase {"head_attributes_then_children.opml", "From attribute", "Child owner", "attr@example.org",
            "2.0", ""},
        ReadCase {"no_head.opml", "", "", "", "1.0", "Headless [2] xml=http://example.org/headless"},
        // Only head's following siblings are searched for body.
        ReadCase {"body_not_sibling_of_head.opml", "Head", "", "", "1.0", ""},
        ReadCase {"other_elements_skipped.opml", "", "", "", "1.0",
            "First [2] xml=http://example.org/1\n"
            "Folder [1]\n"
            "  Second [2] desc=Two & more xml=http://example.org/2"},
        ReadCase {"malformed_recovered.opml", "Broken", "", "", "1.0",
            "Before the break [2] xml=http://example.org/ok\n"
            "Unclosed folder [1]\n"
            "  Inside [2] xml=http://example.org/inside"},
        // CDATA is text; a head child whose first node is a comment has no value.
        ReadCase {"cdata_head_title.opml", "Tom & Jerry's <list>", "", "", "1.0",
            "Caf\xc3\xa9 <Radio> [2] xml=http://example.org/caf%C3%A9?a=1&b=2"}));

// Each of these inputs gives a null tree and not an empty one, so a caller can tell "no OPML here"
// from a list without entries, such as body_before_head.opml above.
TEST(OpmlReader, ReturnsNoTreeWithoutAnOpmlDocument)
{
    for (const char* file : {"no_opml_element.opml", "not_xml.opml", "empty_file.opml", "missing_file.opml"})
        EXPECT_FALSE(OpmlReader::ReadHostFile(Fixture(file))) << file;
    // A null path takes the same way out as a file that cannot be read.
    EXPECT_FALSE(OpmlReader::ReadHostFile(QString()));
}

TEST(OpmlReader, KeepsTheFirstNamespaceDeclarationOfTheOpmlElement)
{
    const auto prefixed = OpmlReader::ReadHostFile(Fixture("namespace_prefixed.opml"));
    ASSERT_TRUE(prefixed);
    // URI and attribute name are kept apart, the name with its prefix as the document spells it,
    // since a writer needs both to put the declaration back.
    EXPECT_EQ(prefixed->namespaceUri, QStringLiteral("http://example.org/ns/tobrin"));
    EXPECT_EQ(prefixed->namespaceAttribute, QStringLiteral("xmlns:tobrin"));
    EXPECT_EQ(EntryLines(prefixed->entries), "Spaced [2] xml=http://example.org/spaced");

    // The elements of a document in a default namespace are still found.
    const auto byDefault = OpmlReader::ReadHostFile(Fixture("namespace_default.opml"));
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->namespaceUri, QStringLiteral("http://opml.org/spec2"));
    EXPECT_EQ(byDefault->namespaceAttribute, QStringLiteral("xmlns"));
    EXPECT_EQ(byDefault->title, QStringLiteral("Default namespace"));
    EXPECT_EQ(EntryLines(byDefault->entries), "In default [2] xml=http://example.org/default");

    // The value is the declared URI, its references expanded.
    const auto ampersand = OpmlReader::ReadHostFile(Fixture("namespace_with_ampersand.opml"));
    ASSERT_TRUE(ampersand);
    EXPECT_EQ(ampersand->namespaceUri, QStringLiteral("http://example.org/ns?a=1&b=2"));

    // An opml element that declares no namespace leaves both fields empty; isEmpty takes a null
    // string as well as an empty one.
    const auto none = OpmlReader::ReadHostFile(Fixture("no_head.opml"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->namespaceUri.isEmpty());
    EXPECT_TRUE(none->namespaceAttribute.isEmpty());
}

// The damage repair reads NUL bytes as blanks; in a document of two bytes per
// character they are half of every character and must stay as they are.
TEST(OpmlReader, ReadsUtf16DocumentsWholeAndAsWellFormed)
{
    TempDevice device;
    // The declaration says UTF-16, which holds for each variant made below; only the byte order
    // and the mark differ. The accented letter has a non-zero low byte and a zero high byte, like
    // the ASCII around it.
    const QString text
        = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><opml version=\"2.0\"><head/><body>"
                         "<outline title=\"Caf\u00e9\" xmlUrl=\"http://example.org/cafe\"/>"
                         "<outline title=\"Zweite\" xmlUrl=\"http://example.org/zwei\"/></body></opml>");
    // Two bytes per code unit, copied in the byte order of the machine, with an explicit length
    // because about every second byte is NUL and would end a C string.
    QByteArray littleEndian(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray bigEndian;
    // Swaps the bytes of each pair: '<' goes from 3C 00 to 00 3C. The size is even by
    // construction, so i + 1 stays inside the array.
    for (qsizetype i = 0; i < littleEndian.size(); i += 2)
        bigEndian.append(littleEndian[i + 1]).append(littleEndian[i]);
    // FF FE is the byte order mark of little endian, FE FF that of big endian. Without a mark the
    // reader has only the pattern of the first bytes to go by.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"little endian with mark", "\xff\xfe" + littleEndian},
        {"big endian with mark", "\xfe\xff" + bigEndian},
        {"little endian without mark", littleEndian},
        {"big endian without mark", bigEndian},
    };
    // Every variant is written to the same path, replacing the one before, so the trace name is
    // what tells failures apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("\\My Documents\\utf16.opml");
        device.WriteFile(path, c.bytes);
        // Read is used here, not ReadFile, because its result carries the wellFormed flag and the
        // channel count beside the tree.
        const OpmlReadResult read = OpmlReader::Read(path);
        ASSERT_TRUE(read.tree);
        // A tree alone would not be enough, as damaged documents can give one too; the flag shows
        // that these bytes needed no recovery.
        EXPECT_TRUE(read.wellFormed);
        EXPECT_EQ(read.channels, 2);
        EXPECT_EQ(EntryLines(read.tree->entries),
            "Caf\u00e9 [2] xml=http://example.org/cafe\n"
            "Zweite [2] xml=http://example.org/zwei");
    }
}

TEST(OpmlReader, ReadsADevicePath)
{
    TempDevice device;
    QFile fixture(Fixture("no_head.opml"));
    // Without this stop an unopened file would be copied as no bytes, and the failure would only
    // show later as a missing tree.
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The device name has a space and an accented letter, so the mapping from device path to host
    // path is tested along with the reading.
    device.WriteFile(QStringLiteral("\\My Documents\\Caf\u00e9 list.opml"), fixture.readAll());

    const auto tree = OpmlReader::ReadFile(QStringLiteral("\\My Documents\\Caf\u00e9 list.opml"));
    ASSERT_TRUE(tree);
    EXPECT_EQ(EntryLines(tree->entries), "Headless [2] xml=http://example.org/headless");
    // An absent device file gives a null tree, just as an absent host file does.
    EXPECT_FALSE(OpmlReader::ReadFile(QStringLiteral("\\My Documents\\absent.opml")));
}

} // namespace
