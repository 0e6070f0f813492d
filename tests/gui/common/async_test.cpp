// The worker pool and its delivery: results come back on the user-interface
// thread, never to a context that is gone, and the exit waits for workers.
#include <atomic>

#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include "app/common/async.h"

using namespace tw::app;

// Checks background jobs and how their results get back to the user-interface thread. Each test
// starts work through run_async or start_job and uses semaphores to force the order it needs, such
// as a context deleted before its job ends. Tests whose jobs capture locals by reference call
// wait_for_workers before returning, so no job outlives what it points to.
class AsyncTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void result_arrives_on_the_ui_thread() {
        QObject context;
        QThread* worker = nullptr;
        QThread* delivered_on = nullptr;
        int result = 0;
        run_async(
            &context, [] { return std::make_pair(QThread::currentThread(), 42); },
            [&](std::pair<QThread*, int> out) {
                worker = out.first;
                result = out.second;
                delivered_on = QThread::currentThread();
            });
        // Runs the event loop until the callback has stored 42; a plain compare would block the
        // very thread that has to deliver the result.
        QTRY_COMPARE(result, 42);
        QCOMPARE(delivered_on, QCoreApplication::instance()->thread());
        QVERIFY(worker != QCoreApplication::instance()->thread());
    }

    void result_is_dropped_when_the_context_is_deleted_first() {
        auto* context = new QObject;
        QSemaphore go;
        bool delivered = false;
        std::atomic<bool> worked{false};
        run_async(
            context,
            [&go, &worked] {
                go.acquire();  // holds the job until the context is gone
                worked = true;
                return 1;
            },
            [&delivered](int) { delivered = true; });
        // The job is still blocked in acquire here, so the context is certainly gone before there
        // is a result to deliver.
        delete context;
        go.release();
        wait_for_workers();
        // A wrongly posted callback would still sit in the event queue, so the queue is emptied
        // before delivered is checked.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(worked);
        QVERIFY(!delivered);
    }

    void posting_from_a_worker_skips_a_deleted_context() {
        auto* kept = new QObject;
        auto* gone = new QObject;
        QPointer<QObject> kept_guard(kept), gone_guard(gone);
        int calls = 0;
        QSemaphore go;
        start_job([&] {
            go.acquire();
            // The steps 1 and 10 tell the callbacks apart: a total of 1 means only the kept
            // context ran, 11 that both did.
            post_to_ui(kept_guard, [&calls] { calls += 1; });
            post_to_ui(gone_guard, [&calls] { calls += 10; });
        });
        delete gone;
        go.release();
        wait_for_workers();
        QTRY_COMPARE(calls, 1);
        // The post for the deleted context comes second, so another pass gives it the chance to
        // show up as 11.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 1);
        delete kept;
    }

    void waiting_for_workers_returns_after_every_job() {
        std::atomic<int> finished{0};
        QSemaphore started;
        for (int i = 0; i < 4; ++i) {
            start_job([&] {
                started.release();
                QThread::msleep(30);
                ++finished;
            });
        }
        // Only one start is awaited, so the wait below must also cover jobs that have not begun
        // yet.
        started.acquire(1);
        wait_for_workers();
        QCOMPARE(finished.load(), 4);
    }

    void each_job_gets_its_own_worker() {
        // Jobs that wait for one another must not queue behind each other:
        // a crawl and an AI action run side by side.
        constexpr int JOBS = 6;
        QSemaphore arrived;
        QSemaphore leave;
        for (int i = 0; i < JOBS; ++i) {
            start_job([&] {
                arrived.release();
                leave.acquire();
            });
        }
        // No job leaves before the release below, so six arrivals are possible only if all six run
        // at once; with four workers the count would stop at 4 and time out.
        const bool all_running = arrived.tryAcquire(JOBS, 30000);
        // Released before the result is checked, as a failed QVERIFY returns at once and would
        // leave jobs blocked on destroyed semaphores.
        leave.release(JOBS);
        wait_for_workers();
        QVERIFY(all_running);
    }
};

QTEST_MAIN(AsyncTest)
#include "async_test.moc"
