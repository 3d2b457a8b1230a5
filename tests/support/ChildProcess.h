#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qv::test {

// returnsInTime and returnsWithinMemory fork this process and run f in the copy. The copy has
// only the calling thread: a lock another thread held at the fork stays held for ever, and work
// handed to the worker pool or to Qt is never done (even signalling the pool's workers can wait
// for threads that are not there), and ThreadSanitizer stops a copy that starts a thread. So f
// may only call code that starts no thread and reaches neither the worker pool nor Qt nor a lock
// that another thread of the test program could hold; anything more runs in a program of its
// own, started with runProgram.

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

// Lets this process's address space grow by at most extraBytes beyond what it holds now (the
// sanitizers' reserved shadow included): an allocation past that fails, or the sanitizer ends
// the process.
inline bool limitAddressSpaceGrowth(unsigned long long extraBytes) {
    unsigned long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    if (pages == 0) {
        return false;
    }
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max =
        pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) + extraBytes;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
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
        if (!limitAddressSpaceGrowth(extraBytes)) {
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

// How a program started by runProgram ended.
struct ProgramRun {
    bool started = false;
    bool timedOut = false;
    int status = 0;     // as waitpid gives it
    std::string output; // what it wrote to its standard output

    bool exitedWith(int code) const {
        return started && !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == code;
    }
    bool killedBy(int signal) const {
        return started && !timedOut && WIFSIGNALED(status) && WTERMSIG(status) == signal;
    }
};

// A helper program the build puts beside the test programs (tests/<folder>/programs/<name>.cpp).
inline std::string testProgram(const std::string& name) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof self) {
        return name;
    }
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + name;
}

// A program's argument and environment vectors as posix_spawn and execve take them. Its
// environment is this process's, with each "NAME=value" of environment set over it and each
// bare "NAME" taken out.
class ProgramCommand {
public:
    ProgramCommand(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment)
        : m_args{program} {
        m_args.insert(m_args.end(), args.begin(), args.end());
        auto nameOf = [](const std::string& var) { return var.substr(0, var.find('=')); };
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string var = *e;
            const bool replaced =
                std::any_of(environment.begin(), environment.end(),
                            [&](const std::string& mine) { return nameOf(mine) == nameOf(var); });
            if (!replaced) {
                m_env.push_back(var);
            }
        }
        std::copy_if(environment.begin(), environment.end(), std::back_inserter(m_env),
                     [](const std::string& mine) { return mine.find('=') != std::string::npos; });
        for (std::string& s : m_args) {
            m_argv.push_back(s.data());
        }
        m_argv.push_back(nullptr);
        for (std::string& s : m_env) {
            m_envp.push_back(s.data());
        }
        m_envp.push_back(nullptr);
    }
    // The vectors point into the strings.
    ProgramCommand(const ProgramCommand&) = delete;
    ProgramCommand& operator=(const ProgramCommand&) = delete;

    char* const* argv() const { return m_argv.data(); }
    char* const* envp() const { return m_envp.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<std::string> m_env;
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};

// Runs program with the given arguments in a process of its own, started afresh (posix_spawn)
// rather than forked from this one, so it is safe however many threads this process runs. Its
// environment is this process's, set over as ProgramCommand says. Its standard error goes to
// errorFile when one is named, else it is this process's. It is killed when it takes longer
// than the given seconds.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& environment = {},
                             unsigned seconds = 60, const std::string& errorFile = {}) {
    ProgramRun run;
    const ProgramCommand command(program, args, environment);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, command.argv(),
                                      command.envp());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    run.started = true;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    auto msLeft = [&] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::max<long long>(0, left.count()));
    };
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, msLeft());
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        run.output.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    // A program that closed its output may still be running: it gets what is left of its time.
    for (;;) {
        const pid_t ended = ::waitpid(pid, &run.status, WNOHANG);
        if (ended == pid) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            run.started = false;
            break;
        }
        if (msLeft() == 0) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        ::usleep(10000);
    }
    return run;
}

} // namespace qv::test
