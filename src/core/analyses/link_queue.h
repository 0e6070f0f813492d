#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/model/entry.h"

namespace tw {

// The work list of the link check, shared by its workers: addresses in
// lorebook order, handed out so that at most `per_host` requests to one host
// run at once. Thread-safe.
class LinkCheckQueue {
public:
    struct Item {
        Uid uid = 0;
        std::string url;
        std::string host;
    };

    LinkCheckQueue(std::vector<Item> items, std::size_t per_host);

    // The next address whose host has room, waiting while every remaining
    // one is held up by its host; none when all are handed out or stopped.
    std::optional<Item> next();
    // Reports one request to `host` as finished.
    void done(const std::string& host);
    void stop();
    bool stopped() const;

    // The host part of an address, in lower case ("" when it has none).
    static std::string host_of(const std::string& url);

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Item> _items;
    std::vector<bool> _taken;
    std::size_t _first_open = 0;
    std::map<std::string, std::size_t> _running;
    std::size_t _per_host;
    bool _stopped = false;
};

}  // namespace tw
