// SPDX-License-Identifier: MIT
#include "util/JsonWriter.h"

#include <QLocale>

#include <cmath>

namespace {

// Written out once this much has gathered: large enough that a write call
// is rare, small enough to stay in the cache.
constexpr qsizetype kFlushBytes = 64 * 1024;

char HexDigit(unsigned value) { return char(value < 10 ? '0' + value : 'a' + value - 10); }

void AppendUnicodeEscape(QByteArray& out, char16_t u)
{
    const char escape[6] = {'\\', 'u', HexDigit((u >> 12) & 0xF), HexDigit((u >> 8) & 0xF),
        HexDigit((u >> 4) & 0xF), HexDigit(u & 0xF)};
    out.append(escape, 6);
}

} // namespace

void AppendJsonString(QByteArray& out, const QString& value)
{
    out.append('"');
    const auto* p = reinterpret_cast<const char16_t*>(value.utf16());
    const char16_t* const end = p + value.size();
    while (p < end) {
        // Runs of plain ASCII go in one append.
        const char16_t* run = p;
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
            ++p;
        if (p != run) {
            const qsizetype n = p - run;
            const qsizetype at = out.size();
            out.resize(at + n);
            char* dst = out.data() + at;
            for (qsizetype i = 0; i < n; ++i)
                dst[i] = char(run[i]);
        }
        if (p == end)
            break;
        const char16_t u = *p++;
        if (u < 0x80) {
            out.append('\\');
            switch (u) {
            case '"':
                out.append('"');
                break;
            case '\\':
                out.append('\\');
                break;
            case '\b':
                out.append('b');
                break;
            case '\f':
                out.append('f');
                break;
            case '\n':
                out.append('n');
                break;
            case '\r':
                out.append('r');
                break;
            case '\t':
                out.append('t');
                break;
            default:
                out.append("u00", 3);
                out.append(HexDigit(u >> 4));
                out.append(HexDigit(u & 0xF));
            }
        } else if (u < 0x800) {
            out.append(char(0xC0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3F)));
        } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate has no UTF-8 form.
            AppendUnicodeEscape(out, u);
        } else {
            out.append(char(0xE0 | (u >> 12)));
            out.append(char(0x80 | ((u >> 6) & 0x3F)));
            out.append(char(0x80 | (u & 0x3F)));
        }
    }
    out.append('"');
}

JsonWriter::JsonWriter(Sink sink, Format format)
    : m_sink(std::move(sink))
    , m_format(format)
{
    m_buffer.reserve(kFlushBytes + 4096);
}

JsonWriter::JsonWriter(std::FILE* stream, Format format)
    : JsonWriter([stream](const char* data, size_t size) { std::fwrite(data, 1, size, stream); }, format)
{
}

JsonWriter::~JsonWriter() { Flush(); }

void JsonWriter::Indent(size_t depth)
{
    if (m_format == Format::Indented)
        m_buffer.append(qsizetype(4 * depth), ' ');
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
        m_buffer.append(m_format == Format::Indented ? ",\n" : ",");
    Indent(m_levels.size());
}

void JsonWriter::Open(char bracket)
{
    BeforeValue();
    m_buffer.append(bracket);
    if (m_format == Format::Indented)
        m_buffer.append('\n');
    m_levels.push_back(Level {});
}

void JsonWriter::Close(char bracket)
{
    if (m_levels.empty())
        return;
    if (m_levels.back().count > 0 && m_format == Format::Indented)
        m_buffer.append('\n');
    m_levels.pop_back();
    Indent(m_levels.size());
    m_buffer.append(bracket);
    if (m_buffer.size() >= kFlushBytes)
        Flush();
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view key)
{
    BeforeValue();
    m_buffer.append('"');
    m_buffer.append(key.data(), qsizetype(key.size()));
    m_buffer.append(m_format == Format::Indented ? "\": " : "\":");
    m_afterKey = true;
}

void JsonWriter::String(const QString& value)
{
    BeforeValue();
    AppendJsonString(m_buffer, value);
}

void JsonWriter::Integer(qint64 value)
{
    BeforeValue();
    m_buffer.append(QByteArray::number(value));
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
    if (std::isfinite(value))
        m_buffer.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
    else
        m_buffer.append("null", 4);
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    m_buffer.append(value ? "true" : "false");
}

void JsonWriter::Null()
{
    BeforeValue();
    m_buffer.append("null", 4);
}

void JsonWriter::Finish()
{
    if (m_format == Format::Indented)
        m_buffer.append('\n');
    Flush();
}

void JsonWriter::Flush()
{
    if (m_buffer.isEmpty())
        return;
    m_sink(m_buffer.constData(), size_t(m_buffer.size()));
    m_buffer.resize(0);
}
