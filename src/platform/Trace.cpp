// SPDX-License-Identifier: MIT
#include "platform/Trace.h"

#include <QMap>
#include <QMutex>

#include <cstdio>

namespace platform {

namespace {

// Passes each trace line to standard error, when enabled, and to the registered sinks in the order
// they were added. One mutex guards the sinks and stays held while they run, so a sink must not
// call back into Trace: the mutex is not recursive and the thread would block itself. TraceCapture
// is such a sink, with its own lock around the lines.
struct Sinks {
    QMutex mutex;
    QMap<int, Trace::Sink> sinks;
    int next = 1;
};

Sinks& AllSinks()
{
    static Sinks sinks;
    return sinks;
}

bool ToStandardError()
{
    // Read once, at the first Write; later changes to the environment have no effect.
    static const bool enabled = qEnvironmentVariable("PODCASTS_TRACE") == QLatin1String("1");
    return enabled;
}

} // namespace

void Trace::Write(const QString& line)
{
    if (ToStandardError()) {
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    Sinks& s = AllSinks();
    QMutexLocker lock(&s.mutex);
    for (const Sink& sink : s.sinks)
        sink(line);
}

void Trace::Tob(const QString& where, const QString& text)
{
    Write(QStringLiteral("<TobPly> : [") + where + QStringLiteral("] ") + text + QStringLiteral("\r\n"));
}

int Trace::AddSink(Sink sink)
{
    Sinks& s = AllSinks();
    QMutexLocker lock(&s.mutex);
    const int id = s.next++;
    s.sinks.insert(id, std::move(sink));
    return id;
}

void Trace::RemoveSink(int id)
{
    Sinks& s = AllSinks();
    QMutexLocker lock(&s.mutex);
    s.sinks.remove(id);
}

struct TraceCapture::Store {
    mutable QMutex mutex;
    QStringList lines;
};

TraceCapture::TraceCapture()
    : m_store(new Store)
{
    Store* store = m_store;
    m_id = Trace::AddSink([store](const QString& line) {
        QMutexLocker lock(&store->mutex);
        store->lines.append(line);
    });
}

TraceCapture::~TraceCapture()
{
    // Removal comes first: it waits for a running Write, so no sink call can still use the store
    // when it is deleted.
    Trace::RemoveSink(m_id);
    delete m_store;
}

QStringList TraceCapture::Lines() const
{
    QMutexLocker lock(&m_store->mutex);
    return m_store->lines;
}

bool TraceCapture::Contains(const QString& line) const { return Lines().contains(line); }

void TraceCapture::Clear()
{
    QMutexLocker lock(&m_store->mutex);
    m_store->lines.clear();
}

} // namespace platform
