// SPDX-License-Identifier: MIT
// Importing the channels of an OPML file: every channel of the file that is
// not yet subscribed, at any depth, appended flat to the subscriptions and
// saved once. The channel list's "Select OPML file" and `podcasts-cli import`
// present it.
#pragma once

#include "subscriptions/OpmlReader.h"

#include <QString>

struct OpmlImportResult {
    enum class Outcome {
        Added, ///< channels were added and saved
        NothingNew, ///< every channel of the file is subscribed already; nothing was saved
        Incorrect, ///< not an OPML file with entries
        NotSaved, ///< the subscription file could not be written; nothing was added
    };
    Outcome outcome = Outcome::Incorrect;
    int added = 0;
    /// The numbered text for the user: "\"%d\" channel(s) added.", the
    /// all-added text, "The OPML file is incorrect." or the not-saved text.
    QString text;
    /// Why a file is incorrect, in the reader's words; empty otherwise.
    QString detail;

    bool IsError() const { return outcome == Outcome::Incorrect || outcome == Outcome::NotSaved; }
    /// The text, then the detail on a line of its own.
    QString Message() const;
};

class OpmlImport {
public:
    /// Imports the file at a device path (the file chooser's).
    static OpmlImportResult FromFile(const QString& devicePath);
    /// The same for a path on the host (the command line's).
    static OpmlImportResult FromHostFile(const QString& hostPath);
    /// Imports what was read. The subscription file is written only when a
    /// channel was added; when that write fails, the added channels are taken
    /// back out of the model, so it again says what the file says.
    static OpmlImportResult FromRead(OpmlReadResult read);
};
