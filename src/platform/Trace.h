// SPDX-License-Identifier: MIT
// The debug output: standard error when PODCASTS_TRACE=1, and any sink a
// test installs. Never a file.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

class Trace {
public:
    /// Writes one line as it is (the caller supplies the "\r\n").
    static void Write(const QString& line);
    /// "<TobPly> : [where] text\r\n".
    static void Tob(const QString& where, const QString& text);

    using Sink = std::function<void(const QString&)>;
    /// Adds a sink and returns its id; sinks are called from whatever thread writes.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};

/// Collects every trace line written while it lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    QStringList Lines() const;
    bool Contains(const QString& line) const;
    void Clear();

private:
    int m_id;
    struct Store;
    Store* m_store;
};

} // namespace platform
