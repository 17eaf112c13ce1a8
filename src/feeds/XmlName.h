// SPDX-License-Identifier: MIT
// An element's or attribute's name folded once, for readers that compare
// each child against a table of names.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

class XmlName {
public:
    /// An element's local name. A prefix that no declaration binds is taken
    /// off as well ("itunes:title" is "title"), so a feed that forgot its
    /// declarations reads like one that has them.
    explicit XmlName(const xmlNode* node);
    explicit XmlName(const xmlAttr* attribute);

    /// lowerName is ASCII in lower case; the comparison ignores case as
    /// ElementNameIs does.
    bool Is(std::string_view lowerName) const { return m_folded == lowerName; }

    /// True for an element of another vocabulary than its parent's (itunes,
    /// media, dc, ...): by a namespace other than the parent's, or by an
    /// undeclared prefix.
    bool IsExtension() const { return m_extension; }

    /// The element's prefix in lower case, declared or not; empty without one.
    const std::string& Prefix() const { return m_prefix; }

private:
    std::string m_folded;
    std::string m_prefix;
    bool m_extension = false;
};
