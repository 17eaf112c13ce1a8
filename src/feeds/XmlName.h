// SPDX-License-Identifier: MIT
// An element's or attribute's name folded once, for readers that compare
// each child against a table of names.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

class XmlName {
public:
    explicit XmlName(const xmlNode* node);
    explicit XmlName(const xmlAttr* attribute);

    /// lowerName is ASCII in lower case; the comparison ignores case as
    /// ElementNameIs does.
    bool Is(std::string_view lowerName) const { return m_folded == lowerName; }

private:
    std::string m_folded;
};
