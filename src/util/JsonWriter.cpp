// SPDX-License-Identifier: MIT
#include "util/JsonWriter.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Written out once this much has gathered: large enough that a write call
// is rare, small enough to stay in the cache.
constexpr qsizetype kFlushBytes = 64 * 1024;

char HexDigit(unsigned value) { return char(value < 10 ? '0' + value : 'a' + value - 10); }

char* WriteUnicodeEscape(char* out, char16_t u)
{
    *out++ = '\\';
    *out++ = 'u';
    *out++ = HexDigit((u >> 12) & 0xF);
    *out++ = HexDigit((u >> 8) & 0xF);
    *out++ = HexDigit((u >> 4) & 0xF);
    *out++ = HexDigit(u & 0xF);
    return out;
}

// The most bytes one UTF-16 unit can take: an escape.
constexpr size_t kMaxBytesPerUnit = 6;

// Writes a JSON string as QJsonDocument does: quotes, backslashes and
// control characters escaped (short forms where JSON has them), every
// other character as UTF-8, a lone surrogate as an escape. out has room for
// 2 + kMaxBytesPerUnit bytes per unit.
char* WriteJsonString(char* out, const QString& value)
{
    *out++ = '"';
    const auto* p = reinterpret_cast<const char16_t*>(value.utf16());
    const char16_t* const end = p + value.size();
    while (p < end) {
#ifdef __SSE2__
        // Eight units at a time the same way, by vector compares: each is
        // printable ASCII (signed, a unit from 0x8000 up is below 0x20) and
        // neither quote nor backslash, so they pack into eight bytes.
        while (end - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)),
                                                 _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F))),
                _mm_or_si128(
                    _mm_cmpeq_epi16(v, _mm_set1_epi16('"')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'))));
            if (_mm_movemask_epi8(bad))
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
            out += 8;
            p += 8;
        }
#endif
        // Four units at a time while all of them are printable ASCII that
        // needs no escape, as most of a feed's text is. Each test is the
        // word's "some unit is zero" check, exact for the word as a whole.
        constexpr std::uint64_t kOnes = 0x0001000100010001;
        constexpr std::uint64_t kTops = 0x8000800080008000;
        while (end - p >= 4) {
            std::uint64_t w;
            std::memcpy(&w, p, sizeof w);
            const std::uint64_t quote = w ^ (kOnes * '"');
            const std::uint64_t backslash = w ^ (kOnes * '\\');
            if ((w & (kOnes * 0xFF80)) | ((w - kOnes * 0x20) & ~w & kTops)
                | ((quote - kOnes) & ~quote & kTops) | ((backslash - kOnes) & ~backslash & kTops))
                break;
            out[0] = char(p[0]);
            out[1] = char(p[1]);
            out[2] = char(p[2]);
            out[3] = char(p[3]);
            out += 4;
            p += 4;
        }
        if (p == end)
            break;
        const char16_t u = *p++;
        if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
            *out++ = char(u);
        } else if (u < 0x80) {
            *out++ = '\\';
            switch (u) {
            case '"':
                *out++ = '"';
                break;
            case '\\':
                *out++ = '\\';
                break;
            case '\b':
                *out++ = 'b';
                break;
            case '\f':
                *out++ = 'f';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = HexDigit(u >> 4);
                *out++ = HexDigit(u & 0xF);
            }
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate has no UTF-8 form.
            out = WriteUnicodeEscape(out, u);
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    *out++ = '"';
    return out;
}

} // namespace

JsonWriter::JsonWriter(Sink sink, Format format)
    : m_sink(std::move(sink))
    , m_format(format)
{
    Reserve(size_t(kFlushBytes) + 4096);
}

JsonWriter::JsonWriter(std::FILE* stream, Format format)
    : JsonWriter([stream](const char* data, size_t size) { std::fwrite(data, 1, size, stream); }, format)
{
}

JsonWriter::~JsonWriter() { Flush(); }

char* JsonWriter::Reserve(size_t n)
{
    if (m_capacity - m_size < n) {
        const size_t capacity = std::max(m_capacity * 2, m_size + n);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size)
            std::memcpy(grown.get(), m_buffer.get(), m_size);
        m_buffer = std::move(grown);
        m_capacity = capacity;
    }
    return m_buffer.get() + m_size;
}

void JsonWriter::Append(const char* data, size_t n)
{
    std::memcpy(Reserve(n), data, n);
    m_size += n;
}

void JsonWriter::Indent(size_t depth)
{
    if (m_format == Format::Indented) {
        std::memset(Reserve(4 * depth), ' ', 4 * depth);
        m_size += 4 * depth;
    }
}

void JsonWriter::BeforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty())
        return;
    Level& level = m_levels.back();
    if (level.count++ > 0)
        Append(",\n", m_format == Format::Indented ? 2 : 1);
    Indent(m_levels.size());
}

void JsonWriter::Open(char bracket)
{
    BeforeValue();
    Append(bracket);
    if (m_format == Format::Indented)
        Append('\n');
    m_levels.push_back(Level {});
}

void JsonWriter::Close(char bracket)
{
    if (m_levels.empty())
        return;
    if (m_levels.back().count > 0 && m_format == Format::Indented)
        Append('\n');
    m_levels.pop_back();
    Indent(m_levels.size());
    Append(bracket);
    if (m_size >= size_t(kFlushBytes))
        Flush();
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view key)
{
    BeforeValue();
    Append('"');
    Append(key.data(), key.size());
    Append("\": ", m_format == Format::Indented ? 3 : 2);
    m_afterKey = true;
}

void JsonWriter::String(const QString& value)
{
    BeforeValue();
    char* const start = Reserve(2 + kMaxBytesPerUnit * size_t(value.size()));
    m_size += size_t(WriteJsonString(start, value) - start);
}

void JsonWriter::Integer(qint64 value)
{
    BeforeValue();
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    Append(digits, size_t(end - digits));
}

void JsonWriter::Double(double value)
{
    // As a QJsonValue keeps a double: a whole number up to 2^53 becomes an
    // integer (so -0 is written 0).
    constexpr double kExactIntegers = 9007199254740992.0;
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= kExactIntegers) {
        Integer(qint64(value));
        return;
    }
    BeforeValue();
    // As QJsonDocument: the shortest form that reads back, null for what
    // JSON cannot hold.
    if (std::isfinite(value)) {
        const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        Append(text.constData(), size_t(text.size()));
    } else {
        Append("null", 4);
    }
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    if (value)
        Append("true", 4);
    else
        Append("false", 5);
}

void JsonWriter::Null()
{
    BeforeValue();
    Append("null", 4);
}

void JsonWriter::Finish()
{
    if (m_format == Format::Indented)
        Append('\n');
    Flush();
}

void JsonWriter::Nest(size_t depth) { m_levels.resize(m_levels.size() + depth); }

void JsonWriter::Splice(const std::vector<QByteArray>& values, qsizetype count)
{
    if (count <= 0 || m_levels.empty())
        return;
    Flush();
    for (const QByteArray& piece : values)
        m_sink(piece.constData(), size_t(piece.size()));
    m_levels.back().count += int(count);
}

void JsonWriter::Flush()
{
    if (m_size == 0)
        return;
    m_sink(m_buffer.get(), m_size);
    m_size = 0;
}
