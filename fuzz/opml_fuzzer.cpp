// SPDX-License-Identifier: MIT
// OPML files of any shape through the reader, the way an imported file
// reaches it; every tree read is written back and read again, and must come
// back the same, less the outlines that neither are a channel nor hold one.
#include "FuzzInput.h"
#include "subscriptions/ChannelTreeJson.h"
#include "subscriptions/OpmlReader.h"
#include "subscriptions/OpmlWriter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QString TempPath(const char* name)
{
    // Memory-backed where possible: the writer syncs every file it writes.
    static const QString folder
        = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return folder
        + QStringLiteral("/opml_fuzzer_%1_%2").arg(QString::number(::getpid()), QLatin1String(name));
}

bool HoldsChannel(const ChannelEntry& entry)
{
    if (!entry.xmlUrl.isEmpty())
        return true;
    for (const auto& child : entry.children)
        if (child && HoldsChannel(*child))
            return true;
    return false;
}

// What the writer keeps of the entries read (`a`) against what reads back
// (`b`): only outlines that are or hold a channel, and of each everything but
// the url, which it never writes, and the text, which the reader always clears.
bool SameEntries(
    const std::vector<std::unique_ptr<ChannelEntry>>& a, const std::vector<std::unique_ptr<ChannelEntry>>& b)
{
    size_t j = 0;
    for (const auto& entry : a) {
        if (!entry || !HoldsChannel(*entry))
            continue;
        if (j == b.size())
            return false;
        const ChannelEntry& x = *entry;
        const ChannelEntry& y = *b[j++];
        if (x.title != y.title || x.text != y.text || x.description != y.description || x.type != y.type
            || x.version != y.version || x.xmlUrl != y.xmlUrl || x.htmlUrl != y.htmlUrl || x.kind != y.kind
            || x.flags != y.flags || !SameEntries(x.children, y.children))
            return false;
    }
    return j == b.size();
}

bool SameTree(const ChannelTree& first, const ChannelTree& second)
{
    // A declaration without a URI is not written.
    const bool declared = !first.namespaceAttribute.isEmpty() && !first.namespaceUri.isEmpty();
    return first.version == second.version
        && (declared ? first.namespaceUri : QString()) == second.namespaceUri
        && (declared ? first.namespaceAttribute : QString()) == second.namespaceAttribute
        && SameEntries(first.entries, second.entries);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = TempPath("in.opml");
    const QByteArray name = QFile::encodeName(input);
    if (!WriteFuzzInput(input, data, size))
        return 0;

    if (const auto tree = OpmlReader::ReadHostFile(input)) {
        (void)ChannelTreeToJson(*tree);
        const QString output = TempPath("out.opml");
        if (OpmlWriter::WriteHostFile(*tree, output)) {
            const auto again = OpmlReader::ReadHostFile(output);
            if (!again || !SameTree(*tree, *again)) {
                std::fprintf(stderr, "opml_fuzzer: the tree written does not read back the same\n");
                std::abort();
            }
        }
        std::remove(QFile::encodeName(output).constData());
    }
    std::remove(name.constData());
    return 0;
}
