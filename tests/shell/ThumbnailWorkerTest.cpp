// Runs threads: ThumbnailWorker.*
#include "shell/ThumbnailWorker.h"

#include "engine/ImageFileInfo.h"
#include "platform/codec/Bitmap.h"

#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace qv {
namespace {

ImageEntry entry(const std::string& path) {
    auto e = std::make_shared<ImageFileInfo>();
    e->SetFileName(path);
    return e;
}

TEST(ThumbnailWorker, UnreadableFileIsSetAsideAndDoesNotBlockTheOthers) {
    test::TempDir dir;
    test::JpegLayout good;
    good.width = 320;
    good.height = 240;
    std::vector<uint8_t> bad = test::writeJpeg(good);
    bad.resize(bad.size() / 2);
    test::writeBytes(dir.file("a.jpg"), test::writeJpeg(good));
    test::writeBytes(dir.file("b.jpg"), bad);
    test::writeBytes(dir.file("c.jpg"), test::writeJpeg(good));

    ImageList list;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        list.add(entry(dir.file(name)));
    }
    int made = 0;
    ThumbnailWorker worker(list, [&] { ++made; });
    EXPECT_TRUE(worker.runOnce());
    EXPECT_FALSE(worker.runOnce()); // b fails and is set aside
    EXPECT_TRUE(worker.runOnce());  // c comes next
    EXPECT_FALSE(worker.runOnce()); // b waits for its retry time
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(list.at(0)->HasThumbnail());
    EXPECT_FALSE(list.at(1)->HasThumbnail());
    const auto thumb = list.at(2)->GetThumbnail();
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 160);
    EXPECT_EQ(thumb->height(), 120);
}

TEST(ThumbnailWorker, ThreadFillsNewEntriesAndStopsWithinOneThumbnail) {
    ImageList list;
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    bool release = false;
    auto source = [&](const std::string& path, Bitmap& out) {
        std::unique_lock lock(m);
        ++calls;
        cv.notify_all();
        if (path == "/slow") {
            cv.wait(lock, [&] { return release; });
        }
        return out.create(40, 20);
    };
    std::atomic<int> made{0};
    ThumbnailWorker worker(list, [&] { ++made; }, source);
    worker.start();
    list.add(entry("/first"));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= 1; }));
    }
    for (int i = 0; i < 1000 && made < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(list.at(0)->GetThumbnail()->height(), 80); // 40 x 20 gives 160 x 80

    list.add(entry("/slow"));
    list.add(entry("/never"));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= 2; }));
    }
    std::atomic<bool> stopping{false};
    std::thread stopper([&] {
        stopping = true;
        worker.stop();
    });
    // stop() raises its flag at once; give the stopper time to be inside it.
    while (!stopping) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    stopper.join();
    EXPECT_EQ(calls, 2); // the slow one finished, the one after it was never started
    EXPECT_TRUE(list.at(1)->HasThumbnail());
    EXPECT_FALSE(list.at(2)->HasThumbnail());
}

// While a hold lives (an open reading the same file), entries added wait; the thumbnail being
// made when the hold came is finished; dropping the last hold lets the thread go on.
TEST(ThumbnailWorker, NoThumbnailStartsWhileHeld) {
    ImageList list;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> started;
    auto source = [&](const std::string& path, Bitmap& out) {
        std::lock_guard lock(m);
        started.push_back(path);
        cv.notify_all();
        return out.create(40, 20);
    };
    ThumbnailWorker worker(list, {}, source);
    worker.start();
    auto first = worker.hold();
    auto second = worker.hold();
    list.add(entry("/dropped"));
    list.wake();
    // The thread has had every chance to start it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(started.empty());
    }
    first.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(started.empty()) << "one hold still lives";
    }
    second.reset();
    std::unique_lock lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !started.empty(); }));
    EXPECT_EQ(started, std::vector<std::string>{"/dropped"});
    lock.unlock();
    worker.stop();
}

} // namespace
} // namespace qv
