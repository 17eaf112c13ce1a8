// SPDX-License-Identifier: MIT
// Documents in the encodings real feeds come in, labelled right, wrong or
// not at all, read through a real parse.
#include "feeds/XmlEncoding.h"

#include "feeds/FeedParser.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

// Feeds raw bytes in various encodings through a real file and a real parse, and checks that the
// title comes out as the intended characters. Rss joins title bytes to a declaration untouched,
// while Wide encodes a whole document and puts a byte order mark in front. Both tables run the
// same test body, which also checks that the file on disk is left alone. A final test calls
// PrepareXmlBytes directly to show that valid UTF-8 passes through unchanged.
struct EncodingCase {
    const char* name;
    // A byte array and not a C string, because UTF-16 and UTF-32 text contains zero bytes that
    // would end a C string early.
    QByteArray document;
    const char* title; ///< UTF-8
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

// The title is in whatever encoding the case needs; the markup around it is plain ASCII, so the
// pieces can be joined byte by byte.
QByteArray Rss(const char* declaration, const QByteArray& title)
{
    return QByteArray(declaration) + "<rss><channel><title>" + title + "</title></channel></rss>";
}

// The label is only text inside the declaration; the encoding argument alone decides the actual
// bytes.
QByteArray Wide(QStringConverter::Encoding encoding, const char* label)
{
    QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
    // The headphone character lies above U+FFFF, so UTF-16 has to store it as a surrogate pair.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><rss><channel><title>")
                             .arg(QLatin1String(label))
        + QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x8e\xa7") + QStringLiteral("</title></channel></rss>");
    return encode(text);
}

// Names no encoding, so the bytes themselves have to settle the question.
const char* const kDecl = "<?xml version=\"1.0\"?>";

class EncodedTitle : public ::testing::TestWithParam<EncodingCase> { };

TEST_P(EncodedTitle, ReadsTheCharactersTheAuthorMeant)
{
    const QByteArray& bytes = GetParam().document;
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(bytes), bytes.size());
    // The parser opens the file by name, so bytes still in Qt's write buffer would be missing from
    // what it reads.
    file.flush();
    const std::unique_ptr<Feed> feed = ParseFeedHostFile(file.fileName());
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->title, QString::fromUtf8(GetParam().title));
    // Only the copy in memory is re-encoded.
    QFile reread(file.fileName());
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    EXPECT_EQ(reread.readAll(), bytes);
}

// Bytes 0x93 and 0x94 are curly quotes in windows-1252 but control characters in ISO-8859-1, so
// the Latin-1 and ASCII labels are read as windows-1252. With the unknown label the bytes decide:
// C3 A9 is valid UTF-8, a lone E9 is not. In C1ControlsInUtf8, C2 92 is valid UTF-8 for the
// control U+0092, yet it is taken as windows-1252 byte 0x92, an apostrophe.
INSTANTIATE_TEST_SUITE_P(Labels, EncodedTitle,
    ::testing::Values(EncodingCase {"UndeclaredWindows1252", Rss(kDecl, "caf\xe9 \x93q\x94"),
                          "caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d"},
        EncodingCase {"Latin1LabelIsWindows1252",
            Rss("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "\x93q\x94 \xe9"),
            "\xe2\x80\x9cq\xe2\x80\x9d \xc3\xa9"},
        EncodingCase {"AsciiLabelIsWindows1252",
            Rss("<?xml version='1.0' encoding='us-ascii'?>", "\x96 \x80"), "\xe2\x80\x93 \xe2\x82\xac"},
        EncodingCase {"UnknownLabelUtf8", Rss("<?xml version=\"1.0\" encoding=\"bogus\"?>", "caf\xc3\xa9"),
            "caf\xc3\xa9"},
        EncodingCase {"UnknownLabelWindows1252", Rss("<?xml version=\"1.0\" encoding=\"bogus\"?>", "caf\xe9"),
            "caf\xc3\xa9"},
        // Valid UTF-8 stays UTF-8; only the byte that is none reads as windows-1252.
        EncodingCase {"StrayByteInUtf8",
            Rss("<?xml version=\"1.0\" encoding=\"utf-8\"?>", "\xe2\x80\x99 \xa9 \xc3\xa9"),
            "\xe2\x80\x99 \xc2\xa9 \xc3\xa9"},
        EncodingCase {"C1ControlsInUtf8", Rss(kDecl, "don\xc2\x92t"), "don\xe2\x80\x99t"},
        EncodingCase {"Utf16LabelOnSingleByteText",
            Rss("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "caf\xc3\xa9"), "caf\xc3\xa9"},
        EncodingCase {"LegacyLabelThroughLibxml2",
            Rss("<?xml version=\"1.0\" encoding=\"KOI8-R\"?>", "\xf0\xf2\xe9"), "\xd0\x9f\xd0\xa0\xd0\x98"}),
    [](const auto& info) { return std::string(info.param.name); });

// The UTF-32 little-endian mark, FF FE 00 00, begins with the UTF-16 one, FF FE, so the longer
// mark has to be recognised first. In the last case, following the label would turn C3 A9 into two
// characters instead of one.
INSTANTIATE_TEST_SUITE_P(ByteOrderMarks, EncodedTitle,
    ::testing::Values(EncodingCase {"Utf32LittleEndian", Wide(QStringConverter::Utf32LE, "UTF-32"),
                          "caf\xc3\xa9 \xf0\x9f\x8e\xa7"},
        EncodingCase {
            "Utf32BigEndian", Wide(QStringConverter::Utf32BE, "UTF-32"), "caf\xc3\xa9 \xf0\x9f\x8e\xa7"},
        EncodingCase {
            "Utf16LittleEndian", Wide(QStringConverter::Utf16LE, "UTF-16"), "caf\xc3\xa9 \xf0\x9f\x8e\xa7"},
        // The mark beats a label that says otherwise.
        EncodingCase {"Utf8MarkBeatsLatin1Label",
            "\xef\xbb\xbf" + Rss("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", "caf\xc3\xa9"),
            "caf\xc3\xa9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrepareXmlBytes, LeavesValidUtf8ForLibxml2ToReadAsItIs)
{
    QByteArray bytes = Rss("<?xml version=\"1.0\" encoding=\"utf-8\"?>", "caf\xc3\xa9");
    // PrepareXmlBytes may rewrite its argument in place, so the comparison at the end needs its
    // own copy.
    const QByteArray before = bytes;
    const XmlInputEncoding input = PrepareXmlBytes(bytes);
    // A null encoding together with zero options means that nothing is overridden and libxml2 goes
    // by the document itself.
    EXPECT_EQ(input.encoding, nullptr);
    EXPECT_EQ(input.options, 0);
    EXPECT_EQ(bytes, before);
}

} // namespace
