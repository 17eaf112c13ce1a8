// SPDX-License-Identifier: MIT
// The libxml2 side of the feed and OPML readers: the owned document tree, the
// element search and the value rules that every reader shares.
#pragma once

#include <QString>

#include <libxml/tree.h>

#include <memory>
#include <string_view>

struct XmlDocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

/// A document tree owned by its pointer: whatever path a reader leaves by,
/// the tree is freed.
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentFree>;

/// Whether a reader leaves the elements it has read in the tree, or frees
/// each one as soon as it is read (the tree can then only be freed).
enum class ReadTree { Keep, Release };

/// Unlinks an element from its tree and frees it with its children.
void ReleaseElement(xmlNode* element);

/// Documents larger than this are not read: no feed or subscription file
/// comes near it, and the tree of a document costs a few times its size.
inline constexpr qint64 kMaxXmlDocumentBytes = 64 * 1024 * 1024;
/// More attributes than this on one element are refused before parsing:
/// libxml2's duplicate check costs the square of their number.
inline constexpr int kMaxXmlAttributesPerElement = 1000;

/// Why a file gave no tree.
enum class XmlReadFailure {
    None,
    Unreadable, ///< missing, a folder, or an error while reading
    TooLarge, ///< over kMaxXmlDocumentBytes
    TooManyAttributes, ///< an element over kMaxXmlAttributesPerElement
    NotXml, ///< libxml2 built no document from it
};

/// Whether a read mends the damage that would make libxml2 lose or invent
/// content even when recovering: it ends the document at a NUL byte, and
/// makes an element of a start tag the file was cut off inside, with the
/// attributes as far as they got.
enum class XmlRepair {
    None, ///< hand the bytes to libxml2 as they are
    /// Read the bytes no XML document may hold (NUL and the other C0
    /// controls but tab, line feed and carriage return) as blanks, and leave
    /// out a start tag the file ends inside. The document then counts as
    /// damaged.
    ReadPastDamage,
};

struct XmlReadResult {
    XmlDocument doc;
    /// False when libxml2 had to recover: the tree may hold only part of the file.
    bool wellFormed = false;
    XmlReadFailure failure = XmlReadFailure::None;
};

/// Reads a host file into a tree with recovery on, no error or warning
/// reports, redundant namespace declarations dropped and CDATA sections
/// turned into text; the encoding is decided as PrepareXmlBytes says, and
/// references are spelled as RewriteXmlReferences says. The bytes are read
/// here and handed to libxml2 from memory, so a compressed file is never
/// inflated behind our back. extraOptions are further libxml2 parse options
/// for readers that want them.
XmlReadResult ReadXmlDocumentChecked(
    const QString& hostPath, int extraOptions = 0, XmlRepair repair = XmlRepair::None);

/// The tree alone; empty when none was built (see ReadXmlDocumentChecked).
XmlDocument ReadXmlDocument(const QString& hostPath, int extraOptions = 0);

/// English words for a read failure, for the command line and the trace.
const char* XmlReadFailureText(XmlReadFailure failure);

/// Depth-first, pre-order: the node itself, then its element children in
/// document order. Names compare ignoring case; for a prefix bound to a
/// declared namespace libxml2 reports the local name only ("RDF"), otherwise
/// the whole prefixed name ("rdf:RDF"). Null when nothing matches.
xmlNode* FindElement(xmlNode* node, std::string_view name);

/// The value of an element: the text of its first child, trimmed of Unicode
/// white space; empty when that child is missing or carries no text.
QString ElementText(const xmlNode* element);

/// The text of an attribute's value, untrimmed.
QString AttributeText(const xmlAttr* attribute);

/// The text of the element's first child, untrimmed; empty when that child
/// carries no text.
QString FirstChildText(const xmlNode* element);

/// True when the element's first child is a text node.
bool FirstChildCarriesText(const xmlNode* element);

/// The node's name, trimmed as a value is.
QString NodeName(const xmlNode* node);

/// True when the element's (or attribute's) name equals name ignoring case.
bool ElementNameIs(const xmlNode* node, std::string_view name);
bool AttributeNameIs(const xmlAttr* attribute, std::string_view name);
