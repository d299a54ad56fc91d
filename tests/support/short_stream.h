// SPDX-License-Identifier: GPL-3.0-or-later
// A stream that takes a fixed number of bytes and then no more, as a full disk does: for the
// short-write (abort) paths of encoders and writers.
#pragma once

#include "bitmap/streams.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace im::test {

class TShortStream final : public TImStream {
public:
    explicit TShortStream(std::int64_t limit) : limit_(limit) {}
    std::int64_t Write(const void*, std::int64_t count) override {
        const std::int64_t taken = std::min(count, limit_);
        limit_ -= taken;
        write_sizes_.push_back(count);
        return taken;
    }
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Position() const override { return 0; }
    bool Seek(std::int64_t) override { return false; }
    std::int64_t Size() const override { return 0; }

    // The byte count of every Write call, in order.
    const std::vector<std::int64_t>& WriteSizes() const { return write_sizes_; }

private:
    std::int64_t limit_;
    std::vector<std::int64_t> write_sizes_;
};

} // namespace im::test
