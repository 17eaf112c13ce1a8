// SPDX-License-Identifier: MIT
#include "feeds/XmlName.h"

#include <QString>

#include <cstring>

namespace {

std::string Fold(const char* name)
{
    if (!name)
        return std::string();
    std::string folded(name);
    bool ascii = true;
    for (char& c : folded) {
        // Stopping here leaves the copy half lowered, which does no harm because the Unicode path
        // starts again from name.
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    if (ascii)
        return folded;
    // Unicode folding can turn a non-ASCII name into an ASCII one (the Kelvin
    // sign folds to "k"); the same folding as a case-insensitive QString compare.
    return QString::fromUtf8(name).trimmed().toCaseFolded().toStdString();
}

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// Each declaration makes its own xmlNs, so differing pointers can still mean one namespace, and
// the address text settles it.
bool SameNamespace(const xmlNs* a, const xmlNs* b)
{
    if (a == b)
        return true;
    if (!a || !b || !a->href || !b->href)
        return false;
    return std::strcmp(Chars(a->href), Chars(b->href)) == 0;
}

} // namespace

XmlName::XmlName(const xmlNode* node)
{
    if (!node || !node->name)
        return;
    const char* name = Chars(node->name);
    if (node->ns) {
        if (node->ns->prefix)
            m_prefix = Fold(Chars(node->ns->prefix));
        const xmlNode* parent = node->parent;
        // The root's parent is the document, which has no ns field to read, so a root with a
        // namespace counts as an extension.
        const xmlNs* parentNs = parent && parent->type == XML_ELEMENT_NODE ? parent->ns : nullptr;
        m_extension = !SameNamespace(node->ns, parentNs);
    } else if (const char* colon = std::strchr(name, ':'); colon && colon != name && colon[1]) {
        // "iTunes:Title" gives prefix "itunes" and name "title"; ":title" and "itunes:" fail the
        // test above and stay whole.
        m_prefix = Fold(std::string(name, colon).c_str());
        m_extension = true;
        name = colon + 1;
    }
    m_folded = Fold(name);
}

// Attributes keep any colon in their name, with Prefix empty and IsExtension false.
XmlName::XmlName(const xmlAttr* attribute)
    : m_folded(attribute ? Fold(Chars(attribute->name)) : std::string())
{
}
