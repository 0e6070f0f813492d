#pragma once

// The one way background work runs in this program. A job runs on the
// program's worker pool with copies of everything it needs; its result comes
// back on the user-interface thread to a context object, and is dropped when
// that object is gone by then. Nothing else starts threads.

#include <functional>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QPointer>

class QThreadPool;

namespace tw::app {

// The pool every worker of the program runs on. It belongs to the
// application object (and is created with its first job); it is waited for
// when the application object goes, so no worker outlives the program.
QThreadPool& worker_pool();

// Blocks until every job started so far has finished (the exit path calls
// this; tests use it too). Results still queued are delivered by the event
// loop as usual, or dropped when no loop runs any more.
void wait_for_workers();
// The same for at most `msecs`; false when jobs are still running then.
bool wait_for_workers_for(int msecs);

// Runs `fn` on the user-interface thread while `context` still exists.
// Callable from any thread; the guard is only looked at on the
// user-interface thread, so a context deleted meanwhile is never touched.
void post_to_ui(const QPointer<QObject>& context, std::function<void()> fn);

// Starts `job` on the worker pool (the building block of run_async).
void start_job(std::function<void()> job);

// Runs `work()` on the worker pool and then `done(result)` (or `done()` for
// work that returns nothing) on the user-interface thread, unless `context`
// has been deleted by then. Call it from the user-interface thread.
template <class Work, class Done>
void run_async(QObject* context, Work work, Done done) {
    QPointer<QObject> guard(context);
    start_job([guard, work = std::move(work), done = std::move(done)]() mutable {
        using Out = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Out>) {
            work();
            post_to_ui(guard, [done = std::move(done)]() mutable { done(); });
        } else {
            auto result = work();
            post_to_ui(guard, [done = std::move(done), result = std::move(result)]() mutable {
                done(std::move(result));
            });
        }
    });
}

}  // namespace tw::app
