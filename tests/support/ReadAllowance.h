#pragma once

#include "support/FileUtil.h"
#include "support/ReadProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

namespace qv::test {

// One file for a probe to read, and what the read should make of it ("read", "refused", ...).
struct ProbeCase {
    const char* name;
    std::string text;
    const char* outcome;
};

// What reading a file may take in memory at its peak: 16 bytes per byte of text plus 1 MB.
inline unsigned long long fileAllowance(const std::string& text) {
    return 16ull * text.size() + (1ull << 20);
}

// Writes each case's text to path and has the named probe program run the operation on it,
// its heap capped at the file's allowance: the read must stay within it and come to the case's
// outcome. more, when given, looks further at each case's report.
inline void expectReadsWithinAllowance(
    const char* probe, const std::string& operation, const std::string& path,
    std::span<const ProbeCase> cases,
    const std::function<void(const ProbeCase&, const ProbeReport&)>& more = {}) {
    for (const ProbeCase& c : cases) {
        writeFileBytes(path, c.text);
        const unsigned long long allowance = fileAllowance(c.text);
        const ProbeReport report = runReadProbe(probeProgram(probe), operation, path, allowance);
        ASSERT_TRUE(report.ran) << c.name;
        EXPECT_FALSE(report.overCap) << c.name << ": needed more than " << allowance << " bytes";
        EXPECT_EQ(report.outcome, c.outcome) << c.name;
        if (more) {
            more(c, report);
        }
    }
}

} // namespace qv::test
