/*
 * Hands the row bands to the process-wide worker pool, which splits and runs them.
 */
#include "foundation/ParallelRows.h"

#include "foundation/WorkerPool.h"

namespace qv {

void parallelRows(int count, const std::function<void(int begin, int end)>& work, int maxThreads) {
    WorkerPool::shared().parallelFor(count, work, maxThreads);
}

} // namespace qv
