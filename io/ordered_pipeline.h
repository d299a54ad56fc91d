// SPDX-License-Identifier: GPL-3.0-or-later
// Work on a pool of threads whose results are used one by one in their original order, with a
// bounded number of results alive at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace im {

// Runs produce(i) for every i in [0, count) on up to `jobs` threads and commit(i, result) on the
// calling thread in the order 0, 1, 2, ...: results do not depend on the number of threads as
// long as produce(i) depends on i alone. At most 2 × jobs items are being produced or waiting
// for their commit at any time, so memory stays bounded however long the list. With `jobs` 1 or
// less, produce and commit simply alternate on the calling thread.
//
// An exception out of produce(i) is raised from the calling thread where commit(i) would have
// run; an exception out of commit stops the work: no new item is started, the running ones are
// finished and thrown away, and the exception leaves.
template <class Result>
void RunInOrder(std::size_t count, std::int32_t jobs,
                const std::function<Result(std::size_t)>& produce,
                const std::function<void(std::size_t, Result&)>& commit) {
    if (jobs <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            Result result = produce(i);
            commit(i, result);
        }
        return;
    }
    struct TSlot {
        std::optional<Result> Value;
        std::exception_ptr Error;
    };
    const std::size_t window = 2 * static_cast<std::size_t>(jobs);
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::size_t, TSlot> done;
    std::size_t next = 0;      // the next item a worker takes
    std::size_t committed = 0; // items committed so far
    bool stop = false;

    const auto work = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return stop || next >= count || next < committed + window; });
            if (stop || next >= count) { return; }
            const std::size_t item = next++;
            lock.unlock();
            TSlot slot;
            try {
                slot.Value.emplace(produce(item));
            } catch (...) { slot.Error = std::current_exception(); }
            lock.lock();
            done.emplace(item, std::move(slot));
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const auto finish = [&] {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
    };
    const std::size_t workers = std::min(static_cast<std::size_t>(jobs), count);
    try {
        for (std::size_t t = 0; t < workers; ++t) {
            threads.emplace_back(work);
        }
        for (std::size_t i = 0; i < count; ++i) {
            TSlot slot;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return done.contains(i); });
                auto found = done.find(i);
                slot = std::move(found->second);
                done.erase(found);
            }
            if (slot.Error) { std::rethrow_exception(slot.Error); }
            commit(i, *slot.Value);
            slot.Value.reset();
            {
                const std::lock_guard lock(mutex);
                ++committed;
            }
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace im
