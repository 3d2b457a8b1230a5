#pragma once

#include "shell/ImageList.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace qv {
class Bitmap;

// The list's thumbnail thread: waits for list changes, makes one thumbnail at a time for the
// first entry without one, reading and decoding with no lock held, and reports each new one.
// A file that cannot be read is put aside and tried again after the others, seconds apart, so
// it never holds up the entries behind it.
class ThumbnailWorker {
public:
    using Source = std::function<bool(const std::string& path, Bitmap& out)>;
    static constexpr auto kRetryDelay = std::chrono::seconds(3);

    // made runs on the worker after each new thumbnail. source reads the reduced picture (the
    // codec's thumbnail source by default).
    ThumbnailWorker(ImageList& list, std::function<void()> made, Source source = {});
    ~ThumbnailWorker();
    ThumbnailWorker(const ThumbnailWorker&) = delete;
    ThumbnailWorker& operator=(const ThumbnailWorker&) = delete;

    void start();
    // Ends the thread and waits for it; a thumbnail being made is finished first.
    void stop();
    // One pass on the calling thread: true when a thumbnail was made.
    bool runOnce();

    // While any hold is alive the thread starts no new thumbnail (one being made is finished):
    // opening a picture reads the same file, and on one core the two would halve each other's
    // speed. Any thread may take and drop a hold.
    using Hold = std::shared_ptr<void>;
    Hold hold();

private:
    void run();
    // The time the next set-aside entry may be tried again; max when none waits.
    std::chrono::steady_clock::time_point nextRetry() const;

    ImageList& m_list;
    std::function<void()> m_made;
    Source m_source;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_holds{0};
    std::thread m_thread;
    bool m_tried = false;
    // Entries whose file could not be read, with the time they may be tried again. Only the
    // worker's thread (or a test driving runOnce) touches it.
    std::map<std::weak_ptr<ImageFileInfo>, std::chrono::steady_clock::time_point,
             std::owner_less<std::weak_ptr<ImageFileInfo>>>
        m_setAside;
};

} // namespace qv
