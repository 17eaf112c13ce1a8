// SPDX-License-Identifier: MIT
#include "feeds/HtmlEntities.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// 0x80 to 0x9F; the five bytes windows-1252 leaves undefined keep their code point.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D,
    0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Longer names are no HTML entity and no name a feed's DTD declares.
constexpr qsizetype kMaxNameLength = 64;

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsNameStart(char32_t c) { return IsAsciiLetter(c) || c == '_' || c == ':' || c >= 0x80; }

bool IsNameChar(char32_t c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

/// The character a name stands for in HTML (the XML five included); 0 when none.
char32_t NamedValue(std::string_view name)
{
    static constexpr struct {
        std::string_view name;
        char32_t value;
    } kXml[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& entry : kXml) {
        if (name == entry.name)
            return entry.value;
    }
    const std::string terminated(name);
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(terminated.c_str()));
    return entity ? char32_t(entity->value) : 0;
}

struct Reference {
    qsizetype length = 0; ///< from the ampersand through the semicolon; 0 when no reference starts here
    bool numeric = false;
    char32_t value = 0; ///< of a numeric reference
    qsizetype nameLength = 0; ///< of a named one, starting after the ampersand
};

// p[0] is the ampersand.
template <typename Unit> Reference ReadReference(const Unit* p, qsizetype n)
{
    Reference ref;
    qsizetype i = 1;
    if (i < n && p[i] == '#') {
        ++i;
        const bool hex = i < n && (p[i] == 'x' || p[i] == 'X');
        if (hex)
            ++i;
        const qsizetype digits = i;
        std::uint32_t value = 0;
        for (; i < n; ++i) {
            const char32_t c = char32_t(p[i]);
            std::uint32_t d = 0;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            // Anything past the last code point is as wrong as the next.
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + d, 0x110000);
        }
        if (i == digits || i >= n || p[i] != ';')
            return ref;
        ref.length = i + 1;
        ref.numeric = true;
        ref.value = value;
        return ref;
    }
    if (i >= n || !IsNameStart(char32_t(p[i])))
        return ref;
    while (i < n && i - 1 < kMaxNameLength && IsNameChar(char32_t(p[i])))
        ++i;
    if (i >= n || p[i] != ';' || i - 1 > kMaxNameLength)
        return ref;
    ref.length = i + 1;
    ref.nameLength = i - 1;
    return ref;
}

// A numeric reference's character as browsers read it.
char32_t NumericValue(char32_t value)
{
    const char32_t c = Windows1252CodePoint(value);
    return IsXmlChar(c) ? c : 0xFFFD;
}

std::string_view View(const char* begin, qsizetype from, qsizetype length)
{
    return std::string_view(begin + from, size_t(length));
}

bool StartsWith(const char* begin, qsizetype n, qsizetype at, std::string_view text)
{
    return n - at >= qsizetype(text.size()) && View(begin, at, qsizetype(text.size())) == text;
}

// The position just past marker, searching from from; n when it never comes.
qsizetype SkipPast(const char* begin, qsizetype n, qsizetype from, std::string_view marker)
{
    const size_t found = View(begin, 0, n).find(marker, size_t(from));
    return found == std::string_view::npos ? n : qsizetype(found + marker.size());
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// A general entity of the internal subset: its name, and the text a
/// reference to it is replaced with here (empty: left to libxml2).
struct Declared {
    std::string name;
    std::string text;
};

// libxml2 keeps a reference to a declared entity as a node of its own, which
// no reader takes for text; a value of plain text and character references
// is put in its place instead, quotes written as references so that it
// fits into an attribute value as well.
std::string PlainReplacement(std::string_view value)
{
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '<' || c == '%' || (c == '&' && (i + 1 >= value.size() || value[i + 1] != '#')))
            return std::string();
        if (c == '"')
            text += "&#34;";
        else if (c == '\'')
            text += "&#39;";
        else
            text += c;
    }
    return text;
}

// From "<!DOCTYPE" to the '>' that closes it, collecting the general
// entities its internal subset declares.
qsizetype SkipDoctype(const char* begin, qsizetype n, qsizetype at, std::vector<Declared>& declared)
{
    qsizetype i = at + 9;
    bool subset = false;
    while (i < n) {
        const char c = begin[i];
        if (c == '"' || c == '\'') {
            const void* close = std::memchr(begin + i + 1, c, size_t(n - i - 1));
            i = close ? static_cast<const char*>(close) - begin + 1 : n;
        } else if (!subset && c == '[') {
            subset = true;
            ++i;
        } else if (subset && c == ']') {
            subset = false;
            ++i;
        } else if (!subset && c == '>') {
            return i + 1;
        } else if (subset && StartsWith(begin, n, i, "<!--")) {
            i = SkipPast(begin, n, i + 4, "-->");
        } else if (subset && StartsWith(begin, n, i, "<!ENTITY")) {
            i += 8;
            while (i < n && IsBlank(begin[i]))
                ++i;
            if (i < n && begin[i] == '%')
                continue; // a parameter entity is never referenced from content
            const qsizetype name = i;
            while (i < n && IsNameChar(static_cast<unsigned char>(begin[i])))
                ++i;
            if (i == name)
                continue;
            Declared entity {std::string(begin + name, size_t(i - name)), std::string()};
            while (i < n && IsBlank(begin[i]))
                ++i;
            if (i < n && (begin[i] == '"' || begin[i] == '\'')) {
                const void* close = std::memchr(begin + i + 1, begin[i], size_t(n - i - 1));
                const qsizetype end = close ? static_cast<const char*>(close) - begin : n;
                entity.text = PlainReplacement(View(begin, i + 1, end - i - 1));
                i = end + 1;
            }
            declared.push_back(std::move(entity));
        } else {
            ++i;
        }
    }
    return n;
}

// The first "<!" or "<?" at from or after it, before limit; limit when none.
qsizetype NextSkippedPart(const char* begin, qsizetype limit, qsizetype from)
{
    while (from < limit) {
        const void* open = std::memchr(begin + from, '<', size_t(limit - from));
        if (!open)
            return limit;
        const qsizetype at = static_cast<const char*>(open) - begin;
        if (at + 1 < limit && (begin[at + 1] == '!' || begin[at + 1] == '?'))
            return at;
        from = at + 1;
    }
    return limit;
}

// Past a comment, CDATA section, processing instruction or DOCTYPE at at.
qsizetype SkipPart(const char* begin, qsizetype n, qsizetype at, std::vector<Declared>& declared)
{
    if (StartsWith(begin, n, at, "<!--"))
        return SkipPast(begin, n, at + 4, "-->");
    if (StartsWith(begin, n, at, "<![CDATA["))
        return SkipPast(begin, n, at + 9, "]]>");
    if (StartsWith(begin, n, at, "<?"))
        return SkipPast(begin, n, at + 2, "?>");
    if (StartsWith(begin, n, at, "<!DOCTYPE"))
        return SkipDoctype(begin, n, at, declared);
    return at + 2;
}

const Declared* FindDeclared(const std::vector<Declared>& declared, std::string_view name)
{
    // The first declaration of a name is the one that counts.
    for (const Declared& d : declared) {
        if (d.name == name)
            return &d;
    }
    return nullptr;
}

void AppendUtf16(QString& out, char32_t c)
{
    if (c >= 0x10000) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

} // namespace

char32_t Windows1252CodePoint(char32_t codePoint)
{
    return codePoint >= 0x80 && codePoint <= 0x9F ? kWindows1252High[codePoint - 0x80] : codePoint;
}

bool RewriteXmlReferences(QByteArray& bytes)
{
    const char* const begin = bytes.constData();
    const qsizetype n = bytes.size();
    std::vector<Declared> declared;
    QByteArray out;
    qsizetype copied = 0;
    const auto replace = [&](qsizetype at, qsizetype length, std::string_view with) {
        if (out.isEmpty())
            out.reserve(n + n / 64);
        out.append(begin + copied, at - copied);
        out.append(with.data(), qsizetype(with.size()));
        copied = at + length;
    };
    const auto numeric = [](char32_t c) { return "&#" + std::to_string(std::uint32_t(c)) + ';'; };

    qsizetype i = 0;
    while (i < n) {
        // From one ampersand to the next with memchr: most of a large feed
        // holds none, and only "<!" and "<?" open a part to skip.
        const void* amp = std::memchr(begin + i, '&', size_t(n - i));
        if (!amp)
            break;
        const qsizetype at = static_cast<const char*>(amp) - begin;
        const qsizetype section = NextSkippedPart(begin, at, i);
        if (section < at) {
            i = SkipPart(begin, n, section, declared);
            continue;
        }
        i = at;
        const Reference ref = ReadReference(begin + i, n - i);
        if (ref.length == 0) {
            replace(i, 1, "&#38;");
        } else if (ref.numeric) {
            const char32_t c = NumericValue(ref.value);
            if (c != ref.value)
                replace(i, ref.length, numeric(c));
        } else {
            const std::string_view name = View(begin, i + 1, ref.nameLength);
            if (const Declared* entity = FindDeclared(declared, name)) {
                if (!entity->text.empty())
                    replace(i, ref.length, entity->text);
            } else {
                const char32_t c = NamedValue(name);
                // An unknown name reads as the text it is.
                if (c)
                    replace(i, ref.length, numeric(c));
                else
                    replace(i, 1, "&#38;");
            }
        }
        i += ref.length ? ref.length : 1;
    }
    if (copied == 0)
        return false;
    out.append(begin + copied, n - copied);
    bytes = std::move(out);
    return true;
}

QString DecodeHtmlReferences(const QString& text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text;
    const char16_t* const p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype copied = 0;
    while (amp >= 0) {
        const Reference ref = ReadReference(p + amp, n - amp);
        char32_t c = 0;
        if (ref.numeric) {
            c = NumericValue(ref.value);
        } else if (ref.length) {
            std::string name;
            for (qsizetype k = 0; k < ref.nameLength && name.size() == size_t(k); ++k) {
                if (p[amp + 1 + k] < 0x80)
                    name += char(p[amp + 1 + k]);
            }
            if (name.size() == size_t(ref.nameLength))
                c = NamedValue(name);
        }
        if (c) {
            out.append(QStringView(p + copied, amp - copied));
            AppendUtf16(out, c);
            copied = amp + ref.length;
        }
        amp = text.indexOf(u'&', amp + (c ? ref.length : 1));
    }
    out.append(QStringView(p + copied, n - copied));
    return out;
}
