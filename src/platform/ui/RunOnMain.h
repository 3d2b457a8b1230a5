#pragma once

#include <functional>

class QObject;

namespace qv {

// True on the thread that runs the Qt event loop (the GUI thread); also true before a
// QApplication exists, when there is only the one thread that will become it.
bool isMainThread();

// Runs f on the GUI thread: at once when called there, else queued to it. With wait set, the
// caller blocks until f has run; without, it returns at once. A worker must never wait for the
// GUI thread while holding a lock the GUI thread may take.
void runOnMain(std::function<void()> f, bool wait);

// Queues f to the thread of receiver (a widget's: the GUI thread) and returns at once; f is
// dropped when receiver is gone before its turn. From any thread.
void postTo(QObject* receiver, std::function<void()> f);

// The check made at each entry that touches a widget: on in debug and test builds, where a call
// from a worker ends the process with the name of the entry, so that the fault cannot hide.
void checkMainThread(const char* where);

} // namespace qv
