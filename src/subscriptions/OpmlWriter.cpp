// SPDX-License-Identifier: MIT
#include "subscriptions/OpmlWriter.h"

#include "feeds/DateTime.h"
#include "platform/AtomicFile.h"
#include "platform/Device.h"
#include "platform/ErrorCodes.h"
#include "util/TextUtil.h"

#include <libxml/tree.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <memory>

namespace {

// Lets unique_ptr own a libxml2 document. xmlFreeDoc releases every node linked into it, so
// BuildDocument can return early at any step once a node is attached.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
// The pointer is borrowed from the byte array. A temporary such as ToUtf8(value) lives until the
// end of the full expression, long enough for a libxml2 call that copies the text, but the result
// must not be stored.
const xmlChar* X(const QByteArray& text) { return reinterpret_cast<const xmlChar*>(text.constData()); }

// Each attribute only when its value is not empty.
bool AddAttribute(xmlNode* node, const char* name, const QString& value)
{
    // Leaving out an empty value counts as success, so false means only that libxml2 could not
    // create the attribute.
    if (value.isEmpty())
        return true;
    return xmlNewProp(node, X(name), X(ToUtf8(value))) != nullptr;
}

// An outline is written when it is a channel or holds one. One without an
// address and without channels below it carries nothing the program reads
// back: at best an empty folder, at worst the stub of an outline cut off
// before its address by a damaged file.
bool HoldsChannel(const ChannelEntry& entry)
{
    if (!entry.xmlUrl.isEmpty())
        return true;
    // Looks at any depth and stops at the first channel: a folder whose only content is a folder
    // with one channel is kept, and so is the inner one.
    return std::any_of(entry.children.begin(), entry.children.end(),
        [](const auto& child) { return child && HoldsChannel(*child); });
}

// Writes the entries in their order and recurses into their children. False leaves a half-built
// tree under parent, which the caller has to drop rather than save.
bool AddOutlines(xmlNode* parent, const std::vector<std::unique_ptr<ChannelEntry>>& entries)
{
    for (const auto& entry : entries) {
        if (!entry || !HoldsChannel(*entry))
            continue;
        xmlNode* outline = xmlNewNode(nullptr, X("outline"));
        if (!outline)
            return false;
        // Linked before its attributes are set, so that a failure further down leaves the node to
        // the document, which frees it.
        xmlAddChild(parent, outline);
        // OpmlReader moves text into an empty title and then clears it, so entries that came from
        // a file get no text attribute here.
        if (!AddAttribute(outline, "title", entry->title) || !AddAttribute(outline, "text", entry->text)
            || !AddAttribute(outline, "description", entry->description)
            || !AddAttribute(outline, "type", entry->type)
            || !AddAttribute(outline, "version", entry->version)
            || !AddAttribute(outline, "xmlUrl", entry->xmlUrl)
            || !AddAttribute(outline, "htmlUrl", entry->htmlUrl)
            || !AddAttribute(outline, "tobrinFlag", entry->flags))
            return false;
        if (!AddOutlines(outline, entry->children))
            return false;
    }
    return true;
}

std::unique_ptr<xmlDoc, DocFree> BuildDocument(const ChannelTree& tree)
{
    std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(X("1.0")));
    if (!doc)
        return nullptr;
    xmlNode* opml = xmlNewNode(nullptr, X("opml"));
    if (!opml)
        return nullptr;
    xmlDocSetRootElement(doc.get(), opml);
    if (!AddAttribute(opml, "version", tree.version))
        return nullptr;
    // The declaration goes out as an ordinary attribute, under the name the reader stored:
    // "xmlns", or "xmlns:p" for a prefix p. It is left out unless both name and address are known.
    if (!tree.namespaceAttribute.isEmpty() && !tree.namespaceUri.isEmpty()
        && !xmlNewProp(opml, X(ToUtf8(tree.namespaceAttribute)), X(ToUtf8(tree.namespaceUri))))
        return nullptr;

    xmlNode* head = xmlNewNode(nullptr, X("head"));
    if (!head)
        return nullptr;
    xmlAddChild(opml, head);
    // The head is made anew on each write from constants and the current UTC time; the title and
    // owner the reader kept in the tree are not used.
    const QString created = FormatDateTime(UtcNowDateTime(), kOpmlDateFormat);
    if (!xmlNewProp(head, X("title"), X(kOpmlHeadTitle))
        || !xmlNewProp(head, X("ownerName"), X(kOpmlOwnerName))
        || !xmlNewProp(head, X("ownerEmail"), X(kOpmlOwnerEmail))
        || !xmlNewProp(head, X("dateCreated"), X(ToUtf8(created))))
        return nullptr;

    xmlNode* body = xmlNewNode(nullptr, X("body"));
    if (!body)
        return nullptr;
    xmlAddChild(opml, body);
    if (!AddOutlines(body, tree.entries))
        return nullptr;
    return doc;
}

bool Fail(std::uint32_t code)
{
    platform::SetLastError(code);
    return false;
}

} // namespace

bool OpmlWriter::WriteFile(
    const ChannelTree& tree, const QString& devicePath, platform::AtomicFile::Previous previous)
{
    const QString host = platform::Device::ToHostPath(devicePath);
    if (host.isEmpty())
        return Fail(platform::ERROR_INVALID_NAME);
    return WriteHostFile(tree, host, previous);
}

bool OpmlWriter::WriteHostFile(const ChannelTree& tree, const QString& hostPath,
    platform::AtomicFile::Previous previous, platform::AtomicFile::Special special)
{
    // The document is complete in memory before the target is touched, so a failure to build it
    // leaves an existing file alone. Empty bytes mean Serialize failed and has already set the
    // error code.
    const QByteArray bytes = Serialize(tree);
    if (bytes.isEmpty())
        return false;
    return platform::AtomicFile::Write(hostPath, bytes, -1, previous, special);
}

QByteArray OpmlWriter::Serialize(const ChannelTree& tree)
{
    const auto doc = BuildDocument(tree);
    if (!doc) {
        Fail(platform::ERROR_OUTOFMEMORY);
        return QByteArray();
    }
    xmlChar* text = nullptr;
    int size = 0;
    // The last argument asks for indented output. libxml2 allocates the buffer and leaves the
    // pointer null when it fails.
    xmlDocDumpFormatMemoryEnc(doc.get(), &text, &size, "UTF-8", 1);
    if (!text) {
        Fail(platform::ERROR_OUTOFMEMORY);
        return QByteArray();
    }
    // Copies the bytes, so the buffer can be released right after; it belongs to libxml2's
    // allocator and has to go back through xmlFree.
    const QByteArray bytes(reinterpret_cast<const char*>(text), size);
    xmlFree(text);
    return bytes;
}
