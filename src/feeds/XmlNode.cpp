// SPDX-License-Identifier: MIT
#include "feeds/XmlNode.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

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

// The parse options silence the parser, but encoding and input errors still
// reach libxml2's generic handler, which prints to standard error. The
// handler is per thread, so this holds for a worker's parse as well.
class QuietXmlMessages {
public:
    QuietXmlMessages()
        : m_handler(xmlGenericError)
        , m_context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, IgnoreXmlMessage);
    }
    ~QuietXmlMessages() { xmlSetGenericErrorFunc(m_context, m_handler); }
    QuietXmlMessages(const QuietXmlMessages&) = delete;
    QuietXmlMessages& operator=(const QuietXmlMessages&) = delete;

private:
    xmlGenericErrorFunc m_handler;
    void* m_context;
};

bool CarriesText(const xmlNode* node)
{
    return node && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content;
}

} // namespace

XmlDocument ReadXmlDocument(const QString& hostPath, int extraOptions)
{
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });

    if (hostPath.isEmpty())
        return nullptr;
    const QByteArray name = QFile::encodeName(hostPath);
    if (name.contains('\0'))
        return nullptr;
    constexpr int options
        = XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NSCLEAN | XML_PARSE_NOCDATA;
    const QuietXmlMessages quiet;
    return XmlDocument(xmlReadFile(name.constData(), nullptr, options | extraOptions));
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

QString ElementText(const xmlNode* element)
{
    if (!element)
        return QString();
    const xmlNode* first = element->children;
    if (!CarriesText(first))
        return QString();
    return QString::fromUtf8(Chars(first->content)).trimmed();
}

QString FirstChildText(const xmlNode* element)
{
    if (!element)
        return QString();
    const xmlNode* first = element->children;
    if (!CarriesText(first))
        return QString();
    return QString::fromUtf8(Chars(first->content));
}

bool FirstChildCarriesText(const xmlNode* element) { return element && CarriesText(element->children); }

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
