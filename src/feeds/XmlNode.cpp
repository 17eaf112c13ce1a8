// SPDX-License-Identifier: MIT
#include "feeds/XmlNode.h"

#include "feeds/DoubleEncoding.h"
#include "feeds/HtmlEntities.h"
#include "feeds/XmlEncoding.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool NameEquals(const xmlChar* nodeName, std::string_view name)
{
    if (!nodeName)
        return false;
    const std::string_view have(Chars(nodeName));
    if (IsAscii(have) && IsAscii(name)) {
        // The common case, without building two strings per element visited.
        if (have.size() != name.size())
            return false;
        for (size_t i = 0; i < have.size(); ++i) {
            if (AsciiLower(have[i]) != AsciiLower(name[i]))
                return false;
        }
        return true;
    }
    // Unicode case folding can match a non-ASCII name to an ASCII one (the
    // Kelvin sign folds to "k"), so anything else goes the long way.
    const QString left = QString::fromUtf8(have.data(), qsizetype(have.size())).trimmed();
    const QString right = QString::fromUtf8(name.data(), qsizetype(name.size())).trimmed();
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

void IgnoreXmlMessage(void*, const char*, ...) { }

struct ParserContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// The largest number of attributes on one start tag, found by a single pass
// over the bytes: quotes, comments, CDATA sections, processing instructions
// and declarations are skipped, so an '=' there never counts. It only needs
// to be right for tags, where it counts each name="value" by its '='.
int MostAttributesOnOneElement(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    auto skipPast = [&](const char* from, std::string_view marker) {
        // By memchr for the first character: long CDATA sections are most
        // of a feed, and hold it rarely.
        for (const char* at = from; at < end; ++at) {
            at = static_cast<const char*>(std::memchr(at, marker[0], size_t(end - at)));
            if (!at)
                break;
            if (size_t(end - at) >= marker.size() && std::memcmp(at, marker.data(), marker.size()) == 0)
                return at + marker.size();
        }
        return end;
    };
    auto startsWith = [&](const char* at, std::string_view text) {
        return size_t(end - at) >= text.size() && std::equal(text.begin(), text.end(), at);
    };
    int most = 0;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            break;
        if (startsWith(p, "<!--")) {
            p = skipPast(p + 4, "-->");
        } else if (startsWith(p, "<![CDATA[")) {
            p = skipPast(p + 9, "]]>");
        } else if (startsWith(p, "<?")) {
            p = skipPast(p + 2, "?>");
        } else if (startsWith(p, "<!")) {
            p = skipPast(p + 2, ">");
        } else {
            int count = 0;
            char quote = 0;
            for (++p; p < end; ++p) {
                const char c = *p;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++count;
                } else if (c == '>' || c == '<') {
                    break;
                }
            }
            most = std::max(most, count);
        }
    }
    return most;
}

// In a document of two or four bytes per character (a byte-order mark, or
// zero bytes between the first characters) NUL bytes are part of the
// characters; such a document is left as it is.
bool IsAsciiCompatible(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return true;
    const auto b = [&bytes](int i) { return static_cast<unsigned char>(bytes[i]); };
    if ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))
        return false;
    const bool littleEndian = b(0) != 0 && b(1) == 0 && b(3) == 0;
    const bool bigEndian = b(0) == 0 && (b(1) != 0 || b(3) != 0) && b(2) == 0;
    return !littleEndian && !bigEndian;
}

// Turns every byte that no XML document may hold into a blank; true when
// there was one. A blank rather than nothing, so that two names the damage
// separated are not joined into one.
bool BlankForbiddenBytes(QByteArray& bytes)
{
    bool found = false;
    for (char& c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') {
            c = ' ';
            found = true;
        }
    }
    return found;
}

// Drops a start tag the bytes end inside (no '>' outside quotes after its
// '<'): a file cut off there would give an element with only some of its
// attributes, and an address cut short is as good as a wrong one. True when
// one was dropped.
bool DropCutOffStartTag(QByteArray& bytes)
{
    const qsizetype open = bytes.lastIndexOf('<');
    if (open < 0 || open + 1 >= bytes.size())
        return false;
    const char first = bytes[open + 1];
    if (first == '/' || first == '!' || first == '?' || first == ' ' || first == '\t' || first == '\n'
        || first == '\r')
        return false;
    char quote = 0;
    for (qsizetype i = open + 1; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return false;
        }
    }
    bytes.truncate(open);
    return true;
}

bool CarriesText(const xmlNode* node)
{
    return node && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content;
}

// A script's or style sheet's text is code, not words for a listener.
bool IsScriptOrStyle(const xmlNode* node)
{
    return NameEquals(node->name, "script") || NameEquals(node->name, "style");
}

// A value's text, mended when it was plainly encoded twice.
QString ValueText(const char* utf8, qsizetype size)
{
    QString text = QString::fromUtf8(utf8, size);
    if (MayBeDoubleEncoded(utf8, size_t(size)))
        RepairDoubleEncoding(text);
    return text;
}

} // namespace

// The parse options silence the parser, but encoding and input errors still
// reach libxml2's generic handler, which prints to standard error. The
// handler is per thread, so this holds for a worker's parse as well.
QuietXmlMessages::QuietXmlMessages()
    : m_handler(xmlGenericError)
    , m_context(xmlGenericErrorContext)
{
    xmlSetGenericErrorFunc(nullptr, IgnoreXmlMessage);
}

QuietXmlMessages::~QuietXmlMessages() { xmlSetGenericErrorFunc(m_context, m_handler); }

// The bytes handed to libxml2 a read at a time: given the whole buffer at
// once it would first copy it, and a large feed would be held twice while
// its tree is built.
XmlInputCursor::XmlInputCursor(const XmlInput& input, bool releaseRead)
    : next(input.bytes.constData() + input.start)
    , left(size_t(input.bytes.size() - input.start))
{
    if (releaseRead && input.pages && input.bytes.constData() == input.pages.get())
        m_keptFrom = input.pages.get();
}

int ReadXmlInputPiece(void* context, char* buffer, int length)
{
    auto* cursor = static_cast<XmlInputCursor*>(context);
    const size_t n = std::min(cursor->left, size_t(std::max(length, 0)));
    std::memcpy(buffer, cursor->next, n);
    cursor->next += n;
    cursor->left -= n;
    if (cursor->m_keptFrom) {
        // Whole pages behind the cursor are read for good: a large feed
        // then never needs its bytes and its parsed items at once.
        static const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
        char* const readTo = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(cursor->next) & ~(page - 1));
        if (readTo - cursor->m_keptFrom >= 64 * 1024) {
            madvise(cursor->m_keptFrom, size_t(readTo - cursor->m_keptFrom), MADV_DONTNEED);
            cursor->m_keptFrom = readTo;
            cursor->m_released = true;
        }
    }
    return int(n);
}

namespace {

// Up to limit bytes of the file into pages of their own. False when the
// file is larger, or grew while it was read: the caller reads it as before.
bool ReadIntoPages(QFile& file, qint64 size, XmlInput& input, QByteArray& bytes)
{
    if (size <= 0 || size > kMaxXmlDocumentBytes)
        return false;
    // One byte more than the size tells a file that grew while being read.
    const size_t length = size_t(size) + 1;
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    std::shared_ptr<char> pages(static_cast<char*>(mapped), [length](char* p) { munmap(p, length); });
    qint64 got = 0;
    while (got < qint64(length)) {
        const qint64 n = file.read(pages.get() + got, qint64(length) - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (file.error() != QFileDevice::NoError || got != size)
        return false;
    bytes = QByteArray::fromRawData(pages.get(), qsizetype(size));
    input.pages = std::move(pages);
    return true;
}

} // namespace

XmlInput ReadXmlInput(const QString& hostPath, XmlRepair repair)
{
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });

    XmlInput input;
    if (hostPath.isEmpty() || hostPath.contains(QChar(0)))
        return input;
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        return input;
    const qint64 size = file.size();
    if (size > kMaxXmlDocumentBytes) {
        input.failure = XmlReadFailure::TooLarge;
        return input;
    }
    QByteArray bytes;
    if (!ReadIntoPages(file, size, input, bytes)) {
        input.pages.reset();
        if (!file.seek(0))
            return input;
        // One byte more than the limit tells a file that grew while being read.
        bytes = file.read(kMaxXmlDocumentBytes + 1);
        if (file.error() != QFileDevice::NoError)
            return input;
    }
    if (bytes.size() > kMaxXmlDocumentBytes) {
        input.failure = XmlReadFailure::TooLarge;
        return input;
    }
    if (MostAttributesOnOneElement(bytes) > kMaxXmlAttributesPerElement) {
        input.failure = XmlReadFailure::TooManyAttributes;
        return input;
    }

    // The file on disk stays as downloaded; only this copy is re-encoded
    // and has its references spelled the way libxml2 keeps them.
    input.encoding = PrepareXmlBytes(bytes);
    if (input.encoding.asciiCompatible)
        RewriteXmlReferences(bytes);

    if (repair == XmlRepair::ReadPastDamage && IsAsciiCompatible(bytes)) {
        // Both run, whatever the first found.
        input.mended = BlankForbiddenBytes(bytes);
        input.mended = DropCutOffStartTag(bytes) || input.mended;
    }
    // A UTF-8 mark has decided the encoding already, and libxml2 does not
    // skip it in input it reads a piece at a time.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        input.start = 3;
    // Bytes that were re-encoded or rewritten live in a buffer of their own.
    if (input.pages && bytes.constData() != input.pages.get())
        input.pages.reset();
    input.bytes = std::move(bytes);
    // The file name goes along only as the document's address (relative
    // references); nothing is read through it.
    input.url = QFile::encodeName(hostPath);
    input.failure = XmlReadFailure::None;
    return input;
}

XmlReadResult ParseXmlInput(const XmlInput& input, int extraOptions)
{
    XmlReadResult result;
    result.failure = input.failure;
    if (input.failure != XmlReadFailure::None)
        return result;
    result.failure = XmlReadFailure::Unreadable;
    const QuietXmlMessages quiet;
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
    if (!context)
        return result;
    XmlInputCursor cursor(input);
    result.doc.reset(xmlCtxtReadIO(context.get(), ReadXmlInputPiece, nullptr, &cursor, input.url.constData(),
        input.encoding.encoding, kXmlReadOptions | extraOptions | input.encoding.options));
    result.wellFormed = context->wellFormed != 0 && !input.mended;
    result.failure = result.doc ? XmlReadFailure::None : XmlReadFailure::NotXml;
    return result;
}

XmlReadResult ReadXmlDocumentChecked(const QString& hostPath, int extraOptions, XmlRepair repair)
{
    return ParseXmlInput(ReadXmlInput(hostPath, repair), extraOptions);
}

XmlDocument ReadXmlDocument(const QString& hostPath, int extraOptions)
{
    return ReadXmlDocumentChecked(hostPath, extraOptions).doc;
}

const char* XmlReadFailureText(XmlReadFailure failure)
{
    switch (failure) {
    case XmlReadFailure::None:
        return "";
    case XmlReadFailure::Unreadable:
        return "the file cannot be read";
    case XmlReadFailure::TooLarge:
        return "the file is over the 64 MB limit";
    case XmlReadFailure::TooManyAttributes:
        return "an element has more than 1000 attributes";
    case XmlReadFailure::NotXml:
        return "the file is not XML";
    }
    return "";
}

void ReleaseElement(xmlNode* element)
{
    if (!element)
        return;
    xmlUnlinkNode(element);
    xmlFreeNode(element);
}

xmlNode* FindElement(xmlNode* node, std::string_view name)
{
    if (!node)
        return nullptr;
    // Pre-order walk without recursion, so a deeply nested document cannot
    // exhaust the stack.
    xmlNode* const start = node;
    xmlNode* current = node;
    for (;;) {
        if (current->type == XML_ELEMENT_NODE && NameEquals(current->name, name))
            return current;
        xmlNode* next = nullptr;
        if (current->type == XML_ELEMENT_NODE || current == start) {
            for (xmlNode* child = current->children; child; child = child->next) {
                if (child->type == XML_ELEMENT_NODE) {
                    next = child;
                    break;
                }
            }
        }
        while (!next) {
            if (current == start)
                return nullptr;
            for (xmlNode* sibling = current->next; sibling; sibling = sibling->next) {
                if (sibling->type == XML_ELEMENT_NODE) {
                    next = sibling;
                    break;
                }
            }
            if (!next) {
                current = current->parent;
                if (!current)
                    return nullptr;
            }
        }
        current = next;
    }
}

QString ElementText(const xmlNode* element) { return TextContent(element).trimmed(); }

QString TextContent(const xmlNode* element)
{
    if (!element)
        return QString();
    const xmlNode* first = element->children;
    // Nearly every value is one text node (CDATA included).
    if (first && !first->next && CarriesText(first))
        return ValueText(Chars(first->content), qsizetype(std::strlen(Chars(first->content))));
    // Markup inside a value (inline HTML, an xhtml div, a comment in front)
    // is left out and its text kept. A walk by the parent links, so deep
    // markup cannot exhaust the stack; entity references are not entered.
    QByteArray text;
    const xmlNode* node = first;
    while (node && node != element) {
        if (CarriesText(node)) {
            text += Chars(node->content);
        } else if (node->type == XML_ELEMENT_NODE && node->children && !IsScriptOrStyle(node)) {
            node = node->children;
            continue;
        }
        while (!node->next && node->parent && node->parent != element)
            node = node->parent;
        node = node->next;
    }
    return ValueText(text.constData(), text.size());
}

QString AttributeText(const xmlAttr* attribute)
{
    if (!attribute || !attribute->children)
        return QString();
    const xmlNode* value = attribute->children;
    if (value->type == XML_TEXT_NODE && !value->next)
        return QString::fromUtf8(Chars(value->content));
    // A value holding entity references is a list of nodes.
    xmlChar* joined = xmlNodeListGetString(attribute->doc, value, 1);
    const QString text = QString::fromUtf8(Chars(joined));
    xmlFree(joined);
    return text;
}

QString NodeName(const xmlNode* node)
{
    if (!node || !node->name)
        return QString();
    return QString::fromUtf8(Chars(node->name)).trimmed();
}

bool ElementNameIs(const xmlNode* node, std::string_view name)
{
    return node && node->type == XML_ELEMENT_NODE && NameEquals(node->name, name);
}

bool AttributeNameIs(const xmlAttr* attribute, std::string_view name)
{
    return attribute && NameEquals(attribute->name, name);
}
