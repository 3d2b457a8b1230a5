#pragma once

#include <functional>

namespace qv {

// Splits rows [0, count) into contiguous bands, one a thread, and runs work(begin, end) on each;
// the calling thread takes the first band and returns when every band is done. work must write
// only to its own rows, so that the result does not depend on how many threads ran it.
// maxThreads 0 means as many as the machine has cores.
void parallelRows(int count, const std::function<void(int begin, int end)>& work,
                  int maxThreads = 0);

} // namespace qv
