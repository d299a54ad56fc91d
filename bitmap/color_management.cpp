// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/color_management.h"

#include "bitmap/global_settings.h"

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace im {

// Generated at build time from bitmap/data/coated_fogra39.icc (see bitmap/CMakeLists.txt).
extern const std::uint8_t kCmykProfileCompressed[];
extern const std::size_t kCmykProfileCompressedSize;
extern const std::size_t kCmykProfileSize;

namespace {

struct TProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using TProfile = std::unique_ptr<void, TProfileCloser>;

// Pixels converted per LittleCMS call: the 16-bit intermediate stays on the stack.
constexpr std::int32_t kChunk = 512;

} // namespace

TImCmykTransforms::TImCmykTransforms(const std::vector<std::uint8_t>& cmyk_profile) {
    if (cmyk_profile.empty()) { return; }
    const TProfile cmyk(cmsOpenProfileFromMem(cmyk_profile.data(),
                                              static_cast<cmsUInt32Number>(cmyk_profile.size())));
    const TProfile srgb(cmsCreate_sRGBProfile());
    if (!cmyk || !srgb || cmsGetColorSpace(cmyk.get()) != cmsSigCmykData) { return; }
    // The stored bytes are 255 minus ink: LittleCMS's "reversed" CMYK flavour reads them as
    // inks 257 × (255 − byte) = 65535 − 257 × byte.
    // Without the one-pixel cache a transform holds no mutable state, so the shared pair may
    // serve a loader thread and the interface thread at once (and photographs rarely repeat
    // a pixel, so the cache would not pay for itself).
    to_rgb_ = cmsCreateTransform(cmyk.get(), TYPE_CMYK_8_REV, srgb.get(), TYPE_BGR_16,
                                 INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    to_cmyk_ = cmsCreateTransform(srgb.get(), TYPE_BGR_8, cmyk.get(), TYPE_CMYK_16,
                                  INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
}

TImCmykTransforms::~TImCmykTransforms() {
    if (to_rgb_ != nullptr) { cmsDeleteTransform(to_rgb_); }
    if (to_cmyk_ != nullptr) { cmsDeleteTransform(to_cmyk_); }
}

void TImCmykTransforms::CmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t count,
                                  int target_step) const {
    std::array<std::uint16_t, 3 * kChunk> words;
    for (std::int32_t done = 0; done < count; done += kChunk) {
        const std::int32_t n = std::min(kChunk, count - done);
        cmsDoTransform(to_rgb_, cmyk + 4 * static_cast<std::ptrdiff_t>(done), words.data(),
                       static_cast<cmsUInt32Number>(n));
        std::uint8_t* out = bgr + static_cast<std::ptrdiff_t>(target_step) * done;
        for (std::int32_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                out[target_step * i + c] = static_cast<std::uint8_t>(words[3 * i + c] >> 8);
            }
        }
    }
}

void TImCmykTransforms::BgrToCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk,
                                  std::int32_t count) const {
    std::array<std::uint16_t, 4 * kChunk> words;
    for (std::int32_t done = 0; done < count; done += kChunk) {
        const std::int32_t n = std::min(kChunk, count - done);
        cmsDoTransform(to_cmyk_, bgr + 3 * static_cast<std::ptrdiff_t>(done), words.data(),
                       static_cast<cmsUInt32Number>(n));
        std::uint8_t* out = cmyk + 4 * static_cast<std::ptrdiff_t>(done);
        for (std::int32_t i = 0; i < 4 * n; ++i) {
            out[i] = static_cast<std::uint8_t>((words[i] >> 8) ^ 0xFF);
        }
    }
}

std::vector<std::uint8_t> BuiltInCmykProfile() {
    std::vector<std::uint8_t> profile(kCmykProfileSize);
    uLongf size = static_cast<uLongf>(profile.size());
    if (uncompress(profile.data(), &size, kCmykProfileCompressed,
                   static_cast<uLong>(kCmykProfileCompressedSize)) != Z_OK ||
        size != profile.size()) {
        return {};
    }
    return profile;
}

const TImCmykTransforms* BuiltInCmykTransforms() {
    static const std::unique_ptr<const TImCmykTransforms> transforms = [] {
        auto built = std::make_unique<const TImCmykTransforms>(BuiltInCmykProfile());
        return built->IsValid() ? std::move(built) : nullptr;
    }();
    return transforms.get();
}

namespace {

// The transforms to use now, or nullptr for the plain formulas.
const TImCmykTransforms* ActiveTransforms() {
    return GlobalSettings().ColorManagement ? BuiltInCmykTransforms() : nullptr;
}

} // namespace

bool ManagedCmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t count,
                      int target_step) {
    const TImCmykTransforms* transforms = ActiveTransforms();
    if (transforms == nullptr) { return false; }
    transforms->CmykToBgr(cmyk, bgr, count, target_step);
    return true;
}

bool ManagedBgrToCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk, std::int32_t count) {
    const TImCmykTransforms* transforms = ActiveTransforms();
    if (transforms == nullptr) { return false; }
    transforms->BgrToCmyk(bgr, cmyk, count);
    return true;
}

} // namespace im
