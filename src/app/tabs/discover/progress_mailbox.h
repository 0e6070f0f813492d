#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include "core/crawler/crawl_engine.h"

namespace tw::app {

// A worker's log line in the status log, at its level ("info", "success",
// "warn" or "error").
void log_at(const std::string& level, const std::string& line);

// What a discovery's or crawl's worker reports: the newest status text and
// count, and the log lines in order. However many reports arrive meanwhile,
// one call is posted to the user-interface thread, which logs the lines and
// hands the rest to `deliver` (while `context` still exists).
class ProgressMailbox : public std::enable_shared_from_this<ProgressMailbox> {
public:
    // The newest status ("" when none came since the last delivery) and count.
    using Deliver = std::function<void(const std::string& status, std::size_t done, std::size_t total)>;

    ProgressMailbox(QObject* context, std::size_t total, Deliver deliver)
        : _context(context), _total(total), _deliver(std::move(deliver)) {}

    // The worker's status, log and progress callbacks.
    crawler::EngineCallbacks callbacks();
    // One more page done (any thread).
    void page_done();
    // Hands over what arrived (user-interface thread).
    void flush();

private:
    template <class Change>
    void _report(Change change);

    const QPointer<QObject> _context;
    std::mutex _lock;
    std::string _status;
    std::size_t _done = 0, _total;
    std::vector<std::pair<std::string, std::string>> _log_lines;
    bool _posted = false;
    const Deliver _deliver;
};

}  // namespace tw::app
