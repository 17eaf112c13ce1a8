// SPDX-License-Identifier: MIT
// The character encoding of a feed or OPML document as real files have it:
// mislabelled, unlabelled, or labelled with a name no decoder knows.
#pragma once

#include <QByteArray>

/// How libxml2 is to read the bytes PrepareXmlBytes left.
struct XmlInputEncoding {
    const char* encoding = nullptr; ///< null: as the document itself says
    int options = 0; ///< further parse options (the declaration ignored when the bytes were re-encoded)
    bool asciiCompatible = true; ///< '&' and '<' are those bytes wherever they occur
};

/// Decides a document's encoding and, where libxml2 would read it wrongly,
/// re-encodes the bytes as UTF-8 (only the copy in memory: a cached file
/// stays as it was downloaded). A byte-order mark decides first, UTF-32 as
/// well as UTF-8 and UTF-16; then the declared label. ISO-8859-1, US-ASCII
/// and windows-1252 labels read as windows-1252. No label, a UTF-8 label, a
/// UTF-16 or UTF-32 label on single-byte text, and a label no decoder knows
/// read as UTF-8, where each byte that is not part of UTF-8 reads as
/// windows-1252. Every other label is left to libxml2's decoders.
XmlInputEncoding PrepareXmlBytes(QByteArray& bytes);
