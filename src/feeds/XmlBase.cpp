// SPDX-License-Identifier: MIT
#include "feeds/XmlBase.h"

#include <QUrl>
#include <QVarLengthArray>

namespace {

// A scheme and its colon ("https:", "mailto:"): such an address needs no base.
bool HasScheme(const QString& text)
{
    if (text.isEmpty() || !(text[0].isLetter() && text[0].unicode() < 0x80))
        return false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u':')
            return true;
        const bool schemeChar = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!schemeChar)
            return false;
    }
    return false;
}

} // namespace

QString ResolveReference(const QString& reference, const QString& base)
{
    if (base.isEmpty() || HasScheme(reference))
        return reference;
    const QUrl baseUrl(base);
    if (!baseUrl.isValid())
        return reference;
    // A base that is itself relative (an xml:base of "shows/" in a file of
    // unknown address) gives nothing a download could use.
    if (baseUrl.isRelative())
        return reference;
    const QUrl resolved = baseUrl.resolved(QUrl(reference));
    return resolved.isValid() ? resolved.toString(QUrl::FullyEncoded) : reference;
}

QString ResolveFeedUrl(const xmlNode* node, const QString& text, const QString& feedUrl)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || HasScheme(trimmed))
        return trimmed;
    // Every xml:base from node up to the root; each is read against the one
    // outside it.
    QVarLengthArray<QString, 4> bases;
    for (const xmlNode* n = node; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        if (xmlChar* value = xmlGetNsProp(n, BAD_CAST "base", XML_XML_NAMESPACE)) {
            bases.append(QString::fromUtf8(reinterpret_cast<const char*>(value)).trimmed());
            xmlFree(value);
        }
    }
    QString base = feedUrl.trimmed();
    for (qsizetype i = bases.size() - 1; i >= 0; --i)
        base = ResolveReference(bases[i], base);
    return ResolveReference(trimmed, base);
}
