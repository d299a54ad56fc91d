// SPDX-License-Identifier: GPL-3.0-or-later
// The one thread that calls into SANE, for the life of the program.
//
// SANE handles belong to the thread that made them, and a backend can block in any call: a
// network scanner that does not answer, or a backend whose own reader thread left the dynamic
// loader's lock held when it was cancelled, so that the dlclose in sane_exit waits forever. Every
// SANE call therefore runs here, and the caller decides how long it is prepared to wait. A call
// that does not end in time leaves the thread stuck: later calls fail at once, and the program
// must end with _exit, since its own exit handlers could wait for the same lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace im {

class TSaneThread {
public:
    TSaneThread();
    // Joins the thread when it is idle; a stuck thread is left behind (detached).
    ~TSaneThread();
    TSaneThread(const TSaneThread&) = delete;
    TSaneThread& operator=(const TSaneThread&) = delete;

    // Queues `call` and returns its future result; nothing when the thread is stuck. The caller
    // waits for the future before anything `call` borrows goes away.
    template <class Result> std::optional<std::future<Result>> Start(std::function<Result()> call) {
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(call));
        std::future<Result> result = task->get_future();
        if (!Post([task] { (*task)(); })) { return std::nullopt; }
        return result;
    }

    // Runs `call` on the thread and waits for its result at most `limit` (forever when unset).
    // Nothing when the thread is stuck, or becomes stuck because `call` did not end in time:
    // `call` must then own everything it touches (capture by value or shared_ptr), since it may
    // still run after the caller has gone.
    template <class Result>
    std::optional<Result> Run(std::function<Result()> call,
                              std::optional<std::chrono::milliseconds> limit = std::nullopt) {
        std::optional<std::future<Result>> result = Start(std::move(call));
        if (!result) { return std::nullopt; }
        if (limit && result->wait_for(*limit) != std::future_status::ready) {
            MarkStuck();
            return std::nullopt;
        }
        return result->get();
    }

    // True once a call has not ended within its limit.
    bool Stuck() const;

private:
    // Shared with the thread, which may outlive this object when it is stuck.
    struct TQueue {
        std::mutex Mutex;
        std::condition_variable Wake;
        std::deque<std::function<void()>> Tasks;
        bool Stopping = false;
        bool Stuck = false;
    };

    bool Post(std::function<void()> task);
    void MarkStuck();
    static void Loop(const std::shared_ptr<TQueue>& queue);

    std::shared_ptr<TQueue> queue_ = std::make_shared<TQueue>();
    std::thread thread_;
};

} // namespace im
