// SPDX-License-Identifier: MIT
#include "subscriptions/OpmlReader.h"

#include "feeds/XmlNode.h"
#include "platform/Device.h"

#include <libxml/parserInternals.h>

namespace {

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

void ReadHead(const xmlNode* head, ChannelTree& tree)
{
    const auto take = [&tree](const QString& name, const QString& value) {
        if (value.isEmpty())
            return;
        const auto is = [&name](const char* wanted) {
            return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
        };
        // The first non-empty value of each field wins; the dates are known
        // names but the tree does not keep them.
        if (is("title")) {
            if (tree.title.isEmpty())
                tree.title = value;
        } else if (is("ownername")) {
            if (tree.ownerName.isEmpty())
                tree.ownerName = value;
        } else if (is("owneremail")) {
            if (tree.ownerEmail.isEmpty())
                tree.ownerEmail = value;
        }
    };
    for (const xmlAttr* a = head->properties; a; a = a->next)
        take(QString::fromUtf8(Chars(a->name)), AttributeText(a).trimmed());
    for (const xmlNode* child = head->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            take(NodeName(child), ElementText(child));
    }
}

std::unique_ptr<ChannelEntry> ReadOutline(const xmlNode* outline)
{
    auto entry = std::make_unique<ChannelEntry>();
    for (const xmlAttr* a = outline->properties; a; a = a->next) {
        const QString value = AttributeText(a).trimmed();
        if (value.isEmpty())
            continue;
        QString* field = nullptr;
        if (AttributeNameIs(a, "title"))
            field = &entry->title;
        else if (AttributeNameIs(a, "text"))
            field = &entry->text;
        else if (AttributeNameIs(a, "description"))
            field = &entry->description;
        else if (AttributeNameIs(a, "type"))
            field = &entry->type;
        else if (AttributeNameIs(a, "version"))
            field = &entry->version;
        else if (AttributeNameIs(a, "url"))
            field = &entry->url;
        else if (AttributeNameIs(a, "xmlurl"))
            field = &entry->xmlUrl;
        else if (AttributeNameIs(a, "htmlurl"))
            field = &entry->htmlUrl;
        else if (AttributeNameIs(a, "tobrinflag"))
            field = &entry->flags;
        if (field)
            *field = value;
    }
    if (entry->title.isEmpty())
        entry->title = entry->text;
    entry->text.clear();
    // Some programs export a subscription with an empty title; its address
    // is then the only name it has.
    if (entry->title.isEmpty())
        entry->title = entry->xmlUrl;
    if (entry->title.isEmpty())
        return nullptr;
    entry->kind = ChannelEntry::KindFor(entry->xmlUrl);
    return entry;
}

struct OutlineCount {
    int entries = 0;
    int channels = 0;
};

// Outlines nest no deeper than the parser lets elements nest, so plain
// recursion is bounded. False when the file holds more outlines than are read.
bool ReadOutlines(const xmlNode* first, std::vector<std::unique_ptr<ChannelEntry>>& into, OutlineCount& count)
{
    for (const xmlNode* node = first; node; node = node->next) {
        if (!ElementNameIs(node, "outline"))
            continue;
        auto entry = ReadOutline(node);
        if (!entry)
            continue; // its sub-outlines go with it
        if (++count.entries > kMaxOpmlEntries)
            return false;
        if (!entry->xmlUrl.isEmpty())
            ++count.channels;
        if (!ReadOutlines(node->children, entry->children, count))
            return false;
        into.push_back(std::move(entry));
    }
    return true;
}

OpmlReadFailure ReadDocument(xmlDoc* doc, OpmlReadResult& result)
{
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNode* opml = FindElement(root, "opml");
    if (!opml)
        return OpmlReadFailure::NotOpml;

    auto tree = std::make_unique<ChannelTree>();
    for (const xmlAttr* a = opml->properties; a; a = a->next) {
        if (AttributeNameIs(a, "version"))
            tree->version = AttributeText(a);
    }
    if (const xmlNs* ns = opml->nsDef) {
        // The parser leaves an ampersand of a declaration's value as "&#38;"
        // (it expands references only for attributes of the tree).
        tree->namespaceUri
            = QString::fromUtf8(Chars(ns->href)).replace(QLatin1String("&#38;"), QLatin1String("&"));
        // A default declaration has no prefix; it is kept as "xmlns" so that
        // writing the tree back declares the same namespace.
        tree->namespaceAttribute = ns->prefix
            ? QStringLiteral("xmlns:%1").arg(QString::fromUtf8(Chars(ns->prefix)))
            : QStringLiteral("xmlns");
    }

    const xmlNode* body = nullptr;
    if (xmlNode* head = FindElement(opml, "head")) {
        ReadHead(head, *tree);
        for (const xmlNode* sibling = head->next; sibling && !body; sibling = sibling->next) {
            if (ElementNameIs(sibling, "body"))
                body = sibling;
        }
    } else {
        body = FindElement(root, "body");
    }
    OutlineCount count;
    if (body && !ReadOutlines(body->children, tree->entries, count))
        return OpmlReadFailure::TooManyEntries;
    result.entries = count.entries;
    result.channels = count.channels;
    result.tree = std::move(tree);
    return OpmlReadFailure::None;
}

// Whether some element of the document lies at the deepest level the parser
// builds. It halts there, silently even when recovering, so a file that is
// damaged and reaches that level was cut short by its depth. Walked without
// recursion: the tree can be as deep as the parser allows.
bool ReachesParserDepthLimit(const xmlNode* root)
{
    const auto limit = static_cast<unsigned int>(xmlParserMaxDepth);
    unsigned int depth = 1;
    for (const xmlNode* node = root; node;) {
        if (node->type == XML_ELEMENT_NODE && depth >= limit)
            return true;
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            ++depth;
            continue;
        }
        while (node && !node->next && node != root) {
            node = node->parent;
            --depth;
        }
        if (!node || node == root)
            break;
        node = node->next;
    }
    return false;
}

} // namespace

OpmlReadResult OpmlReader::Read(const QString& devicePath)
{
    const QString host = platform::Device::ToHostPath(devicePath);
    if (host.isEmpty()) {
        OpmlReadResult result;
        result.failure = OpmlReadFailure::Unreadable;
        return result;
    }
    return ReadHost(host);
}

OpmlReadResult OpmlReader::ReadHost(const QString& hostPath)
{
    OpmlReadResult result;
    // A stray NUL would end the document for the parser, and every channel
    // after it would be lost at the next save; an outline the file was cut
    // off inside would come back as a channel without its address or with
    // part of it.
    XmlReadResult read = ReadXmlDocumentChecked(hostPath, 0, XmlRepair::ReadPastDamage);
    switch (read.failure) {
    case XmlReadFailure::None:
        break;
    case XmlReadFailure::TooLarge:
        result.failure = OpmlReadFailure::TooLarge;
        return result;
    case XmlReadFailure::TooManyAttributes:
        result.failure = OpmlReadFailure::TooComplex;
        return result;
    case XmlReadFailure::NotXml:
        result.failure = OpmlReadFailure::NotXml;
        return result;
    case XmlReadFailure::Unreadable:
        result.failure = OpmlReadFailure::Unreadable;
        return result;
    }
    result.wellFormed = read.wellFormed;
    result.failure = ReadDocument(read.doc.get(), result);
    if (!read.wellFormed)
        result.tooDeep = ReachesParserDepthLimit(xmlDocGetRootElement(read.doc.get()));
    return result;
}

QString OpmlReader::FailureText(OpmlReadFailure failure)
{
    switch (failure) {
    case OpmlReadFailure::None:
        return QString();
    case OpmlReadFailure::Unreadable:
        return QLatin1String(XmlReadFailureText(XmlReadFailure::Unreadable));
    case OpmlReadFailure::TooLarge:
        return QLatin1String(XmlReadFailureText(XmlReadFailure::TooLarge));
    case OpmlReadFailure::TooComplex:
        return QLatin1String(XmlReadFailureText(XmlReadFailure::TooManyAttributes));
    case OpmlReadFailure::NotXml:
        return QLatin1String(XmlReadFailureText(XmlReadFailure::NotXml));
    case OpmlReadFailure::NotOpml:
        return QStringLiteral("the file has no opml element");
    case OpmlReadFailure::TooManyEntries:
        return QStringLiteral("the file has more than %1 outlines").arg(kMaxOpmlEntries);
    }
    return QString();
}

std::unique_ptr<ChannelTree> OpmlReader::ReadFile(const QString& devicePath) { return Read(devicePath).tree; }

std::unique_ptr<ChannelTree> OpmlReader::ReadHostFile(const QString& hostPath)
{
    return ReadHost(hostPath).tree;
}
