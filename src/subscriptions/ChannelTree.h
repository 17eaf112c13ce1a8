// SPDX-License-Identifier: MIT
// The parsed subscription file: its head fields and the outline entries.
#pragma once

#include "feeds/DateTime.h"
#include "subscriptions/ChannelEntry.h"

#include <QString>

#include <memory>
#include <vector>

struct ChannelTree {
    // The head fields are read for display only; the writer puts its own head.
    QString title;
    QString ownerName;
    QString ownerEmail;
    DateTime dateCreated; ///< not read from the file
    DateTime dateModified; ///< not read from the file
    std::vector<std::unique_ptr<ChannelEntry>> entries; ///< the top level, in file order
    QString version; ///< the opml element's "version", written back
    QString namespaceUri; ///< URI of the first namespace declared on the opml element
    QString namespaceAttribute; ///< "xmlns:<prefix>" of that declaration ("xmlns" for a default one)
};
