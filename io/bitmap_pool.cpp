#include "io/bitmap_pool.h"

#include <utility>

namespace im {

std::unique_ptr<TImBitmap> TImBitmapPool::Take() {
    std::unique_ptr<TImBitmap> bitmap;
    {
        const std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            bitmap = std::move(free_.back());
            free_.pop_back();
        }
    }
    if (!bitmap) { return std::make_unique<TImBitmap>(); }
    bitmap->InputProfile.reset();
    bitmap->DisplayRangeMin = 0.0;
    bitmap->DisplayRangeMax = 0.0;
    bitmap->AlphaFull = false;
    if (bitmap->HasAlphaChannel()) { bitmap->RemoveAlphaChannel(false, 0); }
    return bitmap;
}

void TImBitmapPool::Give(std::unique_ptr<TImBitmap> bitmap) {
    if (!bitmap || bitmap->IsEmpty()) { return; }
    const std::lock_guard lock(mutex_);
    if (free_.size() < kKept) { free_.push_back(std::move(bitmap)); }
}

} // namespace im
