#pragma once

#include "engine/ImageFileInfo.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace qvbench {

// Times a new file record of the file at path, profile included: what a drop or a Browse costs
// the window's thread for each file.
inline void timeRecordWithProfile(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        ImageFileInfo record;
        if (!record.GetFileInfo(path)) {
            state.SkipWithError("the file was refused");
            return;
        }
        std::vector<unsigned char> icc;
        record.GetICCProfile(icc);
        if (icc.empty()) {
            state.SkipWithError("no profile in the record");
            return;
        }
        benchmark::DoNotOptimize(icc.data());
    }
}

} // namespace qvbench
