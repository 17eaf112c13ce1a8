// SPDX-License-Identifier: MIT
// Documents made to exhaust the reader: compressed bombs, huge files, tags
// with endless attributes, endless outlines, and a damaged subscription file.
#include "feeds/FeedParser.h"
#include "feeds/XmlNode.h"
#include "subscriptions/OpmlReader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HostileDocument : public ::testing::Test {
protected:
    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString Gzip(const char* name, const QByteArray& bytes)
    {
        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-9"), QStringLiteral("-c")});
        EXPECT_TRUE(gzip.waitForStarted());
        gzip.write(bytes);
        gzip.closeWriteChannel();
        EXPECT_TRUE(gzip.waitForFinished(60000));
        return Write(name, gzip.readAllStandardOutput());
    }

    QTemporaryDir m_dir;
};

QByteArray FeedWithPadding(qsizetype padding)
{
    return "<rss version=\"2.0\"><channel><title>Bomb</title><item><title>x</title></item>"
        + QByteArray(padding, ' ') + "</channel></rss>";
}

QByteArray ElementWithAttributes(const char* element, int count)
{
    QByteArray tag = QByteArray("<") + element + " text=\"t\"";
    for (int i = 0; i < count - 1; ++i)
        tag += " a" + QByteArray::number(i) + "=\"v\"";
    return tag + "/>";
}

QByteArray OpmlWithOutlines(int count, const QByteArray& damageAt = {}, int damagedEntry = -1)
{
    QByteArray body;
    for (int i = 1; i <= count; ++i) {
        if (i == damagedEntry)
            body += damageAt;
        body += "<outline text=\"Channel " + QByteArray::number(i) + "\" xmlUrl=\"http://example.org/"
            + QByteArray::number(i) + ".xml\"/>\n";
    }
    return "<?xml version=\"1.0\"?>\n<opml version=\"1.1\"><head/><body>\n" + body + "</body></opml>\n";
}

} // namespace

TEST_F(HostileDocument, ACompressedFileIsNeverInflatedByTheXmlReader)
{
    // 8 MB of feed in a few kilobytes of gzip: read by name, libxml2 would
    // inflate it and find the feed.
    const QByteArray feed = FeedWithPadding(8 * 1024 * 1024);
    const QString path = Gzip("bomb.xml.gz", feed);
    ASSERT_LT(QFile(path).size(), 64 * 1024);
    FeedParseFailure failure = FeedParseFailure::None;
    EXPECT_EQ(ParseFeedHostFile(path, &failure), nullptr);
    EXPECT_EQ(failure, FeedParseFailure::NoDocument);

    const QString opml = Gzip("bomb.opml.gz", OpmlWithOutlines(3) + QByteArray(4 * 1024 * 1024, ' '));
    EXPECT_EQ(OpmlReader::ReadHost(opml).tree, nullptr);

    // The same bytes uncompressed are a feed: only the compression was refused.
    EXPECT_NE(ParseFeedHostFile(Write("plain.xml", feed)), nullptr);
}

TEST_F(HostileDocument, AFileOverTheSizeLimitIsRefusedUnread)
{
    const QString path = Write("huge.xml", FeedWithPadding(16));
    ASSERT_TRUE(QFile::resize(path, kMaxXmlDocumentBytes + 1)); // sparse: costs no disk
    FeedParseFailure failure = FeedParseFailure::None;
    EXPECT_EQ(ParseFeedHostFile(path, &failure), nullptr);
    EXPECT_EQ(failure, FeedParseFailure::TooLarge);
    EXPECT_EQ(OpmlReader::ReadHost(path).failure, OpmlReadFailure::TooLarge);
}

TEST_F(HostileDocument, EndlessAttributesAreRefusedBeforeTheParserSeesThem)
{
    // 200,000 attributes on one outline cost libxml2 minutes of duplicate checks.
    const QByteArray opml = "<opml><body>" + ElementWithAttributes("outline", 200000) + "</body></opml>";
    EXPECT_EQ(OpmlReader::ReadHost(Write("attributes.opml", opml)).failure, OpmlReadFailure::TooComplex);

    FeedParseFailure failure = FeedParseFailure::None;
    const QByteArray feed
        = "<rss><channel><title>T</title>" + ElementWithAttributes("item", 1001) + "</channel></rss>";
    EXPECT_EQ(ParseFeedHostFile(Write("attributes.xml", feed), &failure), nullptr);
    EXPECT_EQ(failure, FeedParseFailure::TooComplex);

    // At the limit, and with '=' only where no attribute can be, it reads.
    const QByteArray fine = "<opml><body>" + ElementWithAttributes("outline", 1000) + "<!-- "
        + QByteArray(5000, '=') + " --><![CDATA[" + QByteArray(5000, '=') + "]]>" + QByteArray(5000, '=')
        + "<outline text=\"q\" title=\"" + QByteArray(5000, '=') + "\"/></body></opml>";
    const OpmlReadResult read = OpmlReader::ReadHost(Write("fine.opml", fine));
    EXPECT_EQ(read.failure, OpmlReadFailure::None);
    EXPECT_EQ(read.entries, 2);
}

TEST_F(HostileDocument, MoreOutlinesThanAreKeptFailWithAReason)
{
    const OpmlReadResult over
        = OpmlReader::ReadHost(Write("many.opml", OpmlWithOutlines(kMaxOpmlEntries + 1)));
    EXPECT_EQ(over.tree, nullptr);
    EXPECT_EQ(over.failure, OpmlReadFailure::TooManyEntries);
    EXPECT_FALSE(OpmlReader::FailureText(over.failure).isEmpty());
}

TEST_F(HostileDocument, DamageInTheMiddleIsReportedWithWhatWasRead)
{
    // Recovery may keep less or more than the file meant; what matters is
    // that the damage is known.
    struct Damage {
        const char* name;
        QByteArray bytes;
        int entries;
    };
    const Damage damages[] = {
        // A NUL no longer ends the document: every outline is read.
        {"nul", QByteArray(1, '\0'), 50},
        {"stray_angle", "<", 50},
        {"unclosed_quote", "<outline text=\"broken/>\n", 51},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const OpmlReadResult read = OpmlReader::ReadHost(Write(d.name, OpmlWithOutlines(50, d.bytes, 25)));
        EXPECT_FALSE(read.wellFormed);
        ASSERT_NE(read.tree, nullptr);
        EXPECT_EQ(read.entries, d.entries);
    }
    const OpmlReadResult whole = OpmlReader::ReadHost(Write("whole.opml", OpmlWithOutlines(50)));
    EXPECT_TRUE(whole.wellFormed);
    EXPECT_EQ(whole.entries, 50);
}
