// SPDX-License-Identifier: GPL-3.0-or-later
// Output streams for the PDF tests: one that refuses bytes after a limit (a full disk), and
// helpers to render an object to text.
#pragma once

#include "bitmap/streams.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace im::test {

// Takes at most `limit` bytes in all, then reports short writes.
class TLimitedStream final : public TImStream {
public:
    explicit TLimitedStream(std::int64_t limit) : limit_(limit) {}
    [[nodiscard]] std::int64_t Write(const void* data, std::int64_t count) override {
        const std::int64_t taken = std::clamp<std::int64_t>(limit_ - memory_.Size(), 0, count);
        return memory_.Write(data, taken);
    }
    [[nodiscard]] std::int64_t Read(void* data, std::int64_t count) override {
        return memory_.Read(data, count);
    }
    std::int64_t Position() const override { return memory_.Position(); }
    [[nodiscard]] bool Seek(std::int64_t position) override { return memory_.Seek(position); }
    std::int64_t Size() const override { return memory_.Size(); }

private:
    std::int64_t limit_;
    TImMemoryStream memory_;
};

// A memory stream that reports its positions shifted by `base`: a document written far into a
// file (base beyond 2 GiB), or, with `unknown_position`, a pipe that cannot tell its position.
class TShiftedStream final : public TImStream {
public:
    explicit TShiftedStream(std::int64_t base, bool unknown_position = false)
        : base_(base), unknown_position_(unknown_position) {}
    [[nodiscard]] std::int64_t Write(const void* data, std::int64_t count) override {
        return memory_.Write(data, count);
    }
    [[nodiscard]] std::int64_t Read(void* data, std::int64_t count) override {
        return memory_.Read(data, count);
    }
    std::int64_t Position() const override {
        return unknown_position_ ? 0 : base_ + memory_.Position();
    }
    [[nodiscard]] bool Seek(std::int64_t) override { return false; }
    std::int64_t Size() const override { return base_ + memory_.Size(); }
    const TImMemoryStream& Memory() const { return memory_; }

private:
    std::int64_t base_;
    bool unknown_position_;
    TImMemoryStream memory_;
};

inline std::string StreamText(const TImMemoryStream& stream) {
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

} // namespace im::test
