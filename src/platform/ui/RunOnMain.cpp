#include "platform/ui/RunOnMain.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace qv {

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
    QMetaObject::invokeMethod(app, std::move(f),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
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
