// SPDX-License-Identifier: MIT
// Importing the channels of an OPML file: every channel of the file that is
// not yet subscribed, at any depth, appended flat to the subscriptions and
// saved once. Only http and https addresses are imported, as by URL; the
// others are counted as skipped. The channel list's "Select OPML file" and `podcasts-cli import`
// present it.
#pragma once

#include "subscriptions/OpmlReader.h"

#include <QString>
#include <QStringList>

class SubscriptionStore;

struct OpmlImportResult {
    enum class Outcome {
        Added, ///< channels were added and saved
        NothingNew, ///< no channel of the file was new; nothing was saved
        Incorrect, ///< not an OPML file with entries
        NotSaved, ///< the subscription file could not be written; nothing was added
        Damaged, ///< not well-formed, and no channel could be added from what was read
        TooDeep, ///< nested deeper than is read, and no channel could be added
        NoChannels, ///< outlines, but not one of them a channel
    };
    Outcome outcome = Outcome::Incorrect;
    int added = 0;
    /// Channels left out for an address other than http or https.
    int skipped = 0;
    /// The numbered text for the user: "\"%d\" channel(s) added.", the
    /// all-added text, "The OPML file is incorrect.", the not-saved text or
    /// the one that says why nothing could be added.
    QString text;
    /// Further numbered lines: what was wrong with a file that still gave
    /// channels, and how many were skipped.
    QStringList notes;
    /// Why a file is incorrect, in the reader's words; empty otherwise.
    QString detail;

    bool IsError() const { return outcome != Outcome::Added && outcome != Outcome::NothingNew; }
    /// The text, each note and then the detail, each on a line of its own.
    QString Message() const;
};

class OpmlImport {
public:
    /// Imports the file at a device path (the file chooser's).
    static OpmlImportResult FromFile(SubscriptionStore& store, const QString& devicePath);
    /// The same for a path on the host (the command line's).
    static OpmlImportResult FromHostFile(SubscriptionStore& store, const QString& hostPath);
    /// Imports what was read. The subscription file is written only when a
    /// channel was added; when that write fails, the added channels are taken
    /// back out of the model, so it again says what the file says.
    static OpmlImportResult FromRead(SubscriptionStore& store, OpmlReadResult read);
};
