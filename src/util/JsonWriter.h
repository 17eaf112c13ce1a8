// SPDX-License-Identifier: MIT
// JSON written as it is produced, in the bytes QJsonDocument would give for
// the same values, so that a long listing never has to be held whole.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

/// Writes one JSON value (usually an array or an object) to a sink, a buffer
/// at a time. Members must be written in the order QJsonObject keeps them
/// (keys sorted), which is the caller's part; the layout (indentation,
/// separators, escapes, number forms) is the writer's.
class JsonWriter {
public:
    enum class Format { Indented, Compact };
    using Sink = std::function<void(const char* data, size_t size)>;

    explicit JsonWriter(Sink sink, Format format = Format::Indented);
    /// A writer to a C stream, standard output for the command line.
    explicit JsonWriter(std::FILE* stream, Format format = Format::Indented);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    /// The key of the next member; keys are ASCII here.
    void Key(std::string_view key);

    void String(const QString& value);
    void Integer(qint64 value);
    void Double(double value);
    void Bool(bool value);
    void Null();

    /// Key and value in one.
    template <typename T> void Member(std::string_view key, const T& value);

    /// Ends the document (the newline QJsonDocument puts after an indented
    /// one) and hands everything buffered to the sink.
    void Finish();
    /// Hands everything buffered to the sink.
    void Flush();

    /// Writes as if inside depth arrays or objects opened elsewhere, so that
    /// its values can go into another writer's open array (Splice).
    void Nest(size_t depth);
    /// Puts into the open array count values that a nested writer wrote, in
    /// the pieces its sink was given.
    void Splice(const std::vector<QByteArray>& values, qsizetype count);

private:
    struct Level {
        int count = 0;
    };
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);
    void Indent(size_t depth);
    /// Room for n more bytes at the end of the buffer.
    char* Reserve(size_t n);
    void Append(const char* data, size_t n);
    void Append(char c) { *Reserve(1) = c, ++m_size; }

    Sink m_sink;
    Format m_format;
    // Filled through a pointer: a value's bytes are written straight in.
    std::unique_ptr<char[]> m_buffer;
    size_t m_size = 0;
    size_t m_capacity = 0;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

template <typename T> void JsonWriter::Member(std::string_view key, const T& value)
{
    Key(key);
    if constexpr (std::is_same_v<T, QString>)
        String(value);
    else if constexpr (std::is_same_v<T, bool>)
        Bool(value);
    else if constexpr (std::is_floating_point_v<T>)
        Double(value);
    else
        Integer(qint64(value));
}
