// SPDX-License-Identifier: MIT
// What a link or a file handed to the program asks for: a web browser passes
// feed:, podcast:, itpc: or pcast: links, a file manager passes OPML and feed
// files. The link travels to a running instance as one request line.
#pragma once

#include <QByteArray>
#include <QString>

struct FeedLink {
    enum class Kind {
        None, ///< nothing the program opens
        FeedUrl, ///< subscribe: target is the http(s) address, or empty when a feed file names none
        OpmlFile, ///< import: target is the file's absolute host path
    };
    Kind kind = Kind::None;
    QString target;

    /// The http(s) address behind a feed link: feed://h/x and podcast://,
    /// itpc://, pcast:// become http://h/x; feed:https://h/x (or
    /// podcast:https://...) becomes https://h/x; http(s) addresses stay. Empty
    /// for anything else, a link without a host, or one with control characters.
    static QString HttpForm(const QString& link);

    /// One argument of the command line: a feed link, or a file (path or
    /// file: URL, relative to workingDir) whose document is OPML or a feed. A
    /// feed file stands for the address it declares as its own (its link
    /// with rel="self"). None for anything else, a missing file among them.
    static FeedLink FromArgument(const QString& argument, const QString& workingDir);

    /// The request line for a running instance ("open-url ..." or
    /// "open-opml ..."); empty for None.
    QByteArray ToRequest() const;
    /// The link a request line stands for; None when it is no open request.
    static FeedLink FromRequest(const QByteArray& line);

    bool operator==(const FeedLink& other) const = default;
};
