/*
 * Hands out link-check items to several workers under one mutex, counting the running requests of
 * each host. A worker calls next(), makes its request and must then call done() with the item's
 * host, which frees the slot and wakes the waiters. After stop(), waiting and later calls of
 * next() return nothing.
 */
#include "core/analyses/link_queue.h"

#include "core/util/utf8.h"

namespace tw {

// A limit of zero would let nothing start, so it counts as one. _taken can read _items.size()
// because _items is declared before it.
LinkCheckQueue::LinkCheckQueue(std::vector<Item> items, std::size_t per_host)
    : _items(std::move(items)), _taken(_items.size(), false), _per_host(per_host == 0 ? 1 : per_host) {}

std::optional<LinkCheckQueue::Item> LinkCheckQueue::next() {
    std::unique_lock lock(_mutex);
    for (;;) {
        if (_stopped) return std::nullopt;
        while (_first_open < _items.size() && _taken[_first_open]) ++_first_open;
        if (_first_open == _items.size()) return std::nullopt;
        for (std::size_t i = _first_open; i < _items.size(); ++i) {
            if (_taken[i] || _running[_items[i].host] >= _per_host) continue;
            _taken[i] = true;
            ++_running[_items[i].host];
            return _items[i];
        }
        // Items remain but their hosts are full. Waiting releases the mutex, so done() and stop()
        // can get in.
        _changed.wait(lock);
    }
}

void LinkCheckQueue::done(const std::string& host) {
    {
        std::lock_guard lock(_mutex);
        auto it = _running.find(host);
        if (it != _running.end() && it->second > 0) --it->second;
    }
    _changed.notify_all();
}

void LinkCheckQueue::stop() {
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
    }
    _changed.notify_all();
}

bool LinkCheckQueue::stopped() const {
    std::lock_guard lock(_mutex);
    return _stopped;
}

std::string LinkCheckQueue::host_of(const std::string& url) {
    // "me@Host:80/a" gives "host:80": the user part goes, the port stays.
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t at = host.rfind('@');
    if (at != std::string::npos) host = host.substr(at + 1);
    return utf8_lower(host);
}

}  // namespace tw
