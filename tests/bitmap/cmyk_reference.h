// SPDX-License-Identifier: GPL-3.0-or-later
// CMYK to sRGB asked of LittleCMS directly, as the reference for the managed conversion: the
// committed press profile read from its file, 16-bit inks worked out here from the stored bytes
// (255 minus ink), red, green, blue words out.
#pragma once

#include "tests/support/test_support.h"

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace im::test {

// `cmyk` holds stored CMYK pixels; the answer their blue, green, red bytes (the high byte of
// each 16-bit result, perceptual intent), or nothing when LittleCMS refuses the profile.
inline std::vector<std::uint8_t> LittleCmsCmykToBgr(const std::vector<std::uint8_t>& cmyk) {
    struct TProfileCloser {
        void operator()(void* profile) const { cmsCloseProfile(profile); }
    };
    struct TTransformDeleter {
        void operator()(void* transform) const { cmsDeleteTransform(transform); }
    };
    const std::vector<std::uint8_t> icc =
        ReadFileBytes(SourcePath("bitmap/data/coated_fogra39.icc"));
    const std::unique_ptr<void, TProfileCloser> press(
        cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    const std::unique_ptr<void, TProfileCloser> srgb(cmsCreate_sRGBProfile());
    if (!press || !srgb) { return {}; }
    const std::unique_ptr<void, TTransformDeleter> transform(cmsCreateTransform(
        press.get(), TYPE_CMYK_16, srgb.get(), TYPE_RGB_16, INTENT_PERCEPTUAL, 0));
    if (!transform) { return {}; }
    const std::size_t count = cmyk.size() / 4;
    std::vector<std::uint16_t> inks(4 * count);
    for (std::size_t i = 0; i < inks.size(); ++i) {
        inks[i] = static_cast<std::uint16_t>(65535 - 257 * cmyk[i]);
    }
    std::vector<std::uint16_t> rgb(3 * count);
    cmsDoTransform(transform.get(), inks.data(), rgb.data(), static_cast<cmsUInt32Number>(count));
    std::vector<std::uint8_t> bgr(3 * count);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            bgr[3 * i + c] = static_cast<std::uint8_t>(rgb[3 * i + 2 - c] >> 8);
        }
    }
    return bgr;
}

} // namespace im::test
