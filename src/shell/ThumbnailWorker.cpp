#include "shell/ThumbnailWorker.h"

#include "engine/ImageFileInfo.h"
#include "platform/codec/ThumbnailSource.h"
#include "shell/Thumbnail.h"

#include <algorithm>

namespace qv {
namespace {

constexpr int kHeldWaitMs = 1000;

} // namespace

ThumbnailWorker::ThumbnailWorker(ImageList& list, std::function<void()> made, Source source)
    : m_list(list), m_made(std::move(made)), m_source(std::move(source)) {
    if (!m_source) {
        m_source = [](const std::string& path, Bitmap& out) {
            return decodeThumbnailSourceFile(path, kThumbnailSourceSide, out);
        };
    }
}

ThumbnailWorker::~ThumbnailWorker() {
    stop();
}

void ThumbnailWorker::start() {
    if (m_thread.joinable()) {
        return;
    }
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void ThumbnailWorker::stop() {
    m_stop = true;
    m_list.wake();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::chrono::steady_clock::time_point ThumbnailWorker::nextRetry() const {
    auto next = std::chrono::steady_clock::time_point::max();
    for (const auto& [entry, when] : m_setAside) {
        if (!entry.expired()) {
            next = std::min(next, when);
        }
    }
    return next;
}

bool ThumbnailWorker::runOnce() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(m_setAside, [](const auto& item) { return item.first.expired(); });
    ImageEntry pick;
    ImageEntry retry;
    for (const ImageEntry& e : m_list.snapshot()) {
        if (e->HasThumbnail()) {
            continue;
        }
        const auto aside = m_setAside.find(e);
        if (aside == m_setAside.end()) {
            pick = e;
            break;
        }
        if (!retry && aside->second <= now) {
            retry = e;
        }
    }
    if (!pick) {
        pick = retry;
    }
    m_tried = pick != nullptr;
    if (!pick) {
        return false;
    }
    // A hold taken since the loop looked may cover entries added after it, which this look saw:
    // they wait for it. The loop goes straight back to the hold.
    if (m_holds.load() > 0) {
        return false;
    }
    Bitmap source;
    auto thumbnail = std::make_shared<Bitmap>();
    if (!m_source(pick->GetFileName(), source) || !makeThumbnail(source, *thumbnail)) {
        m_setAside[pick] = now + kRetryDelay;
        return false;
    }
    m_setAside.erase(pick);
    pick->SetThumbnail(std::move(thumbnail));
    if (m_made) {
        m_made();
    }
    return true;
}

ThumbnailWorker::Hold ThumbnailWorker::hold() {
    ++m_holds;
    return Hold(this, [](void* self) {
        auto* worker = static_cast<ThumbnailWorker*>(self);
        --worker->m_holds;
        worker->m_list.wake();
    });
}

void ThumbnailWorker::run() {
    while (!m_stop) {
        const uint64_t seen = m_list.generation();
        if (m_holds.load() > 0) {
            // Dropping the last hold wakes the wait; the timeout only guards the loop.
            m_list.waitForChange(seen, kHeldWaitMs);
            continue;
        }
        // After a failure the next entry is tried at once.
        if (runOnce() || m_tried) {
            continue;
        }
        if (m_stop) {
            break;
        }
        // Idle: sleep until the list changes, a set-aside entry is due, or we are stopped.
        const auto due = nextRetry();
        int waitMs = 60 * 1000;
        if (due != std::chrono::steady_clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                due - std::chrono::steady_clock::now());
            waitMs = int(std::clamp<long long>(left.count(), 1, waitMs));
        }
        m_list.waitForChange(seen, waitMs);
    }
}

} // namespace qv
