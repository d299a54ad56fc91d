// SPDX-License-Identifier: GPL-3.0-or-later
// Colour management of CMYK pictures with LittleCMS 2: transforms between the built-in
// coated-press CMYK profile and sRGB, perceptual intent. The process-wide transforms are built
// once, on the first CMYK conversion that asks for them, and kept until exit. Without them (the
// setting ColorManagement off, or a transform that cannot be built) callers use the plain
// formulas of color_rules.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace im {

// The pair of transforms over one CMYK output profile and LittleCMS's own sRGB.
class TImCmykTransforms {
public:
    // Builds both directions from the bytes of an ICC CMYK profile. IsValid() is false when the
    // profile cannot be parsed or either transform cannot be built.
    explicit TImCmykTransforms(const std::vector<std::uint8_t>& cmyk_profile);
    ~TImCmykTransforms();
    TImCmykTransforms(const TImCmykTransforms&) = delete;
    TImCmykTransforms& operator=(const TImCmykTransforms&) = delete;

    bool IsValid() const { return to_rgb_ != nullptr && to_cmyk_ != nullptr; }

    // `count` CMYK pixels (bytes 255 minus ink, i.e. 16-bit inks 65535 − 257 × byte) to blue,
    // green, red, each the high byte of the 16-bit result, written `target_step` (3 or 4) bytes
    // apart; a fourth byte is left as it is. Requires IsValid().
    void CmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t count,
                   int target_step) const;
    // `count` blue, green, red pixels to CMYK bytes: the high byte of each 16-bit ink, inverted.
    void BgrToCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk, std::int32_t count) const;

private:
    void* to_rgb_ = nullptr;  // cmsHTRANSFORM
    void* to_cmyk_ = nullptr; // cmsHTRANSFORM
};

// The built-in CMYK profile, unpacked from its compressed copy in the program; empty when
// unpacking fails.
std::vector<std::uint8_t> BuiltInCmykProfile();

// The transforms over the built-in profile, built on the first call and kept; nullptr when they
// cannot be built (then every later call answers nullptr too, without retrying).
const TImCmykTransforms* BuiltInCmykTransforms();

// The managed conversions when the setting ColorManagement is on and the built-in transforms
// exist. False, with nothing written, otherwise: the caller then applies the plain formula.
[[nodiscard]] bool ManagedCmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t count,
                                    int target_step);
[[nodiscard]] bool ManagedBgrToCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk,
                                    std::int32_t count);

} // namespace im
