/*
 * Collects a worker's reports under one lock and carries them to the user-interface thread in
 * batches. Each change runs inside `_report`, which posts a `flush` unless one is already pending.
 * A new status or count overwrites the last, while log lines queue up until `flush` takes them.
 */
#include "app/tabs/discover/progress_mailbox.h"

#include "app/common/async.h"
#include "core/helpers/logs.h"

namespace tw::app {

void log_at(const std::string& level, const std::string& line) {
    if (level == "success") STATUS_LOG().success(line);
    else if (level == "error") STATUS_LOG().error(line);
    else if (level == "warn") STATUS_LOG().warn(line);
    else STATUS_LOG().info(line);
}

template <class Change>
void ProgressMailbox::_report(Change change) {
    std::lock_guard lock(_lock);
    change();
    if (_posted) return;
    _posted = true;
    // The captured shared pointer keeps the mailbox alive until the posted call has run or been
    // dropped.
    post_to_ui(_context, [self = shared_from_this()] { self->flush(); });
}

crawler::EngineCallbacks ProgressMailbox::callbacks() {
    crawler::EngineCallbacks cb;
    auto self = shared_from_this();
    cb.status = [self](const std::string& text) { self->_report([&] { self->_status = text; }); };
    cb.log = [self](const std::string& level, const std::string& line) {
        self->_report([&] { self->_log_lines.emplace_back(level, line); });
    };
    cb.progress = [self](std::size_t done, std::size_t total) {
        self->_report([&] {
            self->_done = done;
            self->_total = total;
        });
    };
    return cb;
}

void ProgressMailbox::page_done() {
    _report([&] { ++_done; });
}

void ProgressMailbox::flush() {
    std::string status;
    std::size_t done, total;
    std::vector<std::pair<std::string, std::string>> lines;
    {
        // `_posted` is cleared in the same locked block as the swaps, so a report arriving later
        // posts a new flush. Logging and `_deliver` run unlocked.
        std::lock_guard lock(_lock);
        status.swap(_status);
        done = _done;
        total = _total;
        lines.swap(_log_lines);
        _posted = false;
    }
    for (const auto& [level, line] : lines) log_at(level, line);
    _deliver(status, done, total);
}

}  // namespace tw::app
