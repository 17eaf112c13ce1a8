// SPDX-License-Identifier: MIT
#include "feeds/DoubleEncoding.h"

#include "feeds/HtmlEntities.h"

#include <QByteArray>

#include <cstring>

namespace {

// The windows-1252 byte of a character, or -1 when it has none. The five
// bytes windows-1252 leaves undefined stand for their own C1 code points, as
// Latin-1 reads them.
int Windows1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (char32_t b = 0x80; b <= 0x9F; ++b) {
        if (Windows1252CodePoint(b) == c)
            return int(b);
    }
    return -1;
}

// Length of the well-formed UTF-8 sequence at p (shortest form, no
// surrogates, at most U+10FFFF), 0 when there is none.
int Utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    if (p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

bool MayBeDoubleEncoded(const char* utf8, size_t size)
{
    // "à" to "ô" are C3 A0 to C3 B4 in UTF-8.
    const char* p = utf8;
    const char* const end = utf8 + size;
    while ((p = static_cast<const char*>(std::memchr(p, 0xC3, size_t(end - p))))) {
        if (++p == end)
            return false;
        const auto next = static_cast<unsigned char>(*p);
        if (next >= 0xA0 && next <= 0xB4)
            return true;
    }
    return false;
}

bool RepairDoubleEncoding(QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        const int b = Windows1252Byte(c.unicode());
        if (b < 0)
            return false;
        bytes.append(char(b));
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = p + bytes.size();
    bool longSequence = false;
    while (p < end) {
        const int length = Utf8SequenceLength(p, end);
        if (length == 0)
            return false;
        longSequence = longSequence || length >= 3;
        p += length;
    }
    if (!longSequence)
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}
