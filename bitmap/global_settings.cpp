// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/global_settings.h"

#include <cstdlib>
#include <limits>

namespace im {

TImGlobalSettings& GlobalSettings() {
    // This is a function-local static, built on the first call, and C++ makes that first
    // construction thread-safe.
    static TImGlobalSettings settings;
    return settings;
}

namespace {
// The value is per thread, so a refusal on one thread never shows in another thread's
// RefusedPictureSize.
thread_local TImPictureSize refused_size;
} // namespace

bool PictureSizeAllowed(std::int64_t width, std::int64_t height) {
    constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    // A side below 1 is refused without being recorded as too large.
    if (width < 1 || height < 1) { return false; }
    const std::int64_t limit = GlobalSettings().MaxImagePixels;
    // Both sides fit 31 bits once checked, so the product fits 62.
    if (width > kMaxSide || height > kMaxSide || width * height > limit) {
        refused_size = TImPictureSize{width, height};
        return false;
    }
    return true;
}

TImPictureSize RefusedPictureSize() { return refused_size; }

void ClearRefusedPictureSize() { refused_size = TImPictureSize{}; }

std::string TemporaryFolder() {
    std::string folder = GlobalSettings().TempFolder;
    if (folder.empty()) {
        const char* tmpdir = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
        folder = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
    }
    // folder is never empty here, so back() is valid.
    if (folder.back() != '/') { folder += '/'; }
    return folder;
}

} // namespace im
