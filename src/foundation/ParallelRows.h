#pragma once

#include <functional>

namespace qv {

// Splits rows [0, count) into contiguous bands and runs work(begin, end) on each, on the calling
// thread and the process's worker pool (WorkerPool::parallelFor); returns when every band is
// done. work must write only to its own rows, so that the result does not depend on how many
// threads ran it. maxThreads 0 means as many as this process may run on.
void parallelRows(int count, const std::function<void(int begin, int end)>& work,
                  int maxThreads = 0);

} // namespace qv
