// Picture storage kept between the pages of a batch: a worker that has encoded a page hands its
// bitmap back, and the next picture of the same size and format is decoded into the same
// memory instead of faulting in a fresh block of tens of megabytes.
#pragma once

#include "bitmap/bitmap.h"

#include <memory>
#include <mutex>
#include <vector>

namespace im {

class TImBitmapPool {
public:
    // A bitmap given back earlier, with its storage and without what the last picture left
    // (profile, gray display range, opaque-alpha note), or a new one. Any thread.
    std::unique_ptr<TImBitmap> Take();
    // Keeps `bitmap` for the next Take; at most `kKept` are kept, the rest are freed. Any thread.
    void Give(std::unique_ptr<TImBitmap> bitmap);

    static constexpr std::size_t kKept = 8;

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<TImBitmap>> free_;
};

} // namespace im
