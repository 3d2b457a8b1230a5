#pragma once

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv::test {

// What a probe program (support/probes/CountingHeap.h) reported for one operation.
struct ProbeReport {
    bool ran = false;
    std::string outcome;
    unsigned long long peakBytes = 0;
    // An allocation would have taken the heap past the cap and was refused.
    bool overCap = false;
};

// Starts the probe program (posix_spawn, so a test that runs threads can use it) and waits
// for its report.
inline ProbeReport runReadProbe(const std::string& program, const std::string& operation,
                                const std::string& path, unsigned long long capBytes) {
    ProbeReport report;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return report;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const std::string cap = std::to_string(capBytes);
    const char* argv[] = {program.c_str(), operation.c_str(), path.c_str(), cap.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (spawned == 0) {
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fds[0]);
    if (spawned != 0) {
        return report;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    char outcome[64] = {};
    int over = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(out.c_str(), "%63s %llu %d", outcome, &report.peakBytes, &over) == 3) {
        report.ran = true;
        report.outcome = outcome;
        report.overCap = over != 0;
    }
    return report;
}

// Text of about the given size for a probe: pieces made by piece(i) for i = 0, 1, ... between
// open and close.
inline std::string textOfSize(const std::string& open,
                              const std::function<std::string(size_t)>& piece,
                              const std::string& close, size_t bytes) {
    std::string text = open;
    text.reserve(bytes + 64);
    for (size_t i = 0; text.size() < bytes; ++i) {
        text += piece(i);
    }
    return text + close;
}

// The same piece every time.
inline std::function<std::string(size_t)> samePiece(std::string piece) {
    return [piece = std::move(piece)](size_t) { return piece; };
}

// A piece numbered with printf's format (one %zx or %zu).
inline std::function<std::string(size_t)> numberedPiece(std::string format) {
    return [format = std::move(format)](size_t i) {
        std::string piece(std::snprintf(nullptr, 0, format.c_str(), i) + 1, '\0');
        piece.resize(std::snprintf(piece.data(), piece.size(), format.c_str(), i));
        return piece;
    };
}

// The probe program of the given name beside the test programs.
inline std::string probeProgram(const char* name) {
    return std::string(QV_BINARY_DIR) + "/bin/" + name;
}

} // namespace qv::test
