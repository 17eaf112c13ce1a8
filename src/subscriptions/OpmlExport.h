// SPDX-License-Identifier: MIT
// Exporting the subscriptions: the whole channel tree written as an OPML file
// in the program's own layout. The channel list's Export and
// `podcasts-cli export` present it.
#pragma once

#include "platform/AtomicFile.h"

#include <QString>

class SubscriptionStore;

struct OpmlExportResult {
    bool written = false;
    /// "<path>\r\ncreated." or "Creating <path>\r\n failed."
    QString text;
    /// Why the target was not written at all (a folder, a block device);
    /// empty otherwise.
    QString refusal;
};

class OpmlExport {
public:
    static inline const QString kDefaultFileName = QStringLiteral("export.opml");
    static inline const QString kExtension = QStringLiteral("opml");

    /// The folder the chooser opens in: the Podcasts folder of My Device,
    /// made when missing.
    static QString DefaultFolder();
    /// Where the window's export and import choosers start: the user's home
    /// folder (\Home) when it is mapped, else DefaultFolder.
    static QString ChooserFolder();
    /// Writes the tree to a device path, whose folder must exist.
    static OpmlExportResult ToFile(const SubscriptionStore& store, const QString& devicePath);
    /// The same for a path on the host; the texts show it as given. With
    /// Special::Stream a pipe or a character device is written into as it is.
    static OpmlExportResult ToHostFile(const SubscriptionStore& store, const QString& hostPath,
        platform::AtomicFile::Special special = platform::AtomicFile::Special::Refuse);
};
