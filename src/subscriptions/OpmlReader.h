// SPDX-License-Identifier: MIT
// Reads an OPML file (the subscription file or one to import) into a tree.
#pragma once

#include "subscriptions/ChannelTree.h"

#include <QString>

#include <memory>

/// Why a file gave no tree.
enum class OpmlReadFailure {
    None,
    Unreadable, ///< missing, a folder, unreadable
    TooLarge, ///< over the size any document is read at
    TooComplex, ///< an element with more attributes than are read
    NotXml, ///< not an XML document
    NotOpml, ///< no opml element
    TooManyEntries, ///< more outlines than kMaxOpmlEntries
};

/// More outlines than this are not read: ten thousand subscriptions are
/// already far more than anyone keeps, and each costs memory and a file.
inline constexpr int kMaxOpmlEntries = 50000;

struct OpmlReadResult {
    std::unique_ptr<ChannelTree> tree;
    /// False when the parser had to recover: the tree may hold only part of
    /// the file, and the file must not be written over unseen.
    bool wellFormed = false;
    OpmlReadFailure failure = OpmlReadFailure::None;
    /// Outlines taken into the tree, at every depth.
    int entries = 0;
    /// Of those, the channels: outlines with a feed address.
    int channels = 0;
    /// The elements nest deeper than the parser reads: it stopped there, and
    /// what lay below and after is missing. Never set for a well-formed file.
    bool tooDeep = false;
};

class OpmlReader {
public:
    /// The whole outcome of reading the file at a device path.
    static OpmlReadResult Read(const QString& devicePath);
    /// The same for a path on the host.
    static OpmlReadResult ReadHost(const QString& hostPath);
    /// English words for a failure, for the command line and the trace.
    static QString FailureText(OpmlReadFailure failure);

    /// The tree of the file at a device path; none when the file cannot be
    /// parsed or holds no opml element.
    static std::unique_ptr<ChannelTree> ReadFile(const QString& devicePath);
    /// The same for a path on the host, for tools that take host paths.
    static std::unique_ptr<ChannelTree> ReadHostFile(const QString& hostPath);
};
