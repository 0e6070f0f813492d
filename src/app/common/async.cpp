#include "app/common/async.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace tw::app {

namespace {

// Crawls run up to eight workers and every AI action has its own; the pool
// must not make one wait for another.
constexpr int MAX_WORKERS = 16;

QPointer<QThreadPool>& pool_slot() {
    static QPointer<QThreadPool> pool;
    return pool;
}

}  // namespace

QThreadPool& worker_pool() {
    QPointer<QThreadPool>& pool = pool_slot();
    if (!pool) {
        // A child of the application object: its destructor waits for the
        // jobs still running before the application goes.
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("workerPool"));
        pool->setMaxThreadCount(MAX_WORKERS);
    }
    return *pool;
}

void wait_for_workers() {
    if (QThreadPool* pool = pool_slot().data()) pool->waitForDone();
}

bool wait_for_workers_for(int msecs) {
    QThreadPool* pool = pool_slot().data();
    return !pool || pool->waitForDone(msecs);
}

void start_job(std::function<void()> job) { worker_pool().start(std::move(job)); }

void post_to_ui(const QPointer<QObject>& context, std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Queued on the application object, which lives on the user-interface
    // thread for the whole run; the guard is read there, never here.
    QMetaObject::invokeMethod(
        app,
        [context, fn = std::move(fn)] {
            if (context) fn();
        },
        Qt::QueuedConnection);
}

}  // namespace tw::app
