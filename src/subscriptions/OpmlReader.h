// SPDX-License-Identifier: MIT
// Reads an OPML file (the subscription file or one to import) into a tree.
#pragma once

#include "subscriptions/ChannelTree.h"

#include <QString>

#include <memory>

class OpmlReader {
public:
    /// The tree of the file at a device path; none when the file cannot be
    /// parsed or holds no opml element.
    static std::unique_ptr<ChannelTree> ReadFile(const QString& devicePath);
    /// The same for a path on the host, for tools that take host paths.
    static std::unique_ptr<ChannelTree> ReadHostFile(const QString& hostPath);
};
