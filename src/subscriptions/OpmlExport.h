// SPDX-License-Identifier: MIT
// Exporting the subscriptions: the whole channel tree written as an OPML file
// in the program's own layout. The channel list's Export and
// `podcasts-cli export` present it.
#pragma once

#include <QString>

struct OpmlExportResult {
    bool written = false;
    /// "<path>\r\ncreated." or "Creating <path>\r\n failed."
    QString text;
};

class OpmlExport {
public:
    static inline const QString kDefaultFileName = QStringLiteral("export.opml");
    static inline const QString kExtension = QStringLiteral("opml");

    /// The folder the chooser opens in: the Podcasts folder of My Device,
    /// made when missing.
    static QString DefaultFolder();
    /// Writes the tree to a device path, whose folder must exist.
    static OpmlExportResult ToFile(const QString& devicePath);
    /// The same for a path on the host; the texts show it as given.
    static OpmlExportResult ToHostFile(const QString& hostPath);
};
