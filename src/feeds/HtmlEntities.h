// SPDX-License-Identifier: MIT
// Character references as feeds write them: HTML entity names nobody
// declared, windows-1252 code points written as numbers, and bare ampersands.
#pragma once

#include <QByteArray>
#include <QString>

/// The character windows-1252 puts at a byte of 0x80 to 0x9F (and the byte's
/// own code point for the five it leaves undefined); any other code point is
/// returned unchanged.
char32_t Windows1252CodePoint(char32_t codePoint);

/// Rewrites the references of an ASCII-compatible XML document (UTF-8 or a
/// legacy single- or multi-byte encoding) so that libxml2 reads each as
/// written: an HTML entity name becomes its numeric reference, the five XML
/// names too (libxml2 drops every entity reference after the document's
/// first error, never a numeric one), a number of 0x80 to 0x9F becomes the
/// windows-1252 character, a reference to no character U+FFFD, and an
/// ampersand that starts no reference (or an unknown name) stays text.
/// A name the internal subset declares as plain text is replaced by that
/// text; other declared names are left to libxml2.
/// Comments, CDATA sections, processing instructions and the DOCTYPE are
/// left as they are. True when anything changed.
bool RewriteXmlReferences(QByteArray& bytes);

/// Decodes the references of an HTML text once: the HTML names, the XML
/// ones and numeric references (0x80 to 0x9F read as windows-1252). Anything
/// that is no reference stays as it is.
QString DecodeHtmlReferences(const QString& text);
