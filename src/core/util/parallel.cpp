#include "core/util/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tw {

void parallel_ranges(std::size_t n, const std::function<void(std::size_t, std::size_t)>& fn,
                     std::size_t min_range, std::size_t spare) {
    if (n == 0) return;
    const std::size_t cores = std::thread::hardware_concurrency();
    const std::size_t hardware = cores > spare ? cores - spare : 1;
    const std::size_t threads =
        std::min(hardware, std::max<std::size_t>(1, n / std::max<std::size_t>(1, min_range)));
    if (threads <= 1) {
        fn(0, n);
        return;
    }
    // More ranges than threads, taken in turn, so a slow range does not hold
    // the others up.
    const std::size_t ranges = std::min(n, threads * 4);
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    const auto work = [&] {
        for (std::size_t r; (r = next.fetch_add(1)) < ranges;) {
            try {
                fn(n * r / ranges, n * (r + 1) / ranges);
            } catch (...) {
                const std::lock_guard lock(failure_lock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tw
