// Work spread over threads in chunks taken from a shared counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace quor::dbgen {

// Runs work(begin, end) over [0, count) in chunks on threads workers; a count of one chunk
// or less runs on the calling thread, which keeps the many small slices cheap.
template <typename Work> void parallelchunks(int threads, uint64_t count, uint64_t chunk, Work work) {
    std::atomic<uint64_t> next{0};
    auto run = [&] {
        for (;;) {
            const uint64_t begin = next.fetch_add(chunk);
            if (begin >= count)
                return;
            work(begin, begin + chunk < count ? begin + chunk : count);
        }
    };
    if (threads <= 1 || count <= chunk) {
        run();
        return;
    }
    const uint64_t chunks = (count + chunk - 1) / chunk;
    const int workers = chunks < static_cast<uint64_t>(threads) ? static_cast<int>(chunks) : threads;
    std::vector<std::thread> pool;
    for (int t = 0; t < workers; t++)
        pool.emplace_back(run);
    for (std::thread &t : pool)
        t.join();
}

} // namespace quor::dbgen
