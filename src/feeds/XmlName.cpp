// SPDX-License-Identifier: MIT
#include "feeds/XmlName.h"

#include <QString>

namespace {

std::string Fold(const xmlChar* name)
{
    if (!name)
        return std::string();
    std::string folded(reinterpret_cast<const char*>(name));
    bool ascii = true;
    for (char& c : folded) {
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
    return QString::fromUtf8(reinterpret_cast<const char*>(name)).trimmed().toCaseFolded().toStdString();
}

} // namespace

XmlName::XmlName(const xmlNode* node)
    : m_folded(node ? Fold(node->name) : std::string())
{
}

XmlName::XmlName(const xmlAttr* attribute)
    : m_folded(attribute ? Fold(attribute->name) : std::string())
{
}
