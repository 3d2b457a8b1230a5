#pragma once

#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

// Runs f in a forked child that is killed when it takes longer than the given seconds (an
// open that blocks for ever, say); true only when f returned true in time.
inline bool returnsInTime(const std::function<bool()>& f, unsigned seconds = 5) {
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(f() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs f in a forked child whose address space may grow by at most extraBytes beyond what
// it already holds (the sanitizers' reserved shadow included); true only when f returned
// true without running out. An allocation past the limit fails in the child (or the
// sanitizer ends it), so an operation whose memory is not bounded by its input fails here.
inline bool returnsWithinMemory(const std::function<bool()>& f, unsigned long long extraBytes,
                                unsigned seconds = 60) {
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::alarm(seconds);
        unsigned long long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
            if (std::fscanf(statm, "%llu", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        if (pages == 0) {
            ::_exit(2);
        }
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max =
            pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) + extraBytes;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(2);
        }
        ::_exit(f() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace qv::test
