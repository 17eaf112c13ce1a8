// SPDX-License-Identifier: MIT
#pragma once

#include <csignal>
#include <cstdint>

#include <sys/resource.h>

/// Lowers the file size limit of the whole process for one scope, so that
/// writes past it fail (EFBIG) as they fail on a full disk; 0 leaves it.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(std::int64_t limit)
    {
        if (limit <= 0 || ::getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return;
        struct rlimit lowered = m_old;
        lowered.rlim_cur = rlim_t(limit);
        if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0)
            return;
        // A write past the limit then fails instead of ending the process.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        m_set = true;
    }
    ~ScopedFileSizeLimit()
    {
        if (!m_set)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool Set() const { return m_set; }

private:
    bool m_set = false;
    struct rlimit m_old { };
    void (*m_oldSignal)(int) = SIG_DFL;
};
