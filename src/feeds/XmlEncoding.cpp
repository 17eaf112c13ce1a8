// SPDX-License-Identifier: MIT
#include "feeds/XmlEncoding.h"

#include "feeds/HtmlEntities.h"

#include <QString>
#include <QStringDecoder>

#include <libxml/encoding.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The labels that name windows-1252 for a browser: Latin-1 and ASCII
// documents are nearly always windows-1252 ones (curly quotes, dashes).
constexpr std::string_view kWindows1252Labels[] = {"ansi_x3.4-1968", "ascii", "cp1252", "cp819",
    "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1",
    "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252"};

constexpr std::string_view kUtf8Labels[]
    = {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"};

// On single-byte text these labels are wrong, and the text is read as UTF-8.
constexpr std::string_view kWideLabels[] = {"iso-10646-ucs-2", "iso-10646-ucs-4", "ucs-2", "ucs-4", "unicode",
    "utf-16", "utf-16be", "utf-16le", "utf-32", "utf-32be", "utf-32le", "utf16", "utf32"};

// Stateful 7-bit encodings carry '&' and '<' bytes inside their characters.
constexpr std::string_view kSevenBitPrefixes[] = {"iso-2022", "csiso2022", "utf-7", "hz-gb", "utf7"};

template <size_t N> bool IsOneOf(const std::string& label, const std::string_view (&labels)[N])
{
    for (const std::string_view l : labels) {
        if (label == l)
            return true;
    }
    return false;
}

unsigned char Byte(const QByteArray& bytes, qsizetype i) { return static_cast<unsigned char>(bytes[i]); }

void AppendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the UTF-8 sequence at i, or 0 when the byte starts none.
qsizetype Utf8SequenceAt(const unsigned char* p, qsizetype n, qsizetype i)
{
    const unsigned char lead = p[i];
    const auto cont = [&](qsizetype k, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i + k < n && p[i + k] >= low && p[i + k] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return cont(1) ? 2 : 0;
    if (lead == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (lead == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (lead == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (lead == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

/// UTF-8 where the bytes are UTF-8, windows-1252 for each byte that is not,
/// and U+0080 to U+009F (control codes no feed means) as windows-1252 too:
/// that is how they come from a windows-1252 text converted as Latin-1.
/// True when anything changed.
bool MendUtf8(QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QByteArray out;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        // A block of ASCII at a time (a loop the compiler vectorises):
        // nearly all of a feed.
        constexpr qsizetype kBlock = 256;
        if (n - i >= kBlock) {
            std::uint64_t any = 0;
            for (qsizetype k = 0; k < kBlock; k += 8) {
                std::uint64_t word;
                std::memcpy(&word, p + i + k, 8);
                any |= word;
            }
            if ((any & 0x8080808080808080ULL) == 0) {
                i += kBlock;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const qsizetype length = Utf8SequenceAt(p, n, i);
        char32_t c = 0;
        if (length == 0)
            c = Windows1252CodePoint(p[i]);
        else if (length == 2 && p[i] == 0xC2 && p[i + 1] <= 0x9F)
            c = Windows1252CodePoint(p[i + 1]);
        if (c == 0) {
            i += length;
            continue;
        }
        if (out.isEmpty())
            out.reserve(n + 16);
        out.append(bytes.constData() + copied, i - copied);
        AppendUtf8(out, c);
        i += length ? length : 1;
        copied = i;
    }
    if (copied == 0)
        return false;
    out.append(bytes.constData() + copied, n - copied);
    bytes = std::move(out);
    return true;
}

void Windows1252ToUtf8(QByteArray& bytes)
{
    qsizetype first = 0;
    while (first < bytes.size() && Byte(bytes, first) < 0x80)
        ++first;
    if (first == bytes.size())
        return;
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8);
    out.append(bytes.constData(), first);
    for (qsizetype i = first; i < bytes.size(); ++i)
        AppendUtf8(out, Windows1252CodePoint(Byte(bytes, i)));
    bytes = std::move(out);
}

void WideToUtf8(QByteArray& bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decode(encoding);
    const QString text = decode(bytes);
    bytes = text.toUtf8();
}

// The encoding label of the XML declaration, in lower case; empty when there is none.
std::string DeclaredLabel(const QByteArray& bytes)
{
    const std::string_view head(bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), 1024)));
    size_t start = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (start < head.size()
        && (head[start] == ' ' || head[start] == '\t' || head[start] == '\n' || head[start] == '\r'))
        ++start;
    if (head.substr(start, 5) != "<?xml")
        return {};
    const size_t end = head.find("?>", start);
    const std::string_view decl = head.substr(start, end == std::string_view::npos ? head.npos : end - start);
    size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at += 8;
    while (at < decl.size()
        && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\n' || decl[at] == '\r' || decl[at] == '='))
        ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\''))
        return {};
    const size_t close = decl.find(decl[at], at + 1);
    if (close == std::string_view::npos)
        return {};
    std::string label(decl.substr(at + 1, close - at - 1));
    for (char& c : label)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    // Blanks around a label are a typing slip, not part of it.
    const size_t first = label.find_first_not_of(" \t\r\n");
    const size_t last = label.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : label.substr(first, last - first + 1);
}

bool DecoderKnows(const std::string& label)
{
    xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(label.c_str());
    if (!handler)
        return false;
    xmlCharEncCloseFunc(handler);
    return true;
}

XmlInputEncoding AsUtf8()
{
    XmlInputEncoding input;
    input.encoding = "UTF-8";
    input.options = XML_PARSE_IGNORE_ENC;
    return input;
}

} // namespace

XmlInputEncoding PrepareXmlBytes(QByteArray& bytes)
{
    const auto b = [&bytes](qsizetype i) { return i < bytes.size() ? Byte(bytes, i) : -1; };
    // Four bytes decide UTF-32 (with a mark or around a first '<') before
    // the UTF-16 mark they begin with is taken for one.
    struct Wide {
        int b0, b1, b2, b3;
        QStringConverter::Encoding encoding;
    };
    static constexpr Wide kWide[] = {
        {0xFF, 0xFE, 0x00, 0x00, QStringConverter::Utf32LE},
        {0x00, 0x00, 0xFE, 0xFF, QStringConverter::Utf32BE},
        {0x3C, 0x00, 0x00, 0x00, QStringConverter::Utf32LE},
        {0x00, 0x00, 0x00, 0x3C, QStringConverter::Utf32BE},
        {0xFF, 0xFE, -2, -2, QStringConverter::Utf16LE},
        {0xFE, 0xFF, -2, -2, QStringConverter::Utf16BE},
        {0x3C, 0x00, -2, 0x00, QStringConverter::Utf16LE},
        {0x00, 0x3C, 0x00, -2, QStringConverter::Utf16BE},
    };
    for (const Wide& w : kWide) {
        const auto is = [&b](qsizetype i, int want) { return want == -2 ? b(i) >= 0 : b(i) == want; };
        if (is(0, w.b0) && is(1, w.b1) && is(2, w.b2) && is(3, w.b3)) {
            WideToUtf8(bytes, w.encoding);
            return AsUtf8();
        }
    }
    // EBCDIC ("<?xm" in code page 37) is left to libxml2 whole.
    if (b(0) == 0x4C && b(1) == 0x6F && b(2) == 0xA7 && b(3) == 0x94) {
        XmlInputEncoding input;
        input.asciiCompatible = false;
        return input;
    }

    if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        // The mark decides, whatever the declaration says.
        MendUtf8(bytes);
        return AsUtf8();
    }
    const std::string label = DeclaredLabel(bytes);
    if (IsOneOf(label, kWindows1252Labels)) {
        Windows1252ToUtf8(bytes);
        return AsUtf8();
    }
    const bool utf8 = label.empty() || IsOneOf(label, kUtf8Labels) || IsOneOf(label, kWideLabels);
    if (utf8 || !DecoderKnows(label)) {
        MendUtf8(bytes);
        // Without a label, or with one of the two it knows, libxml2 reads
        // UTF-8 by itself, and faster than through a decoder.
        if (label.empty() || label == "utf-8" || label == "utf8")
            return XmlInputEncoding {};
        return AsUtf8();
    }
    XmlInputEncoding input;
    for (const std::string_view prefix : kSevenBitPrefixes) {
        if (std::string_view(label).starts_with(prefix))
            input.asciiCompatible = false;
    }
    return input;
}
