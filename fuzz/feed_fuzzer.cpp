// SPDX-License-Identifier: MIT
// Feeds of any shape through ParseFeedFile's host-path entry, the way a
// downloaded feed reaches it: as a file.
#include "FuzzInput.h"
#include "feeds/FeedJson.h"
#include "feeds/FeedParser.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

QString InputPath()
{
    static const QString path
        = QDir::tempPath() + QStringLiteral("/feed_fuzzer_%1.xml").arg(QString::number(::getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray name = QFile::encodeName(InputPath());
    if (!WriteFuzzInput(InputPath(), data, size))
        return 0;

    if (const std::unique_ptr<Feed> feed = ParseFeedHostFile(InputPath())) {
        // Every text the parser kept is read once more, so a bad string shows here.
        (void)FeedToJson(*feed);
    }
    std::remove(name.constData());
    return 0;
}
