// SPDX-License-Identifier: MIT
#include "subscriptions/OpmlWriter.h"

#include "feeds/DateTime.h"
#include "platform/Device.h"
#include "platform/ErrorCodes.h"
#include "util/TextUtil.h"

#include <QFile>

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const xmlChar* X(const QByteArray& text) { return reinterpret_cast<const xmlChar*>(text.constData()); }

// Each attribute only when its value is not empty.
bool AddAttribute(xmlNode* node, const char* name, const QString& value)
{
    if (value.isEmpty())
        return true;
    return xmlNewProp(node, X(name), X(ToUtf8(value))) != nullptr;
}

bool AddOutlines(xmlNode* parent, const std::vector<std::unique_ptr<ChannelEntry>>& entries)
{
    for (const auto& entry : entries) {
        if (!entry)
            continue;
        xmlNode* outline = xmlNewNode(nullptr, X("outline"));
        if (!outline)
            return false;
        xmlAddChild(parent, outline);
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
    if (!tree.namespaceAttribute.isEmpty() && !tree.namespaceUri.isEmpty()
        && !xmlNewProp(opml, X(ToUtf8(tree.namespaceAttribute)), X(ToUtf8(tree.namespaceUri))))
        return nullptr;

    xmlNode* head = xmlNewNode(nullptr, X("head"));
    if (!head)
        return nullptr;
    xmlAddChild(opml, head);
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

bool OpmlWriter::WriteFile(const ChannelTree& tree, const QString& devicePath)
{
    const QString host = platform::Device::ToHostPath(devicePath);
    if (host.isEmpty())
        return Fail(platform::ERROR_INVALID_NAME);
    return WriteHostFile(tree, host);
}

bool OpmlWriter::WriteHostFile(const ChannelTree& tree, const QString& hostPath)
{
    const auto doc = BuildDocument(tree);
    if (!doc)
        return Fail(platform::ERROR_OUTOFMEMORY);

    const QByteArray target = QFile::encodeName(hostPath);
    if (target.isEmpty() || target.contains('\0') || target.endsWith('/'))
        return Fail(platform::ERROR_INVALID_NAME);

    // A fresh name beside the target, so the rename stays on one file system
    // and never clobbers anything but the target itself.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    // Cut so that the temporary name stays within the host's name length.
    const QByteArray name = target.mid(slash + 1).left(200);
    QByteArray temp = (slash < 0 ? QByteArray() : folder) + '.' + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Fail(platform::ErrorFromErrno(errno));
    ::fchmod(fd, 0644);
    ::close(fd);

    const auto discard = [&temp](int err) {
        ::unlink(temp.constData());
        return Fail(platform::ErrorFromErrno(err));
    };
    errno = 0;
    if (xmlSaveFormatFileEnc(temp.constData(), doc.get(), "UTF-8", 1) < 0)
        return discard(errno ? errno : EIO);

    // The bytes must be on the storage before the name points at them.
    const int sync = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (sync < 0)
        return discard(errno);
    const bool synced = ::fsync(sync) == 0;
    const int syncErr = errno;
    ::close(sync);
    if (!synced)
        return discard(syncErr);
    if (::rename(temp.constData(), target.constData()) != 0)
        return discard(errno);
    platform::SetLastError(platform::ERROR_SUCCESS);
    return true;
}
