#pragma once

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace qv::test {

// While it lives, no file of this process grows past the given size: a write beyond it fails
// with EFBIG (SIGXFSZ is ignored rather than ending the process), as on a disk with that much
// room left for the file. It is process-wide, so it covers only the one operation under test:
// nothing else may write a file meanwhile, and the test should report nothing from inside it
// (a log redirected to a file would lose it). Only the soft limit is lowered, so it can be
// raised again.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0) {
            return;
        }
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (m_handler == SIG_ERR) {
            return;
        }
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(bytes, m_saved.rlim_max);
        m_active = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~ScopedFileSizeLimit() {
        if (m_handler != SIG_ERR) {
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
            std::signal(SIGXFSZ, m_handler);
        }
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    struct rlimit m_saved {};
    void (*m_handler)(int) = SIG_ERR;
    bool m_active = false;
};

} // namespace qv::test
