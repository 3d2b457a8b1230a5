#pragma once

#include <functional>
#include <map>
#include <string>

// The heart of a probe program: a small child that a test starts to learn how much heap one
// operation takes at its peak. The program holds CountingHeap.cpp, whose operator new counts
// every block as glibc's malloc would hold it (a header word, 16-byte steps, whole pages for
// mapped blocks), so the figure is the same under the sanitizers, which pad every block.
//
// Run as: <probe> <operation> <path> <cap bytes>. The operation runs on path while the heap
// may grow by at most cap bytes: an allocation past it fails (std::bad_alloc) and is noted.
// The probe prints "<outcome> <peak bytes> <1 when an allocation was refused, else 0>".
namespace qv::test {

// What the operation made of the file, one word ("read", "refused", ...).
using ProbeOperation = std::function<std::string(const std::string& path)>;

int runProbe(int argc, char** argv, const std::map<std::string, ProbeOperation>& operations);

} // namespace qv::test
