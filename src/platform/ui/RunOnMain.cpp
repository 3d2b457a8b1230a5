#include "platform/ui/RunOnMain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <mutex>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qv {

namespace {

// Qt's event queue hands an event to another thread through locks on bare futexes inside a
// library not built with ThreadSanitizer, which it cannot see; these tell it the order that
// hand-off guarantees.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
void handedOver(void* token) { __tsan_release(token); }
void takenOver(void* token) { __tsan_acquire(token); }
#else
void handedOver(void*) {}
void takenOver(void*) {}
#endif

// One call on its way to a receiver's thread. It is made whole on the calling thread and handed
// over as an event of its own, so that what the caller did before is marked to happen before the
// call runs; Qt's own hand-off of a functor would have the GUI thread read what the caller wrote
// after the mark. A call whose receiver is gone by its turn is dropped.
class Courier final : public QObject {
public:
    // Set once the call ran or was dropped; what a waiting caller blocks on.
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        void set() {
            std::lock_guard lock(mutex);
            done = true;
            cv.notify_all();
        }
        void wait() {
            std::unique_lock lock(mutex);
            cv.wait(lock, [this] { return done; });
        }
    };

    Courier(QObject* receiver, std::function<void()> call, std::shared_ptr<Done> done)
        : m_receiver(receiver), m_call(std::move(call)), m_done(std::move(done)) {}
    ~Courier() override {
        if (m_done) m_done->set();
    }

    bool event(QEvent* e) override {
        takenOver(this);
        if (e->type() != QEvent::User) {
            return QObject::event(e);
        }
        if (m_receiver && m_call) {
            m_call();
        }
        m_call = nullptr;
        if (m_done) {
            m_done->set();
            m_done.reset();
        }
        deleteLater();
        return true;
    }

private:
    QPointer<QObject> m_receiver;
    std::function<void()> m_call;
    std::shared_ptr<Done> m_done;
};

void handOver(QObject* receiver, std::function<void()> f, bool wait) {
    auto done = wait ? std::make_shared<Courier::Done>() : nullptr;
    auto* courier = new Courier(receiver, std::move(f), done);
    courier->moveToThread(receiver->thread());
    auto* event = new QEvent(QEvent::User);
    handedOver(courier);
    QCoreApplication::postEvent(courier, event);
    if (done) {
        done->wait();
    }
}

} // namespace

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void runOnMain(std::function<void()> f, bool wait) {
    if (!f) {
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    handOver(app, std::move(f), wait);
}

void postTo(QObject* receiver, std::function<void()> f) {
    if (receiver && f) {
        handOver(receiver, std::move(f), false);
    }
}

void checkMainThread(const char* where) {
#ifndef NDEBUG
    if (!isMainThread()) {
        std::fprintf(stderr, "%s called from a thread other than the GUI thread\n",
                     where ? where : "a widget operation");
        std::abort();
    }
#else
    (void)where;
#endif
}

} // namespace qv
