#pragma once

#include <functional>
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

} // namespace qv::test
