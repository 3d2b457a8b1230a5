#pragma once

#include "support/ChildProcess.h"

#include <cstdio>
#include <functional>
#include <string>

namespace qv::test {

// What a probe program (support/probes/CountingHeap.h) reported for one operation.
struct ProbeReport {
    bool ran = false;
    std::string outcome;
    unsigned long long peakBytes = 0;
    // An allocation would have taken the heap past the cap and was refused.
    bool overCap = false;
};

// A probe that has not reported by then is stopped: a read whose time is not bounded by its
// input would otherwise hold the test program for ever.
constexpr unsigned kProbeSeconds = 300;

// Starts the probe program (runProgram, so a test that runs threads can use it) and waits for
// its report.
inline ProbeReport runReadProbe(const std::string& program, const std::string& operation,
                                const std::string& path, unsigned long long capBytes) {
    ProbeReport report;
    const ProgramRun run =
        runProgram(program, {operation, path, std::to_string(capBytes)}, {}, kProbeSeconds);
    char outcome[64] = {};
    int over = 0;
    if (run.exitedWith(0) &&
        std::sscanf(run.output.c_str(), "%63s %llu %d", outcome, &report.peakBytes, &over) == 3) {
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
