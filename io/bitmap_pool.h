// SPDX-License-Identifier: GPL-3.0-or-later
// Picture storage kept between the pages of a batch: a worker that has encoded a page hands its
// bitmap (or the coefficient memory of a JPEG re-encoded from its coefficients) back, and the
// next picture of the same size is decoded into the same memory instead of faulting in a fresh
// block of tens of megabytes.
#pragma once

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_block_store.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace im {

// Objects given back for any thread to take again; at most `kKept` are kept, the rest freed.
template <class T> class TImKeptObjects {
public:
    static constexpr std::size_t kKept = 8;

    // One given back earlier, or null.
    std::unique_ptr<T> TakeKept() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) { return nullptr; }
        std::unique_ptr<T> object = std::move(free_.back());
        free_.pop_back();
        return object;
    }
    void Keep(std::unique_ptr<T> object) {
        const std::lock_guard lock(mutex_);
        if (free_.size() < kKept) { free_.push_back(std::move(object)); }
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> free_;
};

class TImBitmapPool {
public:
    // A bitmap given back earlier, with its storage and without what the last picture left
    // (profile, gray display range, opaque-alpha note), or a new one. Any thread.
    std::unique_ptr<TImBitmap> Take();
    // Keeps `bitmap` for the next Take; an empty one is freed. Any thread.
    void Give(std::unique_ptr<TImBitmap> bitmap);

    // Coefficient memory given back earlier, or new. Any thread.
    std::unique_ptr<TImJpegBlockStore> TakeBlocks();
    void GiveBlocks(std::unique_ptr<TImJpegBlockStore> blocks);

private:
    TImKeptObjects<TImBitmap> bitmaps_;
    TImKeptObjects<TImJpegBlockStore> blocks_;
};

} // namespace im
