// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/bitmap_pool.h"

#include <utility>

namespace im {

std::unique_ptr<TImBitmap> TImBitmapPool::Take() {
    std::unique_ptr<TImBitmap> bitmap = bitmaps_.TakeKept();
    // With nothing kept, a new default bitmap is returned; the resets below matter only for a
    // reused one.
    if (!bitmap) { return std::make_unique<TImBitmap>(); }
    // Clears what the last picture set (profile, gray display range, opaque-alpha note), so the
    // next reader does not inherit it. The pixel storage itself is kept for reuse.
    bitmap->InputProfile.reset();
    bitmap->DisplayRangeMin = 0.0;
    bitmap->DisplayRangeMax = 0.0;
    bitmap->AlphaFull = false;
    if (bitmap->HasAlphaChannel()) { bitmap->RemoveAlphaChannel(false, 0); }
    return bitmap;
}

void TImBitmapPool::Give(std::unique_ptr<TImBitmap> bitmap) {
    // A null or empty bitmap has no storage worth keeping, so it is freed on return.
    if (!bitmap || bitmap->IsEmpty()) { return; }
    bitmaps_.Keep(std::move(bitmap));
}

std::unique_ptr<TImJpegBlockStore> TImBitmapPool::TakeBlocks() {
    std::unique_ptr<TImJpegBlockStore> blocks = blocks_.TakeKept();
    return blocks ? std::move(blocks) : std::make_unique<TImJpegBlockStore>();
}

void TImBitmapPool::GiveBlocks(std::unique_ptr<TImJpegBlockStore> blocks) {
    if (blocks) { blocks_.Keep(std::move(blocks)); }
}

} // namespace im
