// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/sane_thread.h"

#include <utility>

namespace im {

// The lambda holds its own copy of the shared_ptr, so the queue lives on while the thread runs,
// even after this object is gone and the thread is detached. The header declares queue_ before
// thread_, so the queue exists before the thread starts.
TSaneThread::TSaneThread() : thread_([queue = queue_] { Loop(queue); }) {}

TSaneThread::~TSaneThread() {
    bool stuck = false;
    {
        const std::lock_guard lock(queue_->Mutex);
        queue_->Stopping = true;
        // Stuck is read under the same lock that sets Stopping, so after this block Post refuses
        // every new task whichever way the thread ends.
        stuck = queue_->Stuck;
    }
    // notify_all wakes the loop, which runs any tasks still queued and then returns.
    queue_->Wake.notify_all();
    if (stuck) {
        // The thread is inside a call that does not return; it ends with the process.
        thread_.detach();
    } else {
        thread_.join();
    }
}

bool TSaneThread::Stuck() const {
    const std::lock_guard lock(queue_->Mutex);
    return queue_->Stuck;
}

bool TSaneThread::Post(std::function<void()> task) {
    {
        const std::lock_guard lock(queue_->Mutex);
        if (queue_->Stuck || queue_->Stopping) { return false; }
        queue_->Tasks.push_back(std::move(task));
    }
    queue_->Wake.notify_one();
    return true;
}

void TSaneThread::MarkStuck() {
    const std::lock_guard lock(queue_->Mutex);
    queue_->Stuck = true;
}

void TSaneThread::Loop(const std::shared_ptr<TQueue>& queue) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue->Mutex);
            // The wait ends when there is work or when stopping has begun. Spurious wakeups are
            // absorbed by the predicate.
            queue->Wake.wait(lock, [&queue] { return queue->Stopping || !queue->Tasks.empty(); });
            // The loop returns only when the deque is empty, so tasks posted before the destructor
            // set Stopping still run.
            if (queue->Tasks.empty()) { return; }
            task = std::move(queue->Tasks.front());
            queue->Tasks.pop_front();
        }
        // The task runs with the lock released, so Post, Stuck and MarkStuck can run on other
        // threads while a long SANE call blocks here.
        task();
    }
}

} // namespace im
