// SPDX-License-Identifier: MIT
// References as feeds write them, read through a real parse of the document.
#include "feeds/HtmlEntities.h"

#include "feeds/FeedParser.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

// Checks how character references turn into text, mostly by parsing a small document and reading
// the title or address that comes out. ParseBytes puts the document in a temporary file, since the
// parser reads from a path, and gives null if the file cannot be written, which the tests then
// report as a missing feed. One test body serves both the RSS and the Atom table. The last two
// tests call the decoding and rewriting functions directly.
std::unique_ptr<Feed> ParseBytes(const QByteArray& xml)
{
    QTemporaryFile file;
    if (!file.open() || file.write(xml) != xml.size() || !file.flush())
        return nullptr;
    return ParseFeedHostFile(file.fileName());
}

// The document is turned into a QByteArray up to its first NUL, so a row cannot contain a zero
// byte.
struct TitleCase {
    const char* name;
    const char* document;
    const char* title; ///< UTF-8
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class ReferenceTitle : public ::testing::TestWithParam<TitleCase> { };

TEST_P(ReferenceTitle, ReadsAsABrowserShowsIt)
{
    const std::unique_ptr<Feed> feed = ParseBytes(GetParam().document);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->title, QString::fromUtf8(GetParam().title));
}

// Numbers 128 to 159 are read as windows-1252: 147 gives U+201C and 128 the euro sign, while 129
// has no character there and stays U+0081. Zero and the surrogate D800 become U+FFFD. Its expected
// text is split into pieces because b and c are hex digits and would be taken into the \xbd
// escape. An entity the document declares wins over the HTML name, so &eacute; gives E there.
INSTANTIATE_TEST_SUITE_P(Rss, ReferenceTitle,
    ::testing::Values(
        TitleCase {"HtmlNames",
            "<rss><channel><title>caf&eacute; Don&rsquo;t&nbsp;&hellip;</title></channel></rss>",
            "caf\xc3\xa9 Don\xe2\x80\x99t\xc2\xa0\xe2\x80\xa6"},
        // libxml2 drops every entity reference after a document's first
        // error: the stray ampersand must not take the later ones with it.
        TitleCase {"AfterAStrayAmpersand",
            "<rss><channel><title>Q&A: Tom &amp; Jerry &lt;3 &eacute;</title></channel></rss>",
            "Q&A: Tom & Jerry <3 \xc3\xa9"},
        TitleCase {"UnknownNameStaysText", "<rss><channel><title>a &bogus; b &#38; c</title></channel></rss>",
            "a &bogus; b & c"},
        TitleCase {"C1NumbersAsWindows1252",
            "<rss><channel><title>&#147;x&#148; &#x92; &#128; &#129;</title></channel></rss>",
            "\xe2\x80\x9cx\xe2\x80\x9d \xe2\x80\x99 \xe2\x82\xac \xc2\x81"},
        TitleCase {"NoCharacterIsReplacementChar",
            "<rss><channel><title>a&#0;b&#xD800;c</title></channel></rss>",
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd"
            "c"},
        TitleCase {"DeclaredInTheInternalSubset",
            "<!DOCTYPE rss [<!ENTITY show \"The &#34;Show&#34;\"><!ENTITY eacute \"E\">]>"
            "<rss><channel><title>&show; &eacute;</title></channel></rss>",
            "The \"Show\" E"},
        // The title is decoded once, by the XML parse: what it then says is its text.
        TitleCase {"RssTitleDecodedOnce", "<rss><channel><title>Tom &amp;amp; Jerry</title></channel></rss>",
            "Tom &amp; Jerry"},
        TitleCase {"CdataLeftAlone",
            "<rss><channel><title><![CDATA[a &amp; &eacute;]]></title></channel></rss>", "a &amp; &eacute;"},
        TitleCase {"CommentLeftAlone",
            "<rss><channel><title>x</title><!-- & --><description>&copy;</description></channel></rss>",
            "x"}),
    [](const auto& info) { return std::string(info.param.name); });

// An html title is decoded twice, by the XML parse and then as HTML: "Tom &amp;amp; Jerry" becomes
// "Tom &amp; Jerry" and then "Tom & Jerry". A text title stops after the first step.
INSTANTIATE_TEST_SUITE_P(Atom, ReferenceTitle,
    ::testing::Values(TitleCase {"HtmlTitleDecodedOnce",
                          "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title type=\"html\">Tom &amp;amp; "
                          "Jerry &amp;eacute;</title></feed>",
                          "Tom & Jerry \xc3\xa9"},
        TitleCase {"HtmlTitleKeepsItsMarkup",
            "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title type=\"html\">Example "
            "&lt;b&gt;Atom&lt;/b&gt;</title></feed>",
            "Example <b>Atom</b>"},
        TitleCase {"TextTitleIsText",
            "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title type=\"text\">Tom &amp;amp; "
            "Jerry</title></feed>",
            "Tom &amp; Jerry"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReferenceAttribute, HtmlNamesAndStrayAmpersandsReadInAttributes)
{
    // The & before y=2 starts no reference and stays, &amp; becomes & and &eacute; becomes é, so
    // the address ends in x=1&y=2&z=é.
    const std::unique_ptr<Feed> feed = ParseBytes("<rss><channel><title>t</title><item><title>i</title>"
                                                  "<enclosure url=\"http://e/a.mp3?x=1&y=2&amp;z=&eacute;\"/>"
                                                  "</item></channel></rss>");
    ASSERT_NE(feed, nullptr);
    ASSERT_EQ(feed->items.size(), 1u);
    EXPECT_EQ(feed->items[0]->enclosure.url, QString::fromUtf8("http://e/a.mp3?x=1&y=2&z=\xc3\xa9"));
}

TEST(DecodeHtmlReferences, DecodesEachReferenceOnce)
{
    // Decoded text is not scanned again, so &amp;amp; ends as &amp;. An unknown name, a lone & and
    // &#; without digits stay as written.
    EXPECT_EQ(
        DecodeHtmlReferences(QStringLiteral("&amp;amp; &lt;b&gt; &eacute;&#146;&#x1F600; &bogus; & &#;")),
        QString::fromUtf8("&amp; <b> \xc3\xa9\xe2\x80\x99\xf0\x9f\x98\x80 &bogus; & &#;"));
    EXPECT_EQ(DecodeHtmlReferences(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(RewriteXmlReferences, LeavesADocumentWithoutReferencesAsItIs)
{
    // Both ampersands stand where XML knows no references, in a comment and in CDATA, so there is
    // nothing to rewrite.
    QByteArray bytes("<rss><channel><title>x</title><!-- &x --><![CDATA[ &y ]]></channel></rss>");
    // The function changes its argument in place, so the old bytes are kept to compare with.
    const QByteArray before = bytes;
    EXPECT_FALSE(RewriteXmlReferences(bytes));
    EXPECT_EQ(bytes, before);
}
