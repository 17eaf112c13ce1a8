// SPDX-License-Identifier: MIT
#pragma once

#include "helpers/WaitUntil.h"
#include "util/JobListener.h"

#include <QList>

#include <functional>

/// A listener that records every report of a job, for tests; the optional
/// functions run as each report arrives, as a screen's handler would.
template <class Job> class JobRecorder final : public JobListener<Job> {
public:
    enum class Kind { Progress, Finished };
    struct Report {
        Kind kind;
        JobProgress progress;
        const Job* job;
    };

    std::function<void(Job&, const JobProgress&)> onProgress;
    std::function<void(Job&)> onFinished;

    void OnJobProgress(Job& job, const JobProgress& progress) override
    {
        m_reports.append(Report {Kind::Progress, progress, &job});
        if (onProgress)
            onProgress(job, progress);
    }
    void OnJobFinished(Job& job) override
    {
        m_reports.append(Report {Kind::Finished, JobProgress {}, &job});
        if (onFinished)
            onFinished(job);
    }

    /// Runs the event loop until this many reports of the kind arrived
    /// (counting those already received) or the time runs out.
    bool WaitFor(Kind kind, int timeoutMs = 5000, int count = 1)
    {
        return WaitUntil([&] { return Count(kind) >= count; }, timeoutMs);
    }
    int Count(Kind kind) const
    {
        int n = 0;
        for (const Report& r : m_reports)
            n += r.kind == kind ? 1 : 0;
        return n;
    }
    const QList<Report>& Reports() const { return m_reports; }
    void Clear() { m_reports.clear(); }

private:
    QList<Report> m_reports;
};
