// SPDX-License-Identifier: GPL-3.0-or-later
// An ICC colour profile held as the bytes of the profile file.
#pragma once

#include <cstdint>
#include <vector>

namespace im {

// Data colour space signatures of a profile header (bytes 16 to 19, big-endian).
inline constexpr std::uint32_t kIccGrayData = 0x47524159; // "GRAY"
inline constexpr std::uint32_t kIccRgbData = 0x52474220;  // "RGB "
inline constexpr std::uint32_t kIccCmykData = 0x434D594B; // "CMYK"

class TImICC {
public:
    TImICC() = default;
    explicit TImICC(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool IsEmpty() const { return bytes_.empty(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    void Assign(std::vector<std::uint8_t> bytes) { bytes_ = std::move(bytes); }
    void Clear() { bytes_.clear(); }
    // The colour space of the data the profile describes (kIccRgbData, ...); 0 when the bytes
    // are too short to hold a profile header (128 bytes).
    std::uint32_t DataColourSpace() const {
        if (bytes_.size() < 128) { return 0; }
        return static_cast<std::uint32_t>(bytes_[16]) << 24 |
               static_cast<std::uint32_t>(bytes_[17]) << 16 |
               static_cast<std::uint32_t>(bytes_[18]) << 8 | bytes_[19];
    }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace im
