// An ICC colour profile held as the bytes of the profile file.
#pragma once

#include <cstdint>
#include <vector>

namespace im {

class TImICC {
public:
    TImICC() = default;
    explicit TImICC(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool IsEmpty() const { return bytes_.empty(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    void Assign(std::vector<std::uint8_t> bytes) { bytes_ = std::move(bytes); }
    void Clear() { bytes_.clear(); }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace im
