/*
 * Routes failed platform-conversion assertions to one process-wide handler, replaceable under a
 * mutex, or to standard error when none is set.
 */
#include "platform/ProfileLocation.h"

#include <cstdio>
#include <mutex>

namespace qv {

namespace {

std::mutex gHandlerMutex;
std::function<void(const std::string&)> gHandler;

} // namespace

void reportAssertion(const std::string& description) {
    // Copied under the lock and called outside it, so a handler that calls setAssertionHandler
    // cannot deadlock.
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(gHandlerMutex);
        handler = gHandler;
    }
    if (handler) {
        handler(description);
    } else {
        std::fprintf(stderr, "Quorvel!2: assertion failed: %s\n", description.c_str());
    }
}

std::function<void(const std::string&)>
setAssertionHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    std::swap(gHandler, handler);
    return handler;
}

} // namespace qv
