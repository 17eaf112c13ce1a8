// SPDX-License-Identifier: MIT
// The libxml2 side of the feed and OPML readers: the owned document tree, the
// element search and the value rules that every reader shares.
#pragma once

#include "feeds/XmlEncoding.h"

#include <QByteArray>
#include <QString>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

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

/// The parse options of every document read here: recovery on, no error or
/// warning reports, redundant namespace declarations dropped, CDATA as text.
inline constexpr int kXmlReadOptions
    = XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NSCLEAN | XML_PARSE_NOCDATA;

/// A file's bytes checked and prepared the way ReadXmlDocumentChecked hands
/// them to libxml2, for a reader that parses them some other way.
struct XmlInput {
    QByteArray bytes; ///< re-encoded and with references rewritten
    qsizetype start = 0; ///< past a UTF-8 mark, which libxml2 does not skip in pieces
    XmlInputEncoding encoding;
    QByteArray url; ///< the document's address (the host path)
    bool mended = false; ///< a repair changed the bytes
    XmlReadFailure failure = XmlReadFailure::Unreadable; ///< None when the bytes are there to parse
    /// Memory of its own that bytes refers to while they are the file's
    /// bytes unchanged (nearly every feed), so that a reader can hand each
    /// page back once it is parsed; null when bytes own theirs.
    std::shared_ptr<char> pages;
};
XmlInput ReadXmlInput(const QString& hostPath, XmlRepair repair = XmlRepair::None);
/// The tree of prepared bytes, as ReadXmlDocumentChecked gives it.
XmlReadResult ParseXmlInput(const XmlInput& input, int extraOptions = 0);

/// Hands a piece of input.bytes at a time to libxml2 (an xmlInputReadCallback
/// over an XmlInputCursor), so that it never copies the whole buffer first.
struct XmlInputCursor {
    const char* next = nullptr;
    size_t left = 0;
    /// With releaseRead, the pages of input.pages are handed back to the
    /// system as soon as they are read: input.bytes cannot be read again.
    explicit XmlInputCursor(const XmlInput& input, bool releaseRead = false);
    /// True once a page was handed back.
    bool Released() const { return m_released; }

private:
    friend int ReadXmlInputPiece(void*, char*, int);
    char* m_keptFrom = nullptr; ///< the first page not handed back; null when none may be
    bool m_released = false;
};
int ReadXmlInputPiece(void* cursor, char* buffer, int length);

/// Silences libxml2's generic error output (encoding and input errors reach
/// it whatever the parse options say) while it lives, on this thread.
class QuietXmlMessages {
public:
    QuietXmlMessages();
    ~QuietXmlMessages();
    QuietXmlMessages(const QuietXmlMessages&) = delete;
    QuietXmlMessages& operator=(const QuietXmlMessages&) = delete;

private:
    xmlGenericErrorFunc m_handler;
    void* m_context;
};

/// The tree alone; empty when none was built (see ReadXmlDocumentChecked).
XmlDocument ReadXmlDocument(const QString& hostPath, int extraOptions = 0);

/// English words for a read failure, for the command line and the trace.
const char* XmlReadFailureText(XmlReadFailure failure);

/// Depth-first, pre-order: the node itself, then its element children in
/// document order. Names compare ignoring case; for a prefix bound to a
/// declared namespace libxml2 reports the local name only ("RDF"), otherwise
/// the whole prefixed name ("rdf:RDF"). Null when nothing matches.
xmlNode* FindElement(xmlNode* node, std::string_view name);

/// The value of an element: its whole text content (the text of every
/// descendant, markup and comments left out, script and style elements
/// skipped), trimmed of Unicode white space.
QString ElementText(const xmlNode* element);

/// The same text content, untrimmed.
QString TextContent(const xmlNode* element);

/// The text of an attribute's value, untrimmed.
QString AttributeText(const xmlAttr* attribute);

/// The node's name, trimmed as a value is.
QString NodeName(const xmlNode* node);

/// True when the element's (or attribute's) name equals name ignoring case.
bool ElementNameIs(const xmlNode* node, std::string_view name);
bool AttributeNameIs(const xmlAttr* attribute, std::string_view name);
