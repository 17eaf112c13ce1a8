// SPDX-License-Identifier: MIT
#include "subscriptions/OpmlReader.h"

#include "feeds/XmlNode.h"
#include "platform/Device.h"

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
    if (entry->title.isEmpty())
        return nullptr;
    entry->kind = ChannelEntry::KindFor(entry->xmlUrl);
    return entry;
}

// Outlines nest no deeper than the parser lets elements nest, so plain
// recursion is bounded.
void ReadOutlines(const xmlNode* first, std::vector<std::unique_ptr<ChannelEntry>>& into)
{
    for (const xmlNode* node = first; node; node = node->next) {
        if (!ElementNameIs(node, "outline"))
            continue;
        auto entry = ReadOutline(node);
        if (!entry)
            continue; // its sub-outlines go with it
        ReadOutlines(node->children, entry->children);
        into.push_back(std::move(entry));
    }
}

std::unique_ptr<ChannelTree> ReadDocument(xmlDoc* doc)
{
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNode* opml = FindElement(root, "opml");
    if (!opml)
        return nullptr;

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
    if (body)
        ReadOutlines(body->children, tree->entries);
    return tree;
}

} // namespace

std::unique_ptr<ChannelTree> OpmlReader::ReadFile(const QString& devicePath)
{
    const QString host = platform::Device::ToHostPath(devicePath);
    if (host.isEmpty())
        return nullptr;
    return ReadHostFile(host);
}

std::unique_ptr<ChannelTree> OpmlReader::ReadHostFile(const QString& hostPath)
{
    XmlDocument doc = ReadXmlDocument(hostPath);
    if (!doc)
        return nullptr;
    return ReadDocument(doc.get());
}
