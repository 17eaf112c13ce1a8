// SPDX-License-Identifier: MIT
#include "subscriptions/FeedLink.h"

#include "helpers/TempDevice.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Tests how a link or file given from outside becomes a FeedLink, a kind plus a target. HttpForm
// reduces feed-style links to an http or https address, or to nothing. FromArgument looks into a
// file to tell an OPML list from a feed. ToRequest and FromRequest carry the result as one line of
// text to a running instance, and the receiving side checks the target again.
struct HttpCase {
    const char* link;
    const char* http; ///< empty: not a feed link
};

class FeedLinkHttpForm : public ::testing::TestWithParam<HttpCase> { };

TEST_P(FeedLinkHttpForm, MapsTheLinkOntoItsWebAddress)
{
    EXPECT_EQ(FeedLink::HttpForm(QString::fromUtf8(GetParam().link)), QString::fromUtf8(GetParam().http));
}

INSTANTIATE_TEST_SUITE_P(Cases, FeedLinkHttpForm,
    ::testing::Values(HttpCase {"feed://host/x", "http://host/x"},
        HttpCase {"feed:https://host/x", "https://host/x"}, HttpCase {"feed:http://host/x", "http://host/x"},
        HttpCase {"podcast://host/x", "http://host/x"}, HttpCase {"itpc://host/x", "http://host/x"},
        HttpCase {"pcast://host/x", "http://host/x"}, HttpCase {"podcast:https://host/x", "https://host/x"},
        // Schemes are compared without regard to case; the rest stays as written.
        HttpCase {"FEED://Host/Show.XML", "http://Host/Show.XML"},
        HttpCase {"Itpc:HTTPS://host/x", "https://host/x"},
        // Port, user, query and fragment go along.
        HttpCase {"itpc://me@host:8080/a/b.xml?c=1&d=%20#e", "http://me@host:8080/a/b.xml?c=1&d=%20#e"},
        // Some pages put the whole address after feed://.
        HttpCase {"feed://https://host/x", "https://host/x"},
        HttpCase {"  feed://host/x \n", "http://host/x"}, HttpCase {"http://host/x", "http://host/x"},
        HttpCase {"HTTPS://host/x", "https://host/x"},
        // No host, another scheme inside, or no web address at all.
        HttpCase {"feed://", ""}, HttpCase {"feed:", ""}, HttpCase {"feed:host/x", ""},
        HttpCase {"feed:file:///etc/passwd", ""}, HttpCase {"feed:javascript:alert(1)", ""},
        HttpCase {"podcast://https://", ""}, HttpCase {"http:/host/x", ""}, HttpCase {"https://", ""},
        HttpCase {"ftp://host/x", ""}, HttpCase {"file:///home/me/show.xml", ""},
        HttpCase {"mailto:me@host", ""}, HttpCase {"host/x", ""}, HttpCase {"-reload", ""}, HttpCase {"", ""},
        // A control character inside is never part of an address.
        HttpCase {"feed://host/a\nb", ""}, HttpCase {"feed://host/a\tb", ""}));

class FeedLinkFile : public ::testing::Test {
protected:
    /// Writes a file in the test's folder and returns its host path.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = device.Root() + QLatin1Char('/') + name;
        QFile file(path);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros can't be used in a function
        // that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // QFile closes itself when it goes out of scope here, so the bytes are on disk by the time
        // the caller opens the path.
        return path;
    }

    TempDevice device;
};

TEST_F(FeedLinkFile, AnOpmlFileByPathRelativePathOrFileUrlIsAnImport)
{
    const QString path = Write(QStringLiteral("my channels.opml"),
        "<?xml version=\"1.0\"?><opml version=\"1.0\"><body><outline text=\"a\"/></body></opml>");
    const FeedLink expected {FeedLink::Kind::OpmlFile, path};
    // The second argument is the folder a relative path starts from. The root given here shows
    // that an absolute path doesn't depend on it.
    EXPECT_EQ(FeedLink::FromArgument(path, QStringLiteral("/")), expected);
    EXPECT_EQ(FeedLink::FromArgument(QStringLiteral("my channels.opml"), device.Root()), expected);
    EXPECT_EQ(FeedLink::FromArgument(QUrl::fromLocalFile(path).toString(), QStringLiteral("/")), expected);
    // The document decides, not the file's name.
    const QString named = Write(QStringLiteral("list.xml"), "<OPML><body/></OPML>");
    EXPECT_EQ(FeedLink::FromArgument(named, QStringLiteral("/")).kind, FeedLink::Kind::OpmlFile);
}

TEST_F(FeedLinkFile, AFeedFileStandsForTheAddressItGivesAsItsOwn)
{
    // The channel's plain link names the home page and must not be taken; the address comes from
    // the atom:link whose rel is self.
    const QString rss = Write(QStringLiteral("rss.xml"),
        "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\"><channel><title>T</title>"
        "<link>https://host/home</link>"
        "<atom:link rel=\"self\" href=\"https://host/feed.rss\" type=\"application/rss+xml\"/>"
        "<item><title>i</title></item></channel></rss>");
    EXPECT_EQ(FeedLink::FromArgument(rss, QStringLiteral("/")),
        (FeedLink {FeedLink::Kind::FeedUrl, QStringLiteral("https://host/feed.rss")}));

    // The self link is put through the same mapping as a link from outside, so its feed scheme
    // comes out as http.
    const QString atom = Write(QStringLiteral("atom.xml"),
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>T</title>"
        "<link rel=\"alternate\" href=\"http://host/\"/><link rel=\"self\" "
        "href=\"feed://host/atom\"/></feed>");
    EXPECT_EQ(FeedLink::FromArgument(atom, QStringLiteral("/")),
        (FeedLink {FeedLink::Kind::FeedUrl, QStringLiteral("http://host/atom")}));

    // Without an address of its own (or with one that is no web address) the
    // screen opens with its usual text.
    const QString none = Write(QStringLiteral("none.xml"),
        "<rss><channel><title>T</title><link>http://host/</link></channel></rss>");
    // An empty target with the kind FeedUrl is a result of its own: the file was recognised as a
    // feed, but gives no usable address.
    EXPECT_EQ(
        FeedLink::FromArgument(none, QStringLiteral("/")), (FeedLink {FeedLink::Kind::FeedUrl, QString()}));
    const QString rdf = Write(QStringLiteral("rdf.xml"),
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><channel "
        "rdf:about=\"http://host/\">"
        "<title>T</title></channel></rdf:RDF>");
    EXPECT_EQ(
        FeedLink::FromArgument(rdf, QStringLiteral("/")), (FeedLink {FeedLink::Kind::FeedUrl, QString()}));
    const QString local = Write(QStringLiteral("local.xml"),
        "<feed><title>T</title><link rel=\"self\" href=\"file:///etc/passwd\"/></feed>");
    EXPECT_EQ(
        FeedLink::FromArgument(local, QStringLiteral("/")), (FeedLink {FeedLink::Kind::FeedUrl, QString()}));
}

TEST_F(FeedLinkFile, WhatIsNeitherAFeedNorAnOpmlDocumentIsNothing)
{
    const QString text = Write(QStringLiteral("notes.txt"), "just some words");
    const QString html = Write(QStringLiteral("page.html"), "<html><body><p>feed</p></body></html>");
    QDir(device.Root()).mkdir(QStringLiteral("folder.opml"));
    // The folder has the right ending but no content to read. The file URL names another host, so
    // it must not be opened as the local notes.txt, whose path it carries.
    for (const QString& argument : {text, html, device.Root() + QStringLiteral("/folder.opml"),
             device.Root() + QStringLiteral("/missing.opml"), QStringLiteral("some other text"),
             QStringLiteral("file://otherhost") + text, QStringLiteral("-reload")})
        EXPECT_EQ(FeedLink::FromArgument(argument, device.Root()).kind, FeedLink::Kind::None)
            << argument.toStdString();
}

TEST(FeedLinkRequest, ALinkCrossesToTheRunningInstanceWhole)
{
    // The targets hold what an encoding can spoil: a space, an ampersand, a percent sign, a letter
    // outside ASCII. In particular %41 must come back as %41 and not as the letter A.
    const FeedLink links[] = {{FeedLink::Kind::FeedUrl, QStringLiteral("http://host/a b?c=1&d=%41#e")},
        {FeedLink::Kind::FeedUrl, QString()},
        {FeedLink::Kind::OpmlFile, QStringLiteral("/home/me/my channels, %20 \u00e9t\u00e9.opml")}};
    for (const FeedLink& link : links) {
        const QByteArray request = link.ToRequest();
        // One line, so that it is one request on the channel.
        EXPECT_FALSE(request.contains('\n'));
        EXPECT_EQ(FeedLink::FromRequest(request), link) << request.constData();
    }
    EXPECT_TRUE(FeedLink().ToRequest().isEmpty());
}

// The target is decoded first and judged afterwards: %2Fa%0Ab.opml starts with a slash once
// decoded, but also holds a line break, and is refused. open-urls shows that the command word has
// to match whole.
TEST(FeedLinkRequest, ARequestIsCheckedLikeAnArgument)
{
    // Nothing but a web address or an absolute path gets through.
    for (const QByteArray& line :
        {QByteArray("open-url javascript%3Aalert(1)"), QByteArray("open-url file%3A%2F%2F%2Fx"),
            QByteArray("open-opml relative.opml"), QByteArray("open-opml %2Fa%0Ab.opml"),
            QByteArray("activate"), QByteArray("open-urls http%3A%2F%2Fhost%2F"), QByteArray("")})
        EXPECT_EQ(FeedLink::FromRequest(line).kind, FeedLink::Kind::None) << line.constData();
    EXPECT_EQ(
        FeedLink::FromRequest("open-url feed%3A%2F%2Fhost%2Fx").target, QStringLiteral("http://host/x"));
}

} // namespace
