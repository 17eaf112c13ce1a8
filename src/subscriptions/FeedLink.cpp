// SPDX-License-Identifier: MIT
#include "subscriptions/FeedLink.h"

#include "feeds/XmlNode.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <libxml/parser.h>

#include <array>

namespace {

// Turns a command line argument or a request line into a feed address, an OPML file or nothing.
// FromArgument tries the text as a link first and then as a file, whose XML elements decide what
// it is. ToRequest and FromRequest carry the result as one line, a verb and a percent-encoded
// value. Addresses pass through HttpForm on the way in, so a FeedUrl target is an http or https
// address, or empty for a feed file that names none.
constexpr QLatin1StringView kOpenUrl("open-url");
constexpr QLatin1StringView kOpenOpml("open-opml");

bool HasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

/// "http://..." or "https://..." with a host, the scheme in lower case; else empty.
QString WebAddress(const QString& text)
{
    const int colon = int(text.indexOf(QLatin1Char(':')));
    if (colon <= 0)
        return QString();
    const QString scheme = text.left(colon).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QString();
    const QString address = scheme + text.mid(colon);
    if (!text.mid(colon + 1).startsWith(QLatin1String("//")))
        return QString();
    const QUrl url(address, QUrl::TolerantMode);
    return url.isValid() && !url.host().isEmpty() ? address : QString();
}

bool IsFeedScheme(const QString& scheme)
{
    static const std::array<QLatin1StringView, 4> kSchemes {QLatin1StringView("feed"),
        QLatin1StringView("podcast"), QLatin1StringView("itpc"), QLatin1StringView("pcast")};
    for (const QLatin1StringView s : kSchemes) {
        if (scheme.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IsWebScheme(const QString& text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

/// The href of the first link with rel="self" among the element's children.
QString SelfLink(const xmlNode* parent)
{
    // Null when the caller's FindElement found nothing, as for an rss element without a channel.
    if (!parent)
        return QString();
    // Direct children only, so the links of single items or entries are not mistaken for the
    // feed's own.
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !ElementNameIs(child, "link"))
            continue;
        QString rel;
        QString href;
        // Both attributes are gathered before the test, as they may come in either order.
        for (const xmlAttr* a = child->properties; a; a = a->next) {
            if (AttributeNameIs(a, "rel"))
                rel = AttributeText(a).trimmed();
            else if (AttributeNameIs(a, "href"))
                href = AttributeText(a).trimmed();
        }
        if (rel.compare(QLatin1String("self"), Qt::CaseInsensitive) == 0 && !href.isEmpty())
            return href;
    }
    return QString();
}

FeedLink FromFile(const QString& path)
{
    // Only a regular file is read: a pipe or a device could block the start.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return {};
    // The document must live until the end of the function, because root and the elements found
    // below it point into it.
    const XmlDocument doc = ReadXmlDocument(info.absoluteFilePath());
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return {};
    // The same elements the OPML and feed readers look for decide.
    if (FindElement(root, "opml"))
        return {FeedLink::Kind::OpmlFile, info.absoluteFilePath()};
    QString self;
    if (xmlNode* rss = FindElement(root, "rss"))
        self = SelfLink(FindElement(rss, "channel"));
    else if (FindElement(root, "rdf:RDF") || FindElement(root, "RDF"))
        self.clear(); // RSS 1.0 has no element that names the feed's own address
    else if (xmlNode* atom = FindElement(root, "feed"))
        self = SelfLink(atom);
    else
        return {};
    // A feed without a usable self link is still a FeedUrl, with an empty target; a relative href
    // such as "/feed.xml" has no scheme and ends up empty too. Other XML gives a default FeedLink
    // instead.
    return {FeedLink::Kind::FeedUrl, FeedLink::HttpForm(self)};
}

} // namespace

QString FeedLink::HttpForm(const QString& link)
{
    const QString text = link.trimmed();
    if (text.isEmpty() || HasControlCharacter(text))
        return QString();
    const int colon = int(text.indexOf(QLatin1Char(':')));
    if (colon <= 0)
        return QString();
    if (!IsFeedScheme(text.left(colon)))
        return WebAddress(text);
    const QString rest = text.mid(colon + 1);
    // feed:https://host/x names the address whole; feed://host/x stands for
    // http://host/x, and some pages write feed://https://host/x.
    if (IsWebScheme(rest))
        return WebAddress(rest);
    if (!rest.startsWith(QLatin1String("//")))
        return QString();
    const QString inner = rest.mid(2);
    if (IsWebScheme(inner))
        return WebAddress(inner);
    return WebAddress(QStringLiteral("http://") + inner);
}

FeedLink FeedLink::FromArgument(const QString& argument, const QString& workingDir)
{
    // A path such as "C:\a.opml" has a colon too, but "C" is neither a feed nor a web scheme, so
    // HttpForm returns empty and the argument is tried as a file.
    const QString web = HttpForm(argument);
    if (!web.isEmpty())
        return {Kind::FeedUrl, web};
    if (argument.isEmpty() || HasControlCharacter(argument))
        return {};
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (!url.isValid() || !url.isLocalFile()
            || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            return {};
        return FromFile(url.toLocalFile());
    }
    // A relative path is resolved against the caller's folder, which need not be this process's
    // current one; an absolute path stays as it is.
    return FromFile(QDir(workingDir).absoluteFilePath(argument));
}

QByteArray FeedLink::ToRequest() const
{
    switch (kind) {
    case Kind::FeedUrl:
        // Encoding keeps spaces and line breaks out of the value, so the first space always ends
        // the verb: "/a b.opml" travels as "%2Fa%20b.opml".
        return QByteArray(kOpenUrl.data(), kOpenUrl.size()) + ' ' + QUrl::toPercentEncoding(target);
    case Kind::OpmlFile:
        return QByteArray(kOpenOpml.data(), kOpenOpml.size()) + ' ' + QUrl::toPercentEncoding(target);
    case Kind::None:
        break;
    }
    return QByteArray();
}

FeedLink FeedLink::FromRequest(const QByteArray& line)
{
    const qsizetype space = line.indexOf(' ');
    const QByteArray verb = space < 0 ? line : line.left(space);
    // Trimmed before decoding, so a line ending goes while encoded spaces in the value stay.
    const QString value = space < 0 ? QString() : QUrl::fromPercentEncoding(line.mid(space + 1).trimmed());
    if (verb == QByteArrayView(kOpenUrl.data(), kOpenUrl.size())) {
        // A request is checked as strictly as an argument of the command line.
        const QString web = HttpForm(value);
        // An empty value is accepted, since ToRequest writes one for a feed file without an
        // address. A value that HttpForm turns down is not passed on as empty but gives a default
        // FeedLink.
        if (value.isEmpty() || !web.isEmpty())
            return {Kind::FeedUrl, web};
        return {};
    }
    // The path must be absolute, because the request carries no working folder to resolve it
    // against. Whether the file exists is not looked at here.
    if (verb == QByteArrayView(kOpenOpml.data(), kOpenOpml.size()) && QDir::isAbsolutePath(value)
        && !HasControlCharacter(value))
        return {Kind::OpmlFile, value};
    return {};
}
