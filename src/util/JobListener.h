// SPDX-License-Identifier: MIT
// How a long job (a transfer, an update run, an episode download, a search,
// a web import, a subscription by address) tells the one who made it how it
// goes: progress now and then, its end once and last, always on the thread
// that made the job, so a screen may touch its widgets from either call.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

/// How far a job has come, as it reports it: bytes of a body, a bar's
/// position; total is 0 when the job does not know it.
struct JobProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;
};

/// Hears one kind of job. Both calls come from the event loop of the thread
/// that made the job, never from one of its workers.
template <class Job> class JobListener {
public:
    virtual ~JobListener() = default;
    /// What the job shows changed; read the rest from the job itself.
    virtual void OnJobProgress(Job& job, const JobProgress& progress) = 0;
    /// The job's request has ended: told once, after its last progress. Its
    /// result is final now.
    virtual void OnJobFinished(Job& job) = 0;
};

/// A listener made of two functions, for a command or a test that has no
/// class of its own to hear the job; either may be empty.
template <class Job> class JobCallbacks final : public JobListener<Job> {
public:
    using Progress = std::function<void(Job&, const JobProgress&)>;
    using Finished = std::function<void(Job&)>;

    explicit JobCallbacks(Finished finished, Progress progress = {})
        : m_finished(std::move(finished))
        , m_progress(std::move(progress))
    {
    }

    void OnJobProgress(Job& job, const JobProgress& progress) override
    {
        if (m_progress)
            m_progress(job, progress);
    }
    void OnJobFinished(Job& job) override
    {
        if (m_finished)
            m_finished(job);
    }

private:
    Finished m_finished;
    Progress m_progress;
};

/// Carries a job's reports from any of its threads to the thread that made
/// it, in the order they were made. A report still queued when the job goes
/// is dropped with it, so no call reaches a listener about a job that is gone.
class JobReports {
public:
    JobReports()
        : m_context(std::make_unique<QObject>())
    {
    }

    /// Queues the call; it runs on the maker's thread once its loop turns.
    template <class Call> void Post(Call&& call) const
    {
        QMetaObject::invokeMethod(m_context.get(), std::forward<Call>(call), Qt::QueuedConnection);
    }

private:
    std::unique_ptr<QObject> m_context;
};
